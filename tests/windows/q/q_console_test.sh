#!/bin/bash
# q.exe under wine on wine's console in tmux, with a stand-in editor that
# records its argv: its own confirmation (y, n, a, q, Esc, Ctrl+C) and the
# file's bytes exactly as confirmed; TVREPL_CONFIRM=all with its
# TVREPL_REPORT line; a file with two names rewritten in place (both see
# the new content); a file changed on disk during the question left alone;
# a file name and an editor word holding %, ^, &, ! and blanks reaching the
# editor as they are; VS Code's code.cmd followed to its Code.exe, and any
# other batch file never run; vim and emacs (stand-ins of those names) given
# their script; a read-only file refused; a file another program holds
# open, which ReplaceFileW cannot replace, rewritten in place; the console
# given back as it was.
#
#   q_console_test.sh <wine-run> <q.exe> <qmac.exe> <stand-in editor .exe> <console probe .exe> <harness>
#
# The pane, its screen and keys are tests/windows/harness's; a wait that
# fails there ends the test.
set -u
wine_run=$1 q=$2 qmac=$3 standin=$4 probe=$5
# shellcheck source=../harness/wine_tmux.sh
source "$6"
[ -n "${TVREPL_WINE_PREFIX:-}" ] && export WINEPREFIX=$TVREPL_WINE_PREFIX
wt_setup
work=$WT_DIR
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A Linux path as wine's Z: drive names it, and back from C: or Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
winepath_unix() { "$wine_run" winepath.exe -u "$1" 2>/dev/null; }

screen() { wt_screen 2>/dev/null; }
# Generously: wine's first starts take seconds.
wait_screen() { wt_wait "$1" 60; }
wait_rc() { wt_wait_exit 60 >"$work/rc"; }
keys() { wt_keys "$@"; }

# A program on the console, in a fresh pane, with the settings (NAME=value)
# before "--". The pane's shell lets the Ctrl+C sent to q.exe pass it by
# (wine gives it to q.exe as a console event).
on_console() {
    local settings=()
    while [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    shift
    wt_stop
    (
        export "${settings[@]}"
        WT_BEFORE='trap "" INT' wt_start "$@"
    )
}

# q.exe on `name`, the stand-in as its editor; more settings may follow.
start_q() {
    local name=$1
    shift
    rm -f "$work/rc" "$work/log"
    : >"$work/report.txt"
    on_console "EDITOR=$(winpath "$standin")" "STANDIN_LOG=$(winpath "$work/log")" TVREPL_REPORT=report.txt "$@" \
        -- "$q" "$name" -em.mac
}

# The file holds exactly `bytes` (printf %b), and the report `line`.
expect_file() {
    local what=$1 file=$2 bytes=$3
    if ! cmp -s <(printf '%b' "$bytes") "$work/$file"; then
        fail "$what: $file holds:"
        od -c "$work/$file" | head -5
    fi
}
expect_report() {
    local what=$1 line=$2
    [ "$(cat "$work/report.txt")" = "$line" ] || fail "$what: report \"$(cat "$work/report.txt")\", not \"$line\""
}
expect_rc() {
    [ "$(cat "$work/rc" 2>/dev/null)" = "$2" ] || fail "$1: exit status $(cat "$work/rc" 2>/dev/null), not $2"
}
expect_no_leftovers() {
    local left
    left=$(cd "$work" && ls -A | grep '^\.tvrepl-')
    [ -z "$left" ] || fail "$1: left behind: $left"
}

cd "$work" || exit 1
printf '@0  MacroBegin FindReplace "foo" Return "bar" Return "" Return\n' >m.src
"$wine_run" "$qmac" m.mac m.src /b /a- || {
    echo "qmac.exe could not compile the macro"
    exit 1
}

# --- q.exe's own confirmation: each key, the bytes as confirmed. A CR LF
# line and no line feed at the end, kept as they are.
fixture='a foo\r\nb foo\nc foo\nd foo'
while IFS='|' read -r keys expected outcome; do
    what="keys $keys"
    printf '%b' "$fixture" >f.txt
    start_q f.txt
    n=1
    for k in $keys; do
        wait_screen "occurrence $n of 4" || {
            fail "$what: no occurrence $n"
            continue 2
        }
        keys "$k"
        case $k in y | n) n=$((n + 1)) ;; esac
    done
    wait_rc || {
        fail "$what: q.exe did not end"
        continue
    }
    expect_rc "$what" 0
    expect_file "$what" f.txt "$expected"
    expect_report "$what" "$outcome"
    expect_no_leftovers "$what"
    [ -e log ] && fail "$what: the editor was started"
