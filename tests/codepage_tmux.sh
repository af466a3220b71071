#!/bin/bash
# Code page 866 in a real terminal: vardolin under tmux (80x25) draws Cyrillic host
# names in their glyphs and takes Cyrillic letters typed on the terminal as their 866
# bytes, so a rename typed in Cyrillic lands on the host in UTF-8.
# $1 is the build folder. Prints SKIP when tmux is missing.
set -u
bin="$(cd "$1" && pwd)/vardolin"
sess=codepage
. "$(dirname "$0")/support/tmux.sh"

drive="$work/drive"
mkdir -p "$drive/АРХИВ"
echo a >"$drive/ОТЧЁТ.txt"
echo b >"$drive/АРХИВ/ОТЧЁТ.txt"

tmux_start "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' \
         ASAN_OPTIONS='${ASAN_OPTIONS:-}' UBSAN_OPTIONS='${UBSAN_OPTIONS:-}' bash --norc --noprofile"
wait_for "shell prompt" pane_has '$' || exit 1
tm send-keys -t "$sess" "'$bin' --codepage 866 --drive '$drive'; echo vardolin-exit-\$?" Enter

renamed() { [ -f "$drive/АРХИВ/ИТОГ.TXT" ] && [ ! -e "$drive/АРХИВ/ОТЧЁТ.txt" ]; }

if wait_for "name drawn in 866" row_is 2 '     ОТЧЁТ.TXT'; then
    wait_for "directory drawn in 866" row_is 3 '        \АРХИВ'
    tm send-keys -t "$sess" Down
    wait_for "on the directory line" cursor_is 3,8
    tm send-keys -t "$sess" R
    wait_for "rename asks" pane_has 'Enter new filename for file ОТЧЁТ.TXT in directory \АРХИВ'
    tm send-keys -t "$sess" -l 'ИТОГ.TXT'
    wait_for "typed letters echoed" pane_has 'ИТОГ.TXT'
    tm send-keys -t "$sess" Enter
    wait_for "renamed on the host in UTF-8" renamed
    tm send-keys -t "$sess" q
    wait_for "q: the program ended with 0" pane_has 'vardolin-exit-0'
fi
tmux_end "code page terminal test passed"
