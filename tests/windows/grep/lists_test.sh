#!/bin/bash
# grep.com for Windows under wine against the Linux build on the same trees:
# the same lists, byte for byte; links to a parent not followed; the names
# Windows cannot open warned of; a search text and a spec holding " % ^ &,
# blanks and CP437 bytes reaching the program as they are.
#   lists_test.sh <grep.com for Windows> <grep.com of the Linux build> <spawn.exe> <work folder>
# The prefix: TVREPL_WINE_PREFIX (the test run's, made by the wine_prefix
# fixture), else WINEPREFIX, else one made in the work folder; never ~/.wine.
# Exit 77 (skipped) when the Linux build is not there to compare with.
set -u
win_grep=$(realpath -m "$1") linux_grep=$(realpath -m "$2") spawn=$(realpath -m "$3")
mkdir -p "$4" && work=$(realpath "$4")

if [[ ! -x $linux_grep ]]; then
    echo "skipped: no Linux build of grep.com at $linux_grep (make builds it)"
    exit 77
fi
command -v wine > /dev/null || { echo "FAILED: wine is not installed"; exit 1; }

rm -rf "$work/trees"
mkdir -p "$work/trees"
trap 'cd / && rm -rf "$work/trees" "$work/words" "$work/linux.err" "$work/win.err" "$work"/count.*' EXIT
export WINEPREFIX=${TVREPL_WINE_PREFIX:-${WINEPREFIX:-$work/prefix}} WINEDEBUG=-all LANG=C.UTF-8 WINEARCH=win64
# A fresh prefix says so on its first start: made here, before any output counts.
[[ -d $WINEPREFIX ]] || wine cmd.exe /c exit 0 > /dev/null 2>&1
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The Windows path of a file of this machine, on wine's Z: drive.
windows_path() {
    local p
    p=$(realpath "$1")
    echo "Z:${p//\//\\}"
}
win_grep_path=$(windows_path "$win_grep")

# --- The mixed tree --------------------------------------------------------
tree=$work/trees/mixed
mkdir -p "$tree"/{sub/deep,.git,"we ird",empty,$'\xe6\x97\xa5\xe6\x9c\xac'}
cd "$tree" || exit 1
printf 'hello world\r\n' > a.c
printf 'Hello\n' > b.txt
printf 'hello\n' > Makefile
printf 'hello\n' > .h.c
printf 'xhellox\n' > sub/c.c
printf 'hello\0binary\n' > sub/bin.c
# A NUL past the first 32 KiB: a text file, searched to its end.
{ head -c 40000 /dev/zero | tr '\0' a; printf '\0 hello\n'; } > sub/late.c
# The text across the scanner's blocks, near the end of a bigger file.
{ head -c 200000 /dev/zero | tr '\0' 'b'; printf ' HeLLo\n'; } > sub/big.c
printf 'HELLO there\n' > sub/deep/d.c
printf 'hello_world\n' > sub/deep/e.c
printf 'hello\n' > .git/e.c
printf 'hello\n' > "we ird/f %^&.c"
printf 'hello\n' > "sub/na$(printf '\xc3\xaf')ve.c"
printf 'say hello.\n' > $'\xe6\x97\xa5\xe6\x9c\xac/x.c'
ln -s .. sub/up  # a loop: wine shows it as a folder that is a reparse point

# The same words to both; stdout compared byte for byte, stderr must be empty.
compare() {
    local linux_out win_out linux_err win_err
    linux_out=$("$linux_grep" "$@" 2> "$work/linux.err" | od -An -c)
    win_out=$(timeout 120 wine "$win_grep" "$@" 2> "$work/win.err" | od -An -c)
    if [[ $linux_out != "$win_out" ]]; then
        fail "grep.com $* lists differently:"
        diff <("$linux_grep" "$@" 2>&1) <(wine "$win_grep" "$@" 2>&1) | head -20
    fi
    [[ -s $work/win.err ]] && fail "grep.com $*: messages on Windows: $(cat "$work/win.err")"
    [[ -s $work/linux.err ]] && fail "grep.com $*: messages on Linux: $(cat "$work/linux.err")"
}