done <<'EOF'
y n y q|a bar\r\nb foo\nc bar\nd foo|replaced 2
n a|a foo\r\nb bar\nc bar\nd bar|replaced 3
y y y y|a bar\r\nb bar\nc bar\nd bar|replaced 4
y Escape|a bar\r\nb foo\nc foo\nd foo|replaced 1
q|a foo\r\nb foo\nc foo\nd foo|kept
y n C-c|a foo\r\nb foo\nc foo\nd foo|kept
EOF

# The screen itself: the match and what the line will read.
printf '%b' "$fixture" >f.txt
start_q f.txt
if wait_screen "occurrence 1 of 4"; then
    shown=$(screen)
    for line in "File f.txt" "Line 1, occurrence 1 of 4" ">    1  a foo" "     2  b foo" "Will read:" \
        ">    1  a bar" "Replace? y yes, n no, a all the rest, q/Esc stop, e edit, Ctrl+C abandon file"; do
        grep -qF -- "$line" <<<"$shown" || fail "confirmation screen lacks \"$line\""
    done
    keys q
    wait_rc
fi

# --- A find: q.exe's occurrence screen, moved by the arrow and page keys
# (the console gives them as key codes), the editor opened at one, the
# screen back there after it.
what="find"
printf '@0  MacroBegin Find "foo" Return "" Return\n' >find.src
"$wine_run" "$qmac" find.mac find.src /b /a-
printf '%b' "$fixture" >f.txt
rm -f rc log
on_console "EDITOR=$(winpath "$standin")" "STANDIN_LOG=$(winpath "$work/log")" STANDIN_KEY=1 -- "$q" f.txt -efind.mac
for step in "1:Down" "2:NPage" "3:e" "editor:x" "3:Up" "2:q"; do
    at=${step%%:*}
    if [ "$at" = editor ]; then
        wait_screen "STAND-IN EDITOR"
    else
        wait_screen "occurrence $at of 4"
        wait_screen "Go to? n next, p previous, e edit here, q/Esc done"
    fi
    keys "${step#*:}"
done
wait_rc && expect_rc "$what" 0
expect_file "$what" log 'arg f.txt\nenv unset\n'
expect_file "$what" f.txt "$fixture"

# --- A file changed on disk while the question was up is left as it is
# now: a line added (its size changes), or the same number of bytes
# rewritten with the old time put back.
for change in append same-size; do
    what="changed on disk ($change)"
    printf '%b' "$fixture" >f.txt
    start_q f.txt
    wait_screen "occurrence 1 of 4" || {
        fail "$what: no screen"
        continue
    }
    if [ $change = append ]; then
        printf 'e foo\n' >>f.txt
        now='a foo\r\nb foo\nc foo\nd fooe foo\n'
    else
        touch -r f.txt stamp
        printf 'A foo\r\nb foo\nc foo\nd foo' >f.txt
        touch -r stamp f.txt
        now='A foo\r\nb foo\nc foo\nd foo'
    fi
    keys a
    wait_screen "changed on disk since it was read; nothing written." || fail "$what: no notice"
    keys x
    wait_rc && expect_rc "$what" 0
    expect_file "$what" f.txt "$now"
    expect_report "$what" "refused changed-on-disk"
    expect_no_leftovers "$what"
done

# --- TVREPL_CONFIRM=all: every occurrence, no screen, no editor; a byte
# that is not UTF-8 and CR LF kept.
what="TVREPL_CONFIRM=all"
printf '\xff foo\r\nfoofoo\nfo o\n' >all.txt
before=$(stat -c %i all.txt)
: >report.txt
rm -f log
env TVREPL_CONFIRM=all TVREPL_REPORT=report.txt "EDITOR=$(winpath "$standin")" "STANDIN_LOG=$(winpath "$work/log")" \
    "$wine_run" "$q" all.txt -em.mac </dev/null
echo $? >rc
expect_rc "$what" 0
expect_file "$what" all.txt '\xff bar\r\nbarbar\nfo o\n'
# A new file took the name (ReplaceFileW), where nothing held it.
[ "$(stat -c %i all.txt)" != "$before" ] || fail "$what: rewritten in place, not replaced"
expect_report "$what" "replaced 3"
[ -e log ] && fail "$what: the editor was started"

# --- A file with two names is rewritten in place: both names see the new
# content, still one file, and the copy of the old content and its record
# are gone.
what="two hard links"
printf 'foo one\nfoo two\n' >h1
ln h1 h2
: >report.txt
env TVREPL_CONFIRM=all TVREPL_REPORT=report.txt "$wine_run" "$q" h1 -em.mac </dev/null
echo $? >rc
expect_rc "$what" 0
expect_file "$what" h1 'bar one\nbar two\n'
expect_file "$what" h2 'bar one\nbar two\n'
[ "$(stat -c '%i %h' h1)" = "$(stat -c '%i %h' h2)" ] && [ "$(stat -c %h h1)" = 2 ] ||
    fail "$what: the names are no longer one file"
