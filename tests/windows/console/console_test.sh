# The console backend under wine, through the probe program: the user's
# console kept, key events as BIOS pairs, attributes, the cursor, the
# speaker, Ctrl+C, a child on the console and a search the keyboard stops.
set -u
. "$WT_HARNESS"
wt_setup
cd "$WT_DIR"
probe="$CONSOLE_PROBE"

# A console line before anything is drawn goes to the user's console, which
# is never taken.
WT_BEFORE="echo USER-LINE" wt_start "$BACKEND_PROBE" usage
wt_expect_status 0 30
wt_expect_line "USER-LINE"
wt_expect_line "usage line"
! grep -q '^page' "$WT_DIR/page.log" || wt_fail "the screen was taken for a usage line"
wt_stop

# Keys, as tmux sends them and wine turns them into key events.
wt_start "$probe" keys
wt_wait "KEYS ╔═╗"
[ "$(wt_attr 0 0)" = 17 ] || wt_fail "attribute of KEYS: $(wt_attr 0 0)"
# Bit 7 is the PC's blink, the console's bright background: unchanged.
[ "$(wt_attr 1 0)" = f0 ] || wt_fail "attribute of BRIGHT: $(wt_attr 1 0)"
send_and_expect() {  # KEY-SENDER... EXPECTED
    local expected="${!#}"
    "${@:1:$#-1}"
    wt_wait "$expected" 5
}
send_and_expect wt_keys F6 "key 00 40 flags 80"
send_and_expect wt_keys S-F6 "key 00 59 flags 80"
send_and_expect wt_keys M-x "key 00 2D"
send_and_expect wt_keys C-a "key 01 1E"
send_and_expect wt_esc "key 1B 01"
send_and_expect wt_keys BTab "key 00 0F"
send_and_expect wt_home "key 00 47"
send_and_expect wt_end_key "key 00 4F"
send_and_expect wt_keys C-Right "key 00 74"
# Ins flips the Insert bit, which starts on.
send_and_expect wt_keys IC "key 00 52 flags 00"
send_and_expect wt_text "é" "key 82 00 flags 00"
# Wine makes Ctrl+C a console event: while the screen is ours it is a key.
send_and_expect wt_keys C-c "key 03 2E"
# A character code page 437 lacks is dropped: the next line is the next key.
wt_text "€"
send_and_expect wt_text "z" "key 7A 2C"
[ "$(wt_attr 13 0)" = 1e ] || wt_fail "attribute of the last key line: $(wt_attr 13 0)"
wt_screen | grep -c "^key " | grep -qx 13 || wt_fail "not 13 key lines"
wt_keys Enter
wt_expect_status 0
wt_stop

# The user's console back after exit: its content, and its input mode,
# code page and cursor as they were.
wt_start "$probe" keep
wt_wait "OURS"
wt_expect_no_line "USER CONTENT"
wt_keys x
wt_expect_status 0
wt_expect_line "USER CONTENT"
wt_expect_line "STATE SAME"
wt_expect_no_line "OURS"
wt_stop

# Console lines while the screen is ours: into the page at the cursor, as
# a teletype writes them.
wt_start "$BACKEND_PROBE" console
wt_wait "ABC"
wt_wait "     Searching......"
[ "$(wt_screen | sed -n 5p)" = "x" ] || wt_fail "the next console text is not at the next line's start"
wt_keys x
wt_expect_status 0
wt_stop

# A failure's console lines come back on the user's console after exit,
# with their bell.
wt_start "$BACKEND_PROBE" fail
wt_wait "before the key"
wt_keys x
wt_expect_status 1
wt_expect_line "ERROR in String object: memory allocation failure"
wt_expect_no_line "before the key"
grep -q '^beep$' "$WT_DIR/page.log" || wt_fail "no bell"
wt_stop

# The speaker: the divisor's frequency for as long as the program waits.
wt_start "$probe" tone
wt_wait "TOOK"
tone=$(grep '^tone ' "$WT_DIR/page.log") || wt_fail "no tone"
set -- $tone
[ "$2" = 1000 ] || wt_fail "tone of $2 Hz, not 1000"
[ "$3" -ge 80 ] && [ "$3" -le 100 ] || wt_fail "tone of $3 ms, not 100"
took=$(wt_screen | sed -n 's/^TOOK \([0-9]*\).*/\1/p')
[ "$took" -ge 10 ] && [ "$took" -le 30 ] || wt_fail "the tone's wait took $took hundredths"
wt_keys x
wt_expect_status 0
wt_stop