compare -l hello '*'
compare -l hello '*.c'
compare -dl hello '*'
compare -dl hello '*.c'
compare -dwl hello '*.c'
compare -dil hello '*'
compare -dwil hello '*'
compare -dl hello 'sub/*.c'
compare -dil hello './sub/'
compare -l hello sub
compare -l hello 'we ird/f %^&.c'
compare -dil 'hello there' '*'
compare -wl xhellox 'sub/c.?'

# One worker finds what many find.
expected=$("$linux_grep" -dil hello '*')
got=$(TVREPL_THREADS=1 wine "$win_grep" -dil hello '*' 2>&1)
[[ $got == "$expected" ]] || fail "one worker lists \"$got\", not \"$expected\""

# The live count: every file searched, as on Linux.
: > "$work/count.linux"
: > "$work/count.windows"
TVREPL_PROGRESS=$work/count.linux "$linux_grep" -dil hello '*' > /dev/null
TVREPL_PROGRESS=$(windows_path "$work/count.windows") wine "$win_grep" -dil hello '*' > /dev/null
[[ -s $work/count.windows && $(< "$work/count.windows") == "$(< "$work/count.linux")" ]] ||
    fail "the live count: Windows \"$(< "$work/count.windows")\", Linux \"$(< "$work/count.linux")\""

# At least one list above is not empty, and the loop was not gone into.
listed=$(wine "$win_grep" -dil hello '*' 2>&1 | tr -d '\r')
grep -qx 'File sub/deep/d.c:' <<< "$listed" || fail "the tree's deepest file is not listed: $listed"
grep -q 'up/' <<< "$listed" && fail "the link to the parent was followed: $listed"

# Names match whatever their case on Windows, as the system matches them.
expected=$("$linux_grep" -dl hello '*.c')
got=$(wine "$win_grep" -dl hello '*.C' 2>&1)
[[ $got == "$expected" ]] || fail "*.C lists \"$got\", not \"$expected\""
expected=$("$linux_grep" -dl hello $'na\xc3\xafve.c')
got=$(wine "$win_grep" -dl hello $'NA\xc3\x8fVE.C' 2>&1)
[[ $got == "$expected" && -n $got ]] || fail "NAÏVE.C lists \"$got\", not \"$expected\""

# Either slash ends a folder on Windows; the walk puts '/' below it.
expected=$("$linux_grep" -l hello 'sub/*.c')
got=$(wine "$win_grep" -l hello 'sub\*.c' 2>&1)
[[ $got == "$expected" ]] || fail "sub\\*.c lists \"$got\", not \"$expected\""

# A drive's current folder: "Z:*.c" and "Z:a.c" (wine's Z: is the root of
# this machine, its current folder here this one).
expected=$("$linux_grep" -l hello '*.c' | sed 's/^File /File Z:/')
got=$(wine "$win_grep" -l hello 'Z:*.c' 2>&1)
[[ $got == "$expected" && -n $got ]] || fail "Z:*.c lists \"$got\", not \"$expected\""
got=$(wine "$win_grep" -l hello 'Z:a.c' 2>&1)
[[ $got == $'File Z:a.c:\r' ]] || fail "Z:a.c lists \"$got\""

# --- Names Windows cannot open ----------------------------------------------
bad=$work/trees/bad
mkdir -p "$bad/dir." "$bad/fine"
cd "$bad" || exit 1
for name in CON nul.txt 'AUX .c' com1.log 'trail.' 'blank ' 'x:y.c' ok.c fine/in.c 'dir./a.c'; do
    printf 'hello\n' > "$name"
done
out=$(timeout 120 wine "$win_grep" -dl hello '*' 2> "$work/win.err")
status=$?
[[ $status == 0 ]] || fail "names Windows cannot open: exit $status"
[[ $out == $'File fine/in.c:\r\nFile ok.c:\r' ]] || fail "names Windows cannot open: listed \"$out\""
for name in CON nul.txt 'AUX .c' com1.log 'trail.' 'blank ' 'x:y.c' 'dir.'; do
    grep -qF "grep.com: $name: " "$work/win.err" || fail "no warning for \"$name\": $(cat "$work/win.err")"
