# Programs under wine in a tmux pane, for end-to-end tests of the Windows
# build. Source it, then:
#
#   wt_setup                 a scratch folder (WT_DIR) and a wine prefix
#                            (WINEPREFIX, TVREPL_WINE_PREFIX, or one made in
#                            WT_DIR)
#   wt_start EXE ARGS...     EXE under wine in an 80x25 pane, LANG=C.UTF-8, the
#                            console's page log in $WT_DIR/page.log; WT_BEFORE,
#                            when set, is a shell command run in the pane first
#                            (what the user's screen shows before)
#   wt_keys KEYS...          tmux key names, as send-keys takes them
#   wt_text TEXT             TEXT typed as it is
#   wt_esc                   Esc, sent alone (wine reads a following byte as Alt)
#   wt_home / wt_end_key     Home and End as wine knows them (ESC[H, ESC[F)
#   wt_wait TEXT [SECONDS]   until TEXT is on the screen (fails after SECONDS)
#   wt_screen                the pane's characters
#   wt_attr ROW COLUMN       the attribute byte (hex) of a cell, read back from
#                            the console buffer in the last logged page: wine's
#                            terminal colours are not to be trusted (17h)
#   wt_wait_exit [SECONDS]   until the program ends; prints its exit status
#   wt_expect_line TEXT      fails unless a line of the screen holds TEXT
#   wt_expect_no_line TEXT   fails if one does
#   wt_expect_status N [S]   waits for the end (S seconds); fails unless it was N
#   wt_expect_attr R C A     fails unless the cell's attribute is A (hex)
#   wt_stop                  the pane gone (and the program in it), for the next
#                            wt_start
#   wt_finish                the pane and the scratch folder gone
#
# Everything runs on a tmux server of its own (a socket in WT_DIR), so tests
# never meet each other or the user's tmux.

wt_fail() {
    echo "FAIL: $*" >&2
    echo "--- screen ---" >&2
    wt_screen >&2 || true
    exit 1
}

wt_tmux() { tmux -S "$WT_DIR/tmux.sock" "$@"; }

wt_setup() {
    WT_DIR=$(mktemp -d "${TMPDIR:-/tmp}/wine-tmux.XXXXXX") || exit 1
    # The test run's prefix (the wine_prefix fixture), else one of our own.
    if [ -z "${WINEPREFIX:-}" ]; then
        export WINEPREFIX="${TVREPL_WINE_PREFIX:-$WT_DIR/prefix}"
    fi
    export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
    # The first start in a fresh prefix makes it (seconds): once, here.
    if [ ! -d "$WINEPREFIX/drive_c" ]; then
        wineboot -i >/dev/null 2>&1 || wine cmd /c exit >/dev/null 2>&1
    fi
    trap wt_finish EXIT
}

wt_finish() {
    if [ -n "${WT_DIR:-}" ] && [ -d "$WT_DIR" ]; then
        wt_tmux kill-server 2>/dev/null || true
        rm -rf "$WT_DIR"
    fi
}

wt_stop() {
    wt_tmux kill-server 2>/dev/null || true
    # The server takes a moment to go; a new one must not meet it.
    local i
    for ((i = 0; i < 50; ++i)); do
        [ -e "$WT_DIR/tmux.sock" ] || break
        wt_tmux has-session 2>/dev/null || { rm -f "$WT_DIR/tmux.sock"; break; }
        sleep 0.1
    done
}

wt_start() {
    : >"$WT_DIR/page.log"
    local command="" word
    for word in "$@"; do command+=" $(printf '%q' "$word")"; done
    wt_tmux -f /dev/null new-session -d -s wt -x 80 -y 25 \
        "cd $(printf '%q' "$PWD") && ${WT_BEFORE:-true} && env LANG=C.UTF-8 TVREPL_PAGE_LOG=Z:$WT_DIR/page.log wine$command; echo \"EXITED \$?\"; sleep 600"
    wt_tmux set-option -t wt -g status off >/dev/null
}

wt_keys() { wt_tmux send-keys -t wt "$@"; }
wt_text() { wt_tmux send-keys -t wt -l "$1"; }
wt_esc() {
    sleep 0.2
    wt_tmux send-keys -t wt Escape
    sleep 0.2
}
wt_home() { wt_tmux send-keys -t wt -l $'\e[H'; }
wt_end_key() { wt_tmux send-keys -t wt -l $'\e[F'; }

wt_screen() { wt_tmux capture-pane -p -t wt; }

wt_wait() {
    local text="$1" seconds="${2:-20}" i
    for ((i = 0; i < seconds * 10; ++i)); do
        wt_screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    wt_fail "\"$text\" not on the screen after ${seconds}s"
}

wt_attr() {
    local row="$1" column="$2"
    awk -v row="$row" -v column="$column" '
        /^page / { n = -1; next }
        /^a / { ++n; if (n == row) found = substr($0, 3 + 2 * column, 2) }
        END { print found }' "$WT_DIR/page.log"
}

wt_wait_exit() {
    local seconds="${1:-20}" i status
    for ((i = 0; i < seconds * 10; ++i)); do
        status=$(wt_screen | sed -n "s/.*EXITED \([0-9]*\)$/\1/p" | tail -1)
        if [ -n "$status" ]; then
            echo "$status"
            return 0
        fi
        sleep 0.1
    done
    wt_fail "the program did not end after ${seconds}s"
}

wt_expect_line() {
    wt_screen | grep -qF -- "$1" || wt_fail "no \"$1\" on the screen"
}

wt_expect_no_line() {
    ! wt_screen | grep -qF -- "$1" || wt_fail "\"$1\" is on the screen"
}

wt_expect_status() {
    local status
    status=$(wt_wait_exit "${2:-20}") || exit 1
    [ "$status" = "$1" ] || wt_fail "exit status $status, not $1"
}

wt_expect_attr() {
    local attr
    attr=$(wt_attr "$1" "$2")
    [ "$attr" = "$3" ] || wt_fail "attribute at $1,$2 is $attr, not $3"
}
