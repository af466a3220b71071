#!/bin/bash
# The browser in a real terminal on a name in 40 directories: vardolin under tmux
# (80x25), paged through the slices of that name with the real PgDn, PgUp and arrow
# keys, quit with q; the shell must be back after. $1 is the build folder. Prints SKIP
# when tmux is missing.
set -u
bin="$(cd "$1" && pwd)/vardolin"
sess=slices
. "$(dirname "$0")/support/tmux.sh"
. "$(dirname "$0")/support/tmux_shell.sh"

# AAA.TXT in \ and \D01, BIG.TXT in \D01 .. \D40, ZED.TXT in \ and \D40.
drive="$work/drive"
for ((k = 1; k <= 40; k++)); do
    dir=$(printf '%s/d%02d' "$drive" "$k")
    mkdir -p "$dir"
    echo "$k" >"$dir/big.txt"
done
echo a >"$drive/aaa.txt"
echo a >"$drive/d01/aaa.txt"
echo z >"$drive/zed.txt"
echo z >"$drive/d40/zed.txt"

note() { printf '%-40s%s' '     BIG.TXT' "$1"; }

shell_start slices-prompt || exit 1
vardolin_start "$drive"

if wait_for "first page" row_is 2 '     AAA.TXT'; then
    tm send-keys -t "$sess" NPage
    wait_for "PgDn: the first slice" row_is 2 "$(note 'copies 1-18 of 40')"
    wait_for "PgDn: its last line" row_is 20 '        \D18'
    tm send-keys -t "$sess" NPage
    wait_for "PgDn: the second slice" row_is 2 "$(note 'copies 19-36 of 40')"
    wait_for "PgDn: its first line" row_is 3 '        \D19'
    tm send-keys -t "$sess" Down Down
    wait_for "Down twice: on copy 20" cursor_is 4,8
    tm send-keys -t "$sess" NPage
    wait_for "PgDn: the last slice" row_is 2 "$(note 'copies 37-40 of 40')"
    wait_for "PgDn: nothing below its four copies" row_is 7 ''
    tm send-keys -t "$sess" NPage
    wait_for "PgDn: the group after" row_is 2 '     ZED.TXT'
    tm send-keys -t "$sess" Up
    wait_for "Up: back on the last slice" row_is 2 "$(note 'copies 37-40 of 40')"
    tm send-keys -t "$sess" PPage
    wait_for "PgUp: the slice before" row_is 2 "$(note 'copies 19-36 of 40')"
    wait_for "PgUp: cursor on the name line" cursor_is 2,5
    vardolin_quit
fi
tmux_end "slices test passed"