# The cursor: hidden, a full block, the normal underline.
wt_start "$probe" cursor
wt_wait "CURSOR"
grep -q '^page .* cursor 4 10 0 ' "$WT_DIR/page.log" || wt_fail "the cursor was not hidden at 4,10"
wt_keys x
sleep 0.5
grep -q '^page .* cursor 4 10 1 100 at ' "$WT_DIR/page.log" || wt_fail "no block cursor"
wt_keys x
sleep 0.5
tail -n +1 "$WT_DIR/page.log" | grep '^page' | tail -1 | grep -q ' 1 25 at ' || wt_fail "no normal cursor"
wt_keys x
wt_expect_status 0
wt_stop

# Ctrl+C before the screen is ours ends the run as on a console, the
# temporary folder removed.
wt_start "$probe" idle
wt_wait "temp.txt"
temp=$(wt_screen | sed -n 's/^TEMP \(.*\)$/\1/p')
temp_unix=$(winepath -u "$temp" 2>/dev/null)
[ -e "$temp_unix" ] || wt_fail "the temporary file $temp_unix is not there"
wt_keys C-c
status=$(wt_wait_exit 10) || exit 1
[ "$status" != 0 ] || wt_fail "Ctrl+C ended the run with status 0"
[ ! -e "$(dirname "$temp_unix")" ] || wt_fail "the temporary folder is still there"
wt_stop

# A child on the console gets the user's buffer, and ours comes back
# afterwards, presented again. (The terminal backend's probe: its words
# reach the child as they are.)
# The probe's own folder is where companions are found.
mkdir -p tools
cp "$probe" tools/probe.exe
cp "$BACKEND_PROBE" tools/backend_probe.exe
cp "$STAND_IN" tools/q.exe
wt_start tools/backend_probe.exe child q.exe noredirect
wt_wait "PAGE"
wt_keys x
wt_wait 'STAND-IN EDITOR $(touch planted)'
wt_expect_no_line "PAGE"
wt_keys y
wt_wait "result 0"
wt_expect_line "PAGE"
wt_keys k
wt_wait "key k"
wt_keys x
wt_expect_status 0
[ "$(sed -n 1p tools/q.exe-args.txt)" = "arg one" ] || wt_fail "the child's first word is not \"arg one\""
wt_stop

# Ctrl+C while a program of ours has the console is that program's: it ends
# (the stand-in takes no Ctrl+C as a key; wine's default handler ends it
# with status 0), ours goes on. Wine hands the first key after it to the
# ended program's pending read, so two are typed.
wt_start tools/backend_probe.exe child q.exe noredirect
wt_wait "PAGE"
wt_keys x
wt_wait "STAND-IN EDITOR"
wt_keys C-c
wt_wait "result " 10
wt_expect_line "PAGE"
wt_keys k
sleep 0.5
wt_keys m
wt_wait "key " 5
wt_screen | grep -qE '^key [km]$' || wt_fail "the probe did not read k or m"
wt_keys x
wt_expect_status 0
wt_stop

# A search stopped by Esc: at once, with what was typed meanwhile.
cp "$STAND_IN" tools/grep.com
: >tools/grep-wait
wt_start tools/probe.exe stoppable grep
wt_wait "SEARCHING"
sleep 1
wt_text k
sleep 0.3
start=$(date +%s%N)
wt_esc
wt_wait "result -2" 5
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed" -lt 2000 ] || wt_fail "the search took $elapsed ms to stop"
# From the Esc's key event to the page that says so, by the backend's clock.
stop_ms=$(awk '
    /^event 1 001B / && !esc { esc = $NF }
    /^page / { at = $NF }
    /^g result -2/ && esc && !shown { shown = at }
    END { print shown - esc }' "$WT_DIR/page.log")
echo "stopped $stop_ms ms after the Esc"
[ "$stop_ms" -le 100 ] || wt_fail "the search took $stop_ms ms to stop"
wt_text m
wt_wait "then 6D" 5
wt_keys x
wt_expect_status 0
wt_stop

# Ctrl+C stops it too: wine sends it as a console event, which is a key
# while the screen is ours.
wt_start tools/probe.exe stoppable grep
wt_wait "SEARCHING"
sleep 0.5
wt_keys C-c
wt_wait "result -2" 5
wt_keys x
wt_wait "then 78" 5
wt_keys x
wt_expect_status 0
wt_stop

# A search that ends by itself: a key typed meanwhile is kept for what
# comes next.
echo 1500 >tools/grep-wait
echo one.txt >tools/grep-list.txt
wt_start tools/probe.exe stoppable grep
wt_wait "SEARCHING"
wt_text k
wt_wait "result 0" 10
wt_wait "then 6B" 5
wt_keys x
wt_expect_status 0
echo "console tests passed"
