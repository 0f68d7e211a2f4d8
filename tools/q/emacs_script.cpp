#include "emacs_script.h"

#include <cstdio>

#include "text/cp437.h"
#include "text/utf8.h"

namespace q {

namespace {

void appendHex(std::string& out, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    out += buf;
}

// The code points of CP437's upper half, so that a raw byte next to a match
// is judged as the letter it stands for.
std::string cp437Vector() {
    std::string v = "[";
    for (int b = 0x80; b <= 0xFF; ++b) {
        v += b == 0x80 ? "#x" : " #x";
        appendHex(v, static_cast<unsigned>(text::cp437ToUnicode(static_cast<uint8_t>(b))), 1);
    }
    return v + "]";
}

}  // namespace

std::string elispString(std::string_view bytes, bool utf8) {
    std::string out = "\"";
    std::u32string cps;
    if (utf8) {
        // A byte that is no UTF-8 becomes U+FFFD: our texts are UTF-8 forms of
        // CP437, so none is expected.
        for (size_t i = 0; i < bytes.size();) {
            text::Decoded d = text::decodeUtf8(bytes, i);
            cps.push_back(d.length ? d.codePoint : U'\uFFFD');
            i += d.length ? d.length : 1;
        }
    } else {
        for (char c : bytes) cps.push_back(static_cast<unsigned char>(c));
    }
    for (char32_t cp : cps) {
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (!utf8) {
            // Octal escapes keep the string unibyte: raw bytes, not characters.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(cp));
            out += buf;
        } else if (cp < 0x10000) {
            out += "\\u";
            appendHex(out, static_cast<unsigned>(cp), 4);
        } else {
            out += "\\U";
            appendHex(out, static_cast<unsigned>(cp), 8);
        }
    }
    return out + "\"";
}

std::string emacsScript(const tvmacro::Macro& macro, const std::string& file) {
    tvmacro::MacroOptions options = tvmacro::macroOptions(macro);
    std::string searchUtf8 = text::cp437ToUtf8(macro.search);
    std::string fromUtf8 = elispString(searchUtf8, true);
    bool hasRaw = searchUtf8 != macro.search;
    std::string fromRaw = hasRaw ? "(string-to-multibyte " + elispString(macro.search, false) + ")" : "nil";
    std::string s;
    s += ";;; Editor macro from tvrepl/tvseek; q.exe removes this file when the editor ends.  "
         "-*- lexical-binding: t -*-\n";
    // Set whether or not an earlier load defined them: an emacs server
    // loads one script per file of the run, and defvar alone would keep
    // the first file's values.
    auto variable = [&s](const std::string& name, const std::string& value) {
        s += "(defvar " + name + " nil)\n(setq " + name + " " + value + ")\n";
    };
    // The name's own bytes, decoded as emacs decodes names, so that a byte
    // that is not UTF-8 still names the same file.
    variable("tvrepl--file", "(decode-coding-string " + elispString(file, false) +
                                 " (or file-name-coding-system default-file-name-coding-system 'utf-8))");
    variable("tvrepl--from", fromUtf8);
    variable("tvrepl--from-raw", fromRaw);
    if (macro.command == tvmacro::Command::FindReplace) {
        variable("tvrepl--to", elispString(text::cp437ToUtf8(macro.replace), true));
        variable("tvrepl--to-raw", hasRaw ? "(string-to-multibyte " + elispString(macro.replace, false) + ")"
                                          : std::string("nil"));
    }
    variable("tvrepl--fold", options.ignoreCase ? "t" : "nil");
    variable("tvrepl--words", options.wholeWord ? "t" : "nil");
    variable("tvrepl--cp437-high", cp437Vector());
    // The one word rule: letters, digits, marks and connector punctuation
    // by Unicode category; a raw byte counts as its CP437 character.
    s += R"EL((defun tvrepl--word-char-p (ch)
  (when (and ch (>= ch #x3fff80))
    (setq ch (aref tvrepl--cp437-high (- ch #x3fff80))))
  (and ch (memq (get-char-code-property ch 'general-category)
                '(Lu Ll Lt Lm Lo Mn Mc Me Nd Nl No Pc))))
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
)EL";
    if (macro.command == tvmacro::Command::FindReplace) {
        s += R"EL((defun tvrepl--replace (from to)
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
)EL";
    } else {
        // The search is left running, so the next match is one C-s away.
        s += R"EL((defun tvrepl--run ()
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
)EL";
    }
    // Run once emacs has visited the file and set up its frame; from
    // emacsclient, once the server is back in its command loop.
    s += "(if after-init-time (run-at-time 0 nil #'tvrepl--run) "
         "(add-hook 'emacs-startup-hook #'tvrepl--run))\n";
    return s;
}

}  // namespace q
