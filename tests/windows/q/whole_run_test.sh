#!/bin/bash
# A whole tvrepl run under wine with the real qmac.exe and q.exe (the
# search a stand-in that lists two files, the editor a stand-in console
# editor): the first file's occurrences (ignoring case) confirmed on q.exe's
# own screen, two yes and one no, the second file declined in the review;
# the bytes exactly as confirmed.
#
#   whole_run_test.sh <tvrepl.exe> <q.exe> <qmac.exe> <companion stand-in .exe> <stand-in editor .exe> <harness>
set -u
tvrepl=$1 q=$2 qmac=$3 companion=$4 editor=$5
# shellcheck source=../harness/wine_tmux.sh
source "$6"
[ -n "${TVREPL_WINE_PREFIX:-}" ] && export WINEPREFIX=$TVREPL_WINE_PREFIX
wt_setup
cd "$WT_DIR" || exit 1

# The programs together in one folder, as installed.
mkdir app
cp "$tvrepl" "$q" "$qmac" app/
cp "$companion" app/grep.com
cd app
printf 'File one.txt:\r\nFile two.txt:\r\n' >grep-list.txt
printf 'a foo\r\nb FOO\r\nc Foo\r\n' >one.txt
printf 'foo\n' >two.txt
export EDITOR="Z:${editor//\//\\}" STANDIN_LOG="Z:${WT_DIR//\//\\}\\editor.log"

# The path and the mode from the command line; the texts in the dialog.
wt_start ./tvrepl.exe -i '*.txt'
wt_wait "Path: *.txt" 60
wt_expect_line "Mode: i"
wt_text foo
wt_keys Enter
wt_text bar
wt_keys Enter Enter Enter
wt_wait "1 of 2"
wt_expect_line "one.txt"
wt_keys y
wt_wait "occurrence 1 of 3" 60
wt_keys y
wt_wait "occurrence 2 of 3"
wt_keys n
wt_wait "occurrence 3 of 3"
wt_keys y
wt_wait "2 of 2" 60
wt_expect_line "two.txt"
wt_keys n
wt_expect_status 0 60
cmp -s one.txt <(printf 'a bar\r\nb FOO\r\nc bar\r\n') || wt_fail "one.txt holds $(od -c one.txt)"
cmp -s two.txt <(printf 'foo\n') || wt_fail "the declined two.txt was written"
[ ! -e "$WT_DIR/editor.log" ] || wt_fail "an editor was started: $(cat "$WT_DIR/editor.log")"
[ -z "$(ls -A | grep '^\.tvrepl-')" ] || wt_fail "left behind: $(ls -A | grep '^\.tvrepl-')"
echo "whole run passed"
