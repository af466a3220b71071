#!/bin/bash
# The browser in a real terminal: vardolin under tmux (80x25), paged with the real PgDn
# and PgUp keys, moved with the arrow keys, quit with q; the shell must be back after.
# $1 is the build folder. Prints SKIP when tmux is missing.
set -u
if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 0
fi
bin="$(cd "$1" && pwd)/vardolin"
work=$(mktemp -d)
sock="vardolin_browse_$$"
tm() { timeout 10 tmux -L "$sock" "$@"; }
cleanup() {
    tm kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

drive="$work/drive"
mkdir -p "$drive/dos" "$drive/util/old"
echo one >"$drive/dup.txt"
echo two >"$drive/dos/dup.txt"
echo r >"$drive/dos/readme.doc"
echo r >"$drive/util/readme.doc"
echo r >"$drive/util/old/readme.doc"

fail=0
pane() { tm capture-pane -p -t browse; }
cursor() { tm display-message -p -t browse '#{cursor_y},#{cursor_x}'; }

# wait_for WHAT TEST...: up to 10 s for the test command to succeed.
wait_for() {
    local what="$1"
    shift
    local i
    for ((i = 0; i < 100; i++)); do
        if "$@"; then
            echo "ok: $what"
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: $what"
    echo "--- pane:"
    pane | sed 's/^/    /'
    echo "--- cursor $(cursor)"
    fail=1
    return 1
}
row_is() { [[ "$(pane | sed -n "$(($1 + 1))p" | sed 's/ *$//')" == "$2" ]]; }
cursor_is() { [[ "$(cursor)" == "$1" ]]; }
pane_has() { pane | grep -qF -- "$1"; }

tm new-session -d -s browse -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color PS1='browse-prompt\$ ' \
         ASAN_OPTIONS='${ASAN_OPTIONS:-}' UBSAN_OPTIONS='${UBSAN_OPTIONS:-}' bash --norc --noprofile" \
    || { echo "FAIL: tmux session did not start"; exit 1; }
wait_for "shell prompt" pane_has 'browse-prompt$' || exit 1
tm send-keys -t browse "'$bin' --drive '$drive'; echo vardolin-exit-\$?" Enter

if wait_for "header drawn" row_is 0 '                              Duplicate Files'; then
    wait_for "first page" row_is 2 '     DUP.TXT'
    wait_for "cursor on the first name line" cursor_is 2,5
    tm send-keys -t browse NPage
    wait_for "PgDn: page from README.DOC" row_is 2 '     README.DOC'
    wait_for "PgDn: rest of the old page gone" row_is 6 ''
    tm send-keys -t browse PPage
    wait_for "PgUp: back to the first page" row_is 2 '     DUP.TXT'
    wait_for "PgUp: whole page back" row_is 8 '        \UTIL'
    tm send-keys -t browse Down
    wait_for "Down: cursor on the first directory line" cursor_is 3,8
    wait_for "Down: command line for a directory line" \
        row_is 23 '     Commands: Quit, Delete, Rename, PgUp, PgDn, ↑, ↓'
    tm send-keys -t browse Down Down
    wait_for "Down twice: on the next name line" cursor_is 5,5
    tm send-keys -t browse Up
    wait_for "Up: back on the directory line" cursor_is 4,8
    tm send-keys -t browse q
    wait_for "q: the program ended with 0" pane_has 'vardolin-exit-0'
    wait_for "q: the shell prompt is back" \
        bash -c "timeout 10 tmux -L '$sock' capture-pane -p -t browse | grep -A1 -F vardolin-exit-0 | grep -qF 'browse-prompt\$'"
fi
exit $fail