done
# Named on the command line: a warning too, and no wait on the console.
out=$(timeout 60 wine "$win_grep" -l hello CON nul.txt ok.c 2> "$work/win.err")
status=$?
[[ $status == 0 && $out == $'File ok.c:\r' ]] || fail "CON and nul.txt named: exit $status, listed \"$out\""
grep -qF 'grep.com: CON: ' "$work/win.err" && grep -qF 'grep.com: nul.txt: ' "$work/win.err" ||
    fail "CON and nul.txt named: no warnings: $(cat "$work/win.err")"

# --- Words through CreateProcessW -------------------------------------------
args=$work/trees/args
mkdir -p "$args"
cd "$args" || exit 1
text=$'"50% off" ^& a|b <caf\x82>'             # CP437: 82h is é
printf '%s\n' $'x "50% off" ^& a|b <caf\x82> y' > hit.txt
printf '%s\n' $'x "50% off" ^& a|b <caf\xc3\xa9> y' > hit8.txt  # é in UTF-8
printf '%s\n' $'x 50% off ^& a|b <caf\x82> y' > noquotes.txt
printf '%s\n' $'x "50% off" & a|b <caf\x82> y' > nocaret.txt
printf '%s\n' $'x "50%% off" ^& a|b <caf\x82> y' > percent.txt
printf '%s\n' $'x "50%off" ^& a|b <caf\x82> y' > noblank.txt
printf '%s\n' $'x "50% off" ^& a|b <cafe> y' > ascii.txt
printf '%s\n' $'x "50% off" ^& a|b <caf\xc3\x82> y' > latin1.txt  # 82h read as U+0082
mkdir -p "$args/names"
printf 'hello\n' > "$args/names/na$(printf '\xc3\xaf')ve.c"

spawned() {  # the words as bytes, each ended by a NUL
    printf '%s\0' "$@" > "$work/words"
    timeout 120 wine "$spawn" "$win_grep_path" "$(windows_path "$work/words")"
}
expected=$("$linux_grep" -l "$text" '*.txt')
got=$(spawned -l "$text" '*.txt' 2>&1)
[[ $got == $'File hit.txt:\r\nFile hit8.txt:\r' ]] || fail "the text through CreateProcessW lists \"$got\""
[[ $got == "$expected" ]] || fail "the text through CreateProcessW: Windows \"$got\", Linux \"$expected\""
# A file an editor holds open (writing, others may only read) is still searched.
got=$(timeout 120 wine "$spawn" --hold "$(windows_path hit.txt)" "$win_grep_path" \
    "$(printf '%s\0' -l "$text" 'hit.txt' > "$work/words" && windows_path "$work/words")" 2>&1)
[[ $got == $'File hit.txt:\r' ]] || fail "a file held open by an editor lists \"$got\""
# The list's own file, appended to in the tree as the front end hands it over
# (a handle of its own: wine gives no file identity for a shell's redirection),
# is no match; Linux: the same.
printf 'hello\n' > own.lst
printf '%s\0' -l hello '*.lst' > "$work/words"
timeout 120 wine "$spawn" --append "$(windows_path own.lst)" "$win_grep_path" "$(windows_path "$work/words")"
[[ $(< own.lst) == hello ]] || fail "grep.com listed its own output: $(cat -A own.lst)"
# A spec holding blanks, % ^ & through CreateProcessW.
got=$(spawned -l hello '../mixed/we ird/f %^&.c' 2>&1)
[[ $got == $'File ../mixed/we ird/f %^&.c:\r' ]] || fail "a spec with blanks, % ^ & lists \"$got\""
# A spec typed in CP437 (8Bh is ï) finds the UTF-8 name, on both.
expected=$("$linux_grep" -l hello $'names/na\x8bve.c')
got=$(spawned -l hello $'names/na\x8bve.c' 2>&1)
[[ $got == "$expected" && -n $got ]] || fail "a CP437 spec: Windows \"$got\", Linux \"$expected\""
# The same text through wine's own command line (it quotes as the C runtime reads).
expected=$("$linux_grep" -l '"50% off" ^& a|b' '*.txt')
got=$(wine "$win_grep" -l '"50% off" ^& a|b' '*.txt' 2>&1)
[[ $got == "$expected" ]] || fail "the text through wine's command line: Windows \"$got\", Linux \"$expected\""

if [[ $failures != 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all lists as on Linux"
