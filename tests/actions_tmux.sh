#!/bin/bash
# The file actions in a real terminal: vardolin under tmux (80x25) through the whole
# flow, Attribute, Compare, Delete with the read-only question, Rename, quit, and then
# the files on disk as the commands left them. $1 is the build folder.
# Prints SKIP when tmux is missing. The program frees nothing by design, so a sanitizer
# build runs without leak checks.
set -u
bin="$(cd "$1" && pwd)/vardolin"
sess=actions
. "$(dirname "$0")/support/tmux.sh"

# DUP.TXT in \DOS (read-only), \ and \UTIL; TWO.TXT in \DOS and \UTIL.
drive="$work/drive"
mkdir -p "$drive/dos" "$drive/util"
printf 'same\n' >"$drive/dos/dup.txt"
printf 'same\n' >"$drive/dup.txt"
printf 'other\n' >"$drive/util/dup.txt"
printf 'abcdefgh' >"$drive/dos/two.txt"
printf 'abcdXfgh' >"$drive/util/two.txt"
touch -d '1987-03-07 14:05:38' "$drive/dos/dup.txt"
chmod 444 "$drive/dos/dup.txt"

row_from40() { [[ "$(pane | sed -n "$(($1 + 1))p" | cut -c41- | sed 's/ *$//')" == "$2" ]]; }
check() {
    if "$@"; then echo "ok: disk: $*"; else fail "disk: $*"; fi
}

tmux_start "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color TZ=UTC ASAN_OPTIONS=detect_leaks=0 PS1='actions-prompt\$ ' bash --norc --noprofile"
wait_for "shell prompt" pane_has 'actions-prompt$' || exit 1
tm send-keys -t "$sess" "'$bin' --drive '$drive'; echo vardolin-exit-\$?" Enter

if wait_for "first page" row_is 2 '     DUP.TXT'; then
    wait_for "cursor on the name line" cursor_is 2,5

    # Attribute on DUP.TXT: the read-only copy in \DOS on row 3.
    tm send-keys -t "$sess" a
    wait_for "attribute: line of the read-only copy" row_from40 3 '   RA  3/ 7/87 02:05:38pm          5'
    wait_for "attribute: cursor back on the name line" cursor_is 2,5

    # Compare DUP.TXT: three pairs, then a key back to the page.
    tm send-keys -t "$sess" c
    wait_for "compare: first pair identical" row_is 2 'Files are identical'
    wait_for "compare: second pair by size" row_is 4 'Size of files not equal'
    wait_for "compare: the prompt on row 23" row_is 23 ' Press any key to continue'
    tm send-keys -t "$sess" Space
    wait_for "compare: header back" row_is 0 '                              Duplicate Files'
    wait_for "compare: page back" row_is 3 '        \DOS'
    wait_for "compare: cursor on row 2" cursor_is 2,5

    # Delete the read-only copy in \DOS: both questions answered Y.
    tm send-keys -t "$sess" Down d
    wait_for "delete: the question on row 1" row_is 1 ' Confirm delete of file DUP.TXT in directory \DOS'
    tm send-keys -t "$sess" y
    wait_for "delete: the read-only question" row_is 1 ' This file is marked Read Only.  Delete OK? (Y/N)'
    tm send-keys -t "$sess" y
    wait_for "delete: row 1 blank again" row_is 1 ''
    wait_for "delete: \\DOS left the group" row_is 3 '        \'
    wait_for "delete: cursor on row 2" cursor_is 2,5

    # Rename the copy in \UTIL (now row 4), typed at column 40.
    tm send-keys -t "$sess" Down Down r
    wait_for "rename: the prompt on row 1" row_is 1 ' Enter new filename for file DUP.TXT in directory \UTIL'
    wait_for "rename: cursor at column 40" cursor_is 4,40
    tm send-keys -t "$sess" -l 'KEPT.TXT'
    wait_for "rename: the word echoed" row_from40 4 'KEPT.TXT'
    tm send-keys -t "$sess" Enter
    wait_for "rename: the page from the group" row_is 4 '     TWO.TXT'
    wait_for "rename: cursor on row 2" cursor_is 2,5

    tm send-keys -t "$sess" q
    wait_for "q: the program ended with 0" pane_has 'vardolin-exit-0'
fi

check test ! -e "$drive/dos/dup.txt"
check test -f "$drive/dup.txt"
check test ! -e "$drive/util/dup.txt"
check test -f "$drive/util/KEPT.TXT"
check test -f "$drive/dos/two.txt" -a -f "$drive/util/two.txt"
tmux_end "actions test passed"
