#!/bin/bash
# The terminal front end under tmux: the machine's screen and glyphs in an 80x25 pane,
# keys (arrows, function keys, Ctrl-C and Ctrl-Z as plain keys, UTF-8 letters), the
# notice of a small terminal with its keys dropped, and the terminal given back as it
# was after a normal end and after SIGTERM.
set -u
build=$1
bin=$(cd "$build" && pwd)/tests/entry_keyecho
if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 0
fi
sock=vardolin-term-$$
tmp=$(mktemp -d)
tm() { timeout 10 tmux -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1; rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

pane() { tm capture-pane -p -J -t t; }
# Waits up to 10 s for the pane to show a fixed string.
wait_for() {
    for _ in $(seq 100); do
        pane | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "pane never showed: $1"
    pane
    return 1
}
shows() { pane | grep -qF -- "$1"; }

tm new-session -d -s t -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin HOME=$tmp TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile" ||
    { echo "FAIL: cannot start tmux"; exit 1; }
tm set -g status off >/dev/null
[ "$(tm display -p -t t '#{pane_width}x#{pane_height}')" = 80x25 ] || fail "pane is not 80x25"

mkdir -p "$tmp/drive"
# The shell compares the terminal's settings before and after each run.
tm send-keys -t t "cd $tmp/drive; s=\$(stty -g); $bin; echo \"RC-\$?\"; [ \"\$s\" = \"\$(stty -g)\" ] && echo SAME-TTY" Enter

wait_for "KEYECHO ↑↓│█ argc=1" || exit 1
# The title bar stands at the top left.
[ "$(pane | head -1 | cut -c1-7)" = KEYECHO ] || fail "title not at the top left"
# Attribute 1Fh: bright white on blue.
tm capture-pane -p -e -t t | head -1 | grep -q $'\e\\[44m' || fail "title bar not blue"

keys() {  # keys to send, then the line each must bring
    local k=$1 line=$2
    tm send-keys -t t "$k"
    wait_for "$line"
}
keys a "key 61"
# Attribute 07h: the terminal's own colours.
tm capture-pane -p -e -t t | grep -F 'key 61' | grep -q $'\e\\[4[0-7]m' && fail "07h row has a colour"
keys Up "key 00 48"
keys PageDown "key 00 51"
keys F1 "key 00 3B"
keys F12 "key 00 86"
keys Delete "key 00 53"
keys C-c "key 03"
keys C-z "key 1A"
keys BSpace "key 08"
keys Enter "key 0D"
keys Tab "key 09"
keys Escape "key 1B"
tm send-keys -t t -l "é"
wait_for "key 82"
tm send-keys -t t c
for _ in $(seq 50); do shows "key 61" || break; sleep 0.1; done
shows "key 61" && fail "c did not clear the screen"

# Too small: the notice, and keys typed meanwhile never arrive (e would end with 42).
tm resize-window -t t -x 70 -y 20
wait_for "Vardolin needs a terminal of at least 80x25; this one is 70x20."
tm send-keys -t t e
sleep 0.5
tm send-keys -t t e
sleep 0.5
tm resize-window -t t -x 80 -y 25
wait_for "KEYECHO ↑↓│█ argc=1"
shows "Vardolin needs" && fail "notice still shown at 80x25"
keys b "key 62"
shows "key 65" && fail "a key typed while the terminal was small arrived"

# Larger than needed: the screen stays at the top left.
tm resize-window -t t -x 100 -y 30
sleep 0.5
wait_for "key 62"
[ "$(pane | head -1 | cut -c1-7)" = KEYECHO ] || fail "title not at the top left of a larger pane"
tm resize-window -t t -x 80 -y 25

tm send-keys -t t q
wait_for "RC-0"
wait_for "SAME-TTY"
shows "KEYECHO" && fail "the program's screen stayed after its end"
tm send-keys -t t "echo MARK-\$((6*7))" Enter
wait_for "MARK-42"

# SIGTERM: the terminal is given back and the status is 128+15.
tm send-keys -t t "clear" Enter
tm send-keys -t t "s=\$(stty -g); $bin; echo \"RC-\$?\"; [ \"\$s\" = \"\$(stty -g)\" ] && echo SAME-TTY" Enter
wait_for "KEYECHO" || exit 1
shell=$(tm display -p -t t '#{pane_pid}')
child=$(pgrep -P "$shell" | head -1)
if [ -n "$child" ]; then
    kill -TERM "$child"
    wait_for "RC-143"
    wait_for "SAME-TTY"
else
    fail "no program running under the shell"
fi

if [ $fails -ne 0 ]; then
    echo "$fails failure(s)"
    exit 1
fi
echo "terminal test passed"
