# tvrepl and tvseek under wine: the usage on an untouched console, both
# dialogs, the field editor's keys, Esc, the review window with a stand-in
# search and a stand-in console editor, Shift+F6 as Yes, a message box with
# its tone, and the user's console back after exit.
set -u
. "$WT_HARNESS"
wt_setup
cd "$WT_DIR"

# The programs and their companions in one folder, as they are installed.
mkdir app
cp "$TVREPL_EXE" "$TVSEEK_EXE" app/
for name in grep.com qmac.exe q.exe; do cp "$STAND_IN" "app/$name"; done
cd app
printf 'hello\r\n' >one.txt
printf 'hello\r\n' >two.txt
list() { printf "$1" >grep-list.txt; }

# The usage, on the console as it is.
WT_BEFORE="echo USER-LINE" wt_start ./tvrepl.exe '?'
wt_expect_status 0 30
wt_expect_line "USER-LINE"
wt_expect_line "Usage:"
! grep -q '^page' "$WT_DIR/page.log" || wt_fail "the screen was taken for the usage"
wt_stop

# The dialog, its colours from the console buffer (wine's terminal shows
# 17h wrong), the field editor's keys, Esc to quit.
WT_BEFORE="echo USER-LINE" wt_start ./tvrepl.exe
wt_wait "Tovik Find and Replace"
wt_expect_line "│ Find:"
wt_expect_line "│ Put :"
wt_expect_line "│ Path:"
wt_expect_line "│ Mode:"
wt_expect_no_line "USER-LINE"
wt_expect_attr 2 0 17
wt_expect_attr 3 2 17
wt_text hello
wt_wait "Find: hello"
wt_home
wt_text X
wt_wait "Find: Xhello"
wt_end_key
wt_text '!'
wt_wait "Find: Xhello!"
wt_keys BSpace
wt_wait "Find: Xhello "
wt_keys Left Left DC
wt_wait "Find: Xhelo "
# Ins: overwrite from here on.
wt_keys IC
wt_home
wt_text Y
wt_wait "Find: Yhelo "
wt_esc
wt_expect_status 0
# Wine repaints the user's buffer as it holds it: what the shell wrote
# before wine started is not in it (the probe's test checks what is).
wt_expect_no_line "Tovik Find and Replace"
wt_stop

# A whole run: the search lists two files, the first is edited (Shift+F6 is
# a Yes), the second declined.
list 'File one.txt:\r\nFile two.txt:\r\n'
wt_start ./tvrepl.exe
wt_wait "Tovik Find and Replace"
wt_text hello
wt_keys Enter
wt_text world
wt_keys Enter
wt_text '*.txt'
wt_keys Enter
wt_wait "( word, ignore case, subdirs )"
wt_keys Enter
wt_wait "1 of 2"
wt_expect_line "one.txt"
wt_expect_line "Edit it? Y/N"
review_attr=$(wt_attr 5 5)
[ -n "$review_attr" ] && [ "$review_attr" != 07 ] || wt_fail "the review window has attribute $review_attr"
wt_keys S-F6
wt_wait "STAND-IN EDITOR"
wt_expect_no_line "1 of 2"
wt_keys x
wt_wait "2 of 2"
wt_expect_line "two.txt"
wt_expect_no_line "STAND-IN EDITOR"
wt_keys n
wt_expect_status 0
grep -qx 'hello' grep.com-args.txt || wt_fail "grep was not given the search text"
grep -qx '\*.txt' grep.com-args.txt || wt_fail "grep was not given the path"
[ "$(grep -c '^one.txt$' q.exe-args.txt)" = 1 ] || wt_fail "the editor was not run once on one.txt"
! grep -q 'two.txt' q.exe-args.txt || wt_fail "the editor was run on the declined two.txt"
wt_stop

# tvseek's dialog; a search that finds nothing says so.
list ''
rm -f grep.com-args.txt
wt_start ./tvseek.exe
wt_wait "Find:"
wt_expect_no_line "Put :"
wt_text hello
wt_keys Enter
wt_text '*.txt'
wt_keys Enter
wt_wait "( word, ignore case, subdirs )"
wt_keys Enter
wt_wait "No Matches Found"
wt_expect_status 0
grep -qx 'hello' grep.com-args.txt || wt_fail "tvseek's grep was not given the search text"
wt_stop

# A companion missing: a message box with its tone, through the speaker
# ports at the timer's frequency.
rm q.exe
wt_start ./tvrepl.exe
wt_wait "Couldn't find Q.exe"
wt_wait_exit 20 >/dev/null
# Two tones of 1000 Hz, six hundredths each.
[ "$(grep -c '^tone 1000 [4-6][0-9]$' "$WT_DIR/page.log")" = 2 ] ||
    wt_fail "not the message box's two tones: $(grep '^tone' "$WT_DIR/page.log")"
echo "app tests passed"
