{{! The start-up file q.exe gives emacs (and emacsclient), filled by }}
{{! emacs_script.cpp. {{name}} is a field; a {{#name}} ... {{/name}} section }}
{{! is kept only for the command it names; these {{! }} lines are notes that }}
{{! never reach emacs. }}
;;; Editor macro from tvrepl/tvseek; q.exe removes this file when the editor ends.  -*- lexical-binding: t -*-
{{! Each variable is set whether or not an earlier load defined it: an emacs }}
{{! server loads one script per file of the run, and defvar alone would keep }}
{{! the first file's values. The file name is its own bytes, decoded as }}
{{! emacs decodes names, so that a byte that is not UTF-8 still names the }}
{{! same file. }}
(defvar tvrepl--file nil)
(setq tvrepl--file (decode-coding-string {{file}} (or file-name-coding-system default-file-name-coding-system 'utf-8)))
(defvar tvrepl--from nil)
(setq tvrepl--from {{from}})
(defvar tvrepl--from-raw nil)
(setq tvrepl--from-raw {{from_raw}})
{{#replace}}
(defvar tvrepl--to nil)
(setq tvrepl--to {{to}})
(defvar tvrepl--to-raw nil)
(setq tvrepl--to-raw {{to_raw}})
{{/replace}}
(defvar tvrepl--fold nil)
(setq tvrepl--fold {{fold}})
(defvar tvrepl--words nil)
(setq tvrepl--words {{words}})
{{! The code points of CP437's upper half, so that a raw byte next to a }}
{{! match is judged as the letter it stands for. }}
(defvar tvrepl--cp437-high nil)
(setq tvrepl--cp437-high {{cp437_high}})
{{! The one word rule, the search's own (letters, digits, marks and }}
{{! connector punctuation), as a table; a raw byte counts as its CP437 }}
{{! character. }}
(defvar tvrepl--word-chars nil)
(setq tvrepl--word-chars
      (let ((table (make-char-table nil)))
        (dolist (range '({{word_ranges}}))
          (set-char-table-range table range t))
        table))
(defun tvrepl--word-char-p (ch)
  (when (and ch (>= ch #x3fff80))
    (setq ch (aref tvrepl--cp437-high (- ch #x3fff80))))
  (and ch (aref tvrepl--word-chars ch)))
(defun tvrepl--edges-ok (start end)
  (and (not (tvrepl--word-char-p (char-before start)))
       (not (tvrepl--word-char-p (char-after end)))))
(defun tvrepl--filter (start end)
  (and (isearch-filter-visible start end)
       (or (not tvrepl--words) (tvrepl--edges-ok start end))))
(defun tvrepl--first (text)
  "Start of the first match of TEXT from the top, or nil."
  (when text
    (save-excursion
      (goto-char (point-min))
      (let ((case-fold-search tvrepl--fold) (found nil))
        (while (and (not found) (search-forward text nil t))
          (if (tvrepl--filter (match-beginning 0) (match-end 0))
              (setq found (match-beginning 0))
            (goto-char (1+ (match-beginning 0)))))
        found))))
(defun tvrepl--keep-bytes ()
  "Save the file with no byte added: no final newline that it lacked."
  (when (and buffer-file-name (eq (current-buffer) (find-buffer-visiting tvrepl--file)))
    (setq-local require-final-newline nil)))
;; A major mode (text, C, ...) sets its own wish for a final newline; one
;; chosen later sets it again.
(add-hook 'after-change-major-mode-hook #'tvrepl--keep-bytes)
(defun tvrepl--buffer ()
  (let ((buffer (or (find-buffer-visiting tvrepl--file) (find-file-noselect tvrepl--file))))
    (switch-to-buffer buffer)
    ;; As UTF-8 whatever the locale or emacs guessed: the matches are
    ;; found in that form, bytes that are not UTF-8 are raw bytes (the raw
    ;; CP437 form is found among them), and UTF-8 writes both back as they
    ;; were, so no question about the coding when saving.
    (when (and (not (eq (coding-system-base buffer-file-coding-system) 'utf-8))
               (not (buffer-modified-p)))
      (let ((coding-system-for-read 'utf-8))
        (revert-buffer t t t)))
    (setq-local select-safe-coding-system-function nil)
    (tvrepl--keep-bytes)
    buffer))
{{#replace}}
(defun tvrepl--replace (from to)
  (goto-char (point-min))
  (let ((case-fold-search tvrepl--fold)
        (search-upper-case nil)
        (case-replace nil)
        (isearch-filter-predicate #'tvrepl--filter))
    (query-replace from to nil (point-min) (point-max))))
(defun tvrepl--run ()
  (with-current-buffer (tvrepl--buffer)
    (condition-case err
        (progn
          ;; emacs's own word for a read-only file, before any question
          (barf-if-buffer-read-only)
          (tvrepl--replace tvrepl--from tvrepl--to)
          (when (and tvrepl--from-raw (tvrepl--first tvrepl--from-raw))
            (tvrepl--replace tvrepl--from-raw tvrepl--to-raw)))
      (quit nil)
      (error (message "%s" (error-message-string err))))
    (goto-char (point-min))))
{{/replace}}
{{#find}}
{{! The search is left running, so the next match is one C-s away. }}
(defun tvrepl--run ()
  (with-current-buffer (tvrepl--buffer)
    (goto-char (point-min))
    (setq-local case-fold-search tvrepl--fold)
    (setq-local search-upper-case nil)
    (when tvrepl--words
      (setq-local isearch-filter-predicate #'tvrepl--filter))
    (cond ((tvrepl--first tvrepl--from)
           (isearch-forward nil t)
           (isearch-yank-string tvrepl--from))
          ((tvrepl--first tvrepl--from-raw)
           (goto-char (tvrepl--first tvrepl--from-raw))))))
{{/find}}
{{! Run once emacs has visited the file and set up its frame; from }}
{{! emacsclient, once the server is back in its command loop. }}
(if after-init-time (run-at-time 0 nil #'tvrepl--run) (add-hook 'emacs-startup-hook #'tvrepl--run))
