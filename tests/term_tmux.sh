#!/bin/bash
# The terminal front end under tmux: the machine's screen and glyphs in an 80x25 pane,
# keys (arrows, function keys, Ctrl-C and Ctrl-Z as plain keys, UTF-8 letters), the
# notice of a small terminal with its keys dropped and Ctrl-C its way out, the terminal
# given back as it was after a normal end, after SIGTERM, after DOS's Ctrl-C end (status
# 130) and after the notice's Ctrl-C, and
# terminals that cannot show a full screen refused. Prints SKIP when tmux is missing.
set -u
build=$1
bin=$(cd "$build" && pwd)/tests/entry_keyecho
sess=term
capture_flags=-J  # wrapped lines joined
. "$(dirname "$0")/support/tmux.sh"

tmux_start "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile"
[ "$(tm display -p -t "$sess" '#{pane_width}x#{pane_height}')" = 80x25 ] || fail "pane is not 80x25"

mkdir -p "$work/drive"
# The shell compares the terminal's settings before and after each run.
tm send-keys -t "$sess" "cd $work/drive; s=\$(stty -g); $bin; echo \"RC-\$?\"; [ \"\$s\" = \"\$(stty -g)\" ] && echo SAME-TTY" Enter

wait_shows "KEYECHO ↑↓│█ argc=1" || exit 1
# The title bar stands at the top left.
[ "$(pane | head -1 | cut -c1-7)" = KEYECHO ] || fail "title not at the top left"
# Attribute 1Fh: bright white on blue.
tm capture-pane -p -e -t "$sess" | head -1 | grep -q $'\e\\[44m' || fail "title bar not blue"

keys() {  # keys to send, then the line each must bring
    local k=$1 line=$2
    tm send-keys -t "$sess" "$k"
    wait_shows "$line"
}
keys a "key 61"
# Attribute 07h: the terminal's own colours.
tm capture-pane -p -e -t "$sess" | grep -F 'key 61' | grep -q $'\e\\[4[0-7]m' && fail "07h row has a colour"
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
tm send-keys -t "$sess" -l "é"
wait_shows "key 82"
tm send-keys -t "$sess" c
for _ in $(seq 50); do pane_has "key 61" || break; sleep 0.1; done
pane_has "key 61" && fail "c did not clear the screen"

# Too small: the notice, and keys typed meanwhile never arrive (e would end with 42).
tm resize-window -t "$sess" -x 70 -y 20
wait_shows "Vardolin needs a terminal of at least 80x25; this one is 70x20. Make"
wait_shows "it larger to go on, or press Ctrl-C to end."
tm send-keys -t "$sess" e
sleep 0.5
tm send-keys -t "$sess" e
sleep 0.5
tm resize-window -t "$sess" -x 80 -y 25
wait_shows "KEYECHO ↑↓│█ argc=1"
pane_has "Vardolin needs" && fail "notice still shown at 80x25"
keys b "key 62"
pane_has "key 65" && fail "a key typed while the terminal was small arrived"

# Larger than needed: the screen stays at the top left.
tm resize-window -t "$sess" -x 100 -y 30
sleep 0.5
wait_shows "key 62"
[ "$(pane | head -1 | cut -c1-7)" = KEYECHO ] || fail "title not at the top left of a larger pane"
tm resize-window -t "$sess" -x 80 -y 25

tm send-keys -t "$sess" q
wait_shows "RC-0"
wait_shows "SAME-TTY"
pane_has "KEYECHO" && fail "the program's screen stayed after its end"
tm send-keys -t "$sess" "echo MARK-\$((6*7))" Enter
wait_shows "MARK-42"

# SIGTERM: the terminal is given back and the status is 128+15.
tm send-keys -t "$sess" "clear" Enter
tm send-keys -t "$sess" "s=\$(stty -g); $bin; echo \"RC-\$?\"; [ \"\$s\" = \"\$(stty -g)\" ] && echo SAME-TTY" Enter
wait_shows "KEYECHO" || exit 1
shell=$(tm display -p -t "$sess" '#{pane_pid}')
# The shell's child, found in /proc: the parent is the second field after the name.
child=
for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    read -ra fields <<<"${line##*) }"
    if [ "${fields[1]}" = "$shell" ]; then
        child=${stat//[^0-9]/}
        break
    fi
done
if [ -n "$child" ]; then
    kill -TERM "$child"
    wait_shows "RC-143"
    wait_shows "SAME-TTY"
else
    fail "no program running under the shell"
fi

# A Ctrl-C typed ahead is DOS's to take: the output after the key before it ends the
# run, with the status SIGINT would leave, and the terminal is given back.
tm send-keys -t "$sess" "clear" Enter
tm send-keys -t "$sess" "s=\$(stty -g); $bin; echo \"RC-\$?\"; [ \"\$s\" = \"\$(stty -g)\" ] && echo SAME-TTY" Enter
wait_shows "KEYECHO" || exit 1
tm send-keys -t "$sess" a C-c
wait_shows "RC-130"
wait_shows "SAME-TTY"

# The notice's Ctrl-C ends the run as SIGINT does, even at the narrowest, and the
# terminal is given back. A script, since an interactive shell drops the rest of its
# line after a child that SIGINT ended.
cat >"$work/run.sh" <<EOF
s=\$(stty -g)
"$bin"
echo "RC-\$?"
[ "\$s" = "\$(stty -g)" ] && echo SAME-TTY
EOF
tm send-keys -t "$sess" "clear; bash $work/run.sh" Enter
wait_shows "KEYECHO" || exit 1
tm resize-window -t "$sess" -x 12 -y 24
wait_shows "12x24. Make"
[ "$(pane | awk '{ if (length($0) > 12) print }')" = "" ] || fail "the notice is wider than 12 columns"
tm send-keys -t "$sess" C-c
wait_shows "RC-130"
wait_shows "SAME-TTY"
tm resize-window -t "$sess" -x 80 -y 25

# Terminals that cannot show a full screen: one line, status 2, the terminal untouched.
refused() {  # the environment change, then the line expected
    tm send-keys -t "$sess" "clear" Enter
    tm send-keys -t "$sess" "s=\$(stty -g); env $1 $bin 2>$work/err; echo \"RC-\$?\"; [ \"\$s\" = \"\$(stty -g)\" ] && echo SAME-TTY" Enter
    wait_shows "RC-2"
    wait_shows "SAME-TTY"
    [ "$(wc -l <"$work/err")" = 1 ] && grep -qF -- "$2" "$work/err" ||
        { fail "env $1: $(cat "$work/err")"; }
}
refused TERM=dumb "vardolin: cannot use the terminal of type dumb: it cannot place the cursor or clear the screen"
refused "-u TERM" "vardolin: cannot open the terminal: TERM is not set"
refused TERM= "vardolin: cannot open the terminal: TERM is not set"
refused TERM=no-such-terminal "vardolin: cannot open the terminal: no terminfo entry for TERM=no-such-terminal"

tmux_end "terminal test passed"