expect_report "$what" "replaced 2"
expect_no_leftovers "$what"
state=$(ls -d "${TVREPL_WINE_PREFIX:-$HOME/.wine}"/drive_c/users/*/AppData/Local/tvrepl 2>/dev/null | head -1)
[ -n "$state" ] && ls -A "$state" | grep -q . && fail "$what: left in the state folder: $(ls -A "$state")"

# --- A symbolic link is written through: the file it leads to gets the new
# content, the link stays a link.
what="symbolic link"
printf 'foo linked\n' >target.txt
ln -s target.txt link.txt
: >report.txt
env TVREPL_CONFIRM=all TVREPL_REPORT=report.txt "$wine_run" "$q" link.txt -em.mac </dev/null
echo $? >rc
expect_rc "$what" 0
expect_file "$what" target.txt 'bar linked\n'
[ -L link.txt ] && [ "$(readlink link.txt)" = target.txt ] || fail "$what: the link is no longer a link to target.txt"
expect_report "$what" "replaced 1"
expect_no_leftovers "$what"

# --- A file name and editor words with %, ^, &, !, parentheses, blanks and
# a double quote reach the editor as they are ("e" on the screen). A double
# quote cannot be in a Windows file name: q.exe refuses the name, writes
# nothing.
what="special name"
name='a %PATH% ^c & d (!x).txt'
printf 'x foo\n' >"$name"
start_q "$name" "EDITOR=$(winpath "$standin") \"%x% ^& y\" !z! q\\\"t"
if wait_screen "occurrence 1 of 1"; then
    keys e
    wait_rc && expect_rc "$what" 0
    expect_file "$what" log "arg %x% ^& y\narg !z!\narg q\"t\narg $name\nenv unset\n"
    expect_file "$what" "$name" 'x foo\n'
    expect_report "$what" "editor"
fi
printf 'x foo\n' >'q"uote.txt'
: >report.txt
env TVREPL_REPORT=report.txt "$wine_run" "$q" 'q"uote.txt' -em.mac </dev/null 2>/dev/null
echo $? >rc
expect_rc 'a name with "' 1
expect_file 'a name with "' 'q"uote.txt' 'x foo\n'

# --- VS Code: code on PATH is bin\code.cmd, which q.exe never runs: the
# Code.exe beside it runs its command-line entry with --goto and --wait.
what="VS Code"
mkdir -p vscode/bin vscode/resources/app/out
cp "$standin" vscode/Code.exe
: >vscode/resources/app/out/cli.js
printf '@echo off\r\necho ran>"%%~dp0ran.txt"\r\n' >vscode/bin/code.cmd
printf 'a foo\nb foo\n' >two.txt
start_q two.txt EDITOR=code "WINEPATH=$(winpath "$work/vscode/bin")"
if wait_screen "occurrence 1 of 2"; then
    keys n
    wait_screen "occurrence 2 of 2" && keys e
    wait_rc && expect_rc "$what" 0
    bin=$(winpath "$work/vscode/bin")
    bin=${bin//\\/\\\\}  # for printf %b
    expect_file "$what" log "arg $bin\\\\..\\\\resources\\\\app\\\\out\\\\cli.js\narg --goto\narg two.txt:2:3\narg --wait\nenv 1\n"
fi
[ -e vscode/bin/ran.txt ] && fail "$what: code.cmd was run"

# --- Any other batch file as the editor: refused before anything is asked.
what="batch file"
printf '@echo off\r\necho ran>"%%~dp0ran.txt"\r\n' >ed.cmd
printf '%b' "$fixture" >f.txt
env "EDITOR=$(winpath "$work/ed.cmd")" "$wine_run" "$q" f.txt -em.mac </dev/null 2>err.txt
echo $? >rc
expect_rc "$what" 2
grep -q "is a batch file, which only cmd.exe runs" err.txt || fail "$what: said $(cat err.txt)"
[ -e ran.txt ] && fail "$what: ed.cmd was run"
expect_file "$what" f.txt "$fixture"

# --- vim and emacs get their script, from a folder whose name they read as
# it is, there while they run and gone after.
for editor in vim emacs; do
    what="$editor's script"
    cp "$standin" "$editor.exe"
    printf '%b' "$fixture" >f.txt
    rm -f log
    env "EDITOR=$(winpath "$work/$editor.exe")" "STANDIN_LOG=$(winpath "$work/log")" "$wine_run" "$q" f.txt -em.mac \
        </dev/null
    echo $? >rc
    expect_rc "$what" 0
    if [ $editor = vim ]; then option=-S after='arg --\narg f.txt'; else option=-l after='arg --file\narg f.txt'; fi
    script=$(sed -n "/^arg $option\$/{n;s/^arg //;p}" log)
    case $script in
    [A-Z]:/*) ;;
    *) fail "$what: the script is at \"$script\"" ;;
    esac
    [[ $script == *[\ %#]* ]] && fail "$what: a name vim's :source would change: $script"
    expect_file "$what" log "arg $option\narg $script\nscript there\n$after\nenv unset\n"
    unix=$(winepath_unix "$script")
    [ -n "$unix" ] && [ -e "$unix" ] && fail "$what: the script is left behind"
done

# --- A read-only file is refused, nothing written.
what="read-only"
printf 'x foo\n' >ro.txt
chmod 444 ro.txt
: >report.txt
env TVREPL_CONFIRM=all TVREPL_REPORT=report.txt "$wine_run" "$q" ro.txt -em.mac </dev/null 2>/dev/null
echo $? >rc
expect_rc "$what" 0
expect_file "$what" ro.txt 'x foo\n'
expect_report "$what" "refused read-only"

# --- A file another program holds open without letting it be renamed:
# ReplaceFileW refuses, the file is rewritten in place (still the same file).
what="held open"
printf 'foo held\n' >held.txt
before=$(stat -c %i held.txt)
env "STANDIN_HOLD=$(winpath "$work/held.txt")" "$wine_run" "$standin" </dev/null &
holder=$!
for ((i = 0; i < 600; i++)); do [ -e held.txt.held ] && break; sleep 0.1; done
: >report.txt
env TVREPL_CONFIRM=all TVREPL_REPORT=report.txt "$wine_run" "$q" held.txt -em.mac </dev/null
echo $? >rc
: >held.txt.release
wait $holder
expect_rc "$what" 0
expect_file "$what" held.txt 'bar held\n'
expect_report "$what" "replaced 1"
[ "$(stat -c %i held.txt)" = "$before" ] || fail "$what: not rewritten in place"
expect_no_leftovers "$what"

# --- A folder no new file can be made in: the file is rewritten in place,
# the copy of its old content made in the state folder meanwhile. (Root
# writes a folder of mode 555 all the same: an immutable one then.)
what="folder that takes no new file"
mkdir locked
printf 'foo locked\n' >locked/f.txt
chmod 555 locked
if : 2>/dev/null >locked/probe; then
    rm -f locked/probe
    chattr +i locked 2>/dev/null
fi
if : 2>/dev/null >locked/probe; then
    rm -f locked/probe
    echo "skipped: $what (no folder here refuses new files)"
else
    before=$(stat -c %i locked/f.txt)
    : >report.txt
    env TVREPL_CONFIRM=all TVREPL_REPORT=report.txt "$wine_run" "$q" locked/f.txt -em.mac </dev/null
    echo $? >rc
    expect_rc "$what" 0
    expect_file "$what" locked/f.txt 'bar locked\n'
    expect_report "$what" "replaced 1"
    [ "$(stat -c %i locked/f.txt)" = "$before" ] || fail "$what: not rewritten in place"
    [ -n "$state" ] && ls -A "$state" | grep -q . && fail "$what: left in the state folder: $(ls -A "$state")"
fi
chattr -i locked 2>/dev/null
chmod 755 locked

# --- The console is given back as it was, however q.exe's screen ends.
# The first time, the screen is read back from the console buffer: the
# occurrence in reverse video (the console's normal colours swapped), the
# rest in the normal ones.
for k in q "y y" C-c; do
    what="console after $k"
    printf 'a foo\nb foo\n' >g.txt
    rm -f rc probe.log snap.txt
    on_console "EDITOR=$(winpath "$standin")" PROBE_LOG=probe.log "PROBE_SNAP=$(winpath "$work/snap.txt")" \
        -- "$probe" "$(winpath "$q")" g.txt -em.mac
    wait_screen "occurrence 1 of 2" || {
        fail "$what: no screen"
        continue
    }
    if [ "$k" = q ]; then
        : >snap.txt.request
        for ((i = 0; i < 100; i++)); do [ -e snap.txt.request ] || break; sleep 0.1; done
        # Row 4 of the screen: ">    1  a foo", "foo" from column 10.
        [[ $(sed -n 7p snap.txt) == "c >    1  a foo "* ]] || fail "$what: row 4 reads $(sed -n 7p snap.txt)"
        attributes=$(sed -n 8p snap.txt)
        [ "${attributes:2:26}" = "07070707070707070707707070" ] && [ "${attributes:28:4}" = 0707 ] ||
            fail "$what: row 4's attributes are ${attributes:2:40}"
    fi
    for key in $k; do
        keys "$key"
        sleep 0.3
    done
    wait_rc
    expect_file "$what" probe.log 'given back\nexit 0\n'
done

if [ $failures -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
