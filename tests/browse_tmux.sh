#!/bin/bash
# The browser in a real terminal: vardolin under tmux (80x25), paged with the real PgDn
# and PgUp keys, moved with the arrow keys, quit with q; the shell must be back after.
# $1 is the build folder. Prints SKIP when tmux is missing.
set -u
bin="$(cd "$1" && pwd)/vardolin"
sess=browse
. "$(dirname "$0")/support/tmux.sh"
. "$(dirname "$0")/support/tmux_shell.sh"

drive="$work/drive"
mkdir -p "$drive/dos" "$drive/util/old"
echo one >"$drive/dup.txt"
echo two >"$drive/dos/dup.txt"
echo r >"$drive/dos/readme.doc"
echo r >"$drive/util/readme.doc"
echo r >"$drive/util/old/readme.doc"

shell_start browse-prompt || exit 1
vardolin_start "$drive"

if wait_for "header drawn" row_is 0 '                              Duplicate Files'; then
    wait_for "first page" row_is 2 '     DUP.TXT'
    wait_for "cursor on the first name line" cursor_is 2,5
    tm send-keys -t "$sess" NPage
    wait_for "PgDn: page from README.DOC" row_is 2 '     README.DOC'
    wait_for "PgDn: rest of the old page gone" row_is 6 ''
    tm send-keys -t "$sess" PPage
    wait_for "PgUp: back to the first page" row_is 2 '     DUP.TXT'
    wait_for "PgUp: whole page back" row_is 8 '        \UTIL'
    tm send-keys -t "$sess" Down
    wait_for "Down: cursor on the first directory line" cursor_is 3,8
    wait_for "Down: command line for a directory line" \
        row_is 23 '     Commands: Quit, Delete, Rename, PgUp, PgDn, ↑, ↓'
    tm send-keys -t "$sess" Down Down
    wait_for "Down twice: on the next name line" cursor_is 5,5
    tm send-keys -t "$sess" Up
    wait_for "Up: back on the directory line" cursor_is 4,8
    vardolin_quit
fi
tmux_end "browse test passed"
