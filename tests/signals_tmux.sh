#!/bin/bash
# Signals from outside a terminal run: vardolin under tmux, waiting in its browser, gets
# a signal whose default action ends the process. The terminal must be back as it was:
# the same stty settings (compared by a plain script, since an interactive shell would
# mend them itself), the main screen, the cursor and keypad modes off, and a shell that
# echoes what is typed; the status is that of a death by the signal, 128+signal.
# $1 is the build folder. Prints SKIP when tmux is missing.
set -u
bin="$(cd "$1" && pwd)/vardolin"
sess=signals
. "$(dirname "$0")/support/tmux.sh"

drive="$work/drive"
mkdir -p "$drive/dos"
echo one >"$drive/dup.txt"
echo two >"$drive/dos/dup.txt"

# One run: the program's pid in $work/pid, then its status and whether stty is unchanged.
cat >"$work/run.sh" <<EOF
s=\$(stty -g)
sh -c 'echo \$\$ >"\$1"; exec "\$2" --drive "\$3"' sh "$work/pid" "$bin" "$drive"
echo "RC-\$?"
[ "\$s" = "\$(stty -g)" ] && echo SAME-TTY
EOF

tmux_start "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color PS1='sig-prompt\$ ' \
         ASAN_OPTIONS='${ASAN_OPTIONS:-}' UBSAN_OPTIONS='${UBSAN_OPTIONS:-}' bash --norc --noprofile"
wait_for "shell prompt" pane_has 'sig-prompt$' || exit 1
tm send-keys -t "$sess" "ulimit -c 0" Enter  # no cores from the signals that dump one

modes_off() { [ "$(tm display -p -t "$sess" '#{alternate_on}#{keypad_cursor_flag}#{keypad_flag}')" = 000 ]; }

for sig in USR1 PIPE USR2 ALRM VTALRM PROF XCPU XFSZ QUIT RTMIN; do
    n=$(kill -l "$sig")
    rm -f "$work/pid"
    tm send-keys -t "$sess" "clear; bash --norc --noprofile '$work/run.sh'" Enter
    wait_for "$sig: browser drawn" pane_has 'Duplicate Files' || continue
    wait_for "$sig: alternate screen on" \
        test "$(tm display -p -t "$sess" '#{alternate_on}')" = 1
    kill -s "$sig" "$(cat "$work/pid")"
    wait_shows "RC-$((128 + n))"
    wait_shows "SAME-TTY"
    wait_for "$sig: main screen, cursor and keypad modes off" modes_off
    pane_has 'Duplicate Files' && fail "$sig: the program's screen stayed after its end"
    tm send-keys -t "$sess" "echo MARK-$sig-\$((6*7))" Enter
    wait_shows "MARK-$sig-42"
done

tmux_end "signals test passed"
