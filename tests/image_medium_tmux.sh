#!/bin/bash
# Another program at the image while vardolin waits at the page, in a real terminal:
# a second run on the loop device behind the image, or on the image behind the loop
# device, is refused in one line with status 2 and changes nothing; and an image
# replaced while open (cp, mcopy, mv, as a program that edits a copy does) takes no
# change, the new image stays as the other program made it, and vardolin says so on
# standard error after the run. $1 is the build folder. Prints SKIP for the loop
# device part where losetup is refused, and for all of it when tmux is missing.
set -u
bin="$(cd "$1" && pwd)/vardolin"
sess=medium
. "$(dirname "$0")/support/tmux.sh"
export MTOOLS_SKIP_CHECK=1

# A FAT16 image with DUP.TXT in \ and in \A: the page opens on that group.
fixture() {
    rm -f "$1"
    mkfs.fat -C -F 16 -s 1 "$1" 8192 >/dev/null
    printf 'same\r\n' >"$work/dup"
    mmd -i "$1" ::A
    mcopy -i "$1" "$work/dup" ::DUP.TXT
    mcopy -i "$1" "$work/dup" ::A/DUP.TXT
}

tmux_start "env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=$work TERM=xterm-256color TZ=UTC ASAN_OPTIONS=detect_leaks=0 PS1='medium-prompt\$ ' bash --norc --noprofile"
wait_for "shell prompt" pane_has 'medium-prompt$' || exit 1

# start_on DRIVE: vardolin on DRIVE in the pane, its standard error kept in $work/err.
start_on() {
    tm send-keys -t "$sess" "clear; '$bin' --drive '$1' 2>'$work/err'; echo vardolin-exit-\$?" Enter
    wait_for "the first page on $1" row_is 2 '     DUP.TXT'
}
quit() {
    tm send-keys -t "$sess" q
    wait_for "q: the program ended with 0" pane_has 'vardolin-exit-0'
}

img="$work/v.img"
fixture "$img"
dev=$(losetup -f --show "$img" 2>&1)
if [[ "$dev" == /dev/* ]]; then
    trap 'losetup -d "$dev"; tmux_cleanup' EXIT
    sum=$(sha256sum <"$img")
    for first in "$dev" "$img"; do
        second=$([ "$first" = "$dev" ] && echo "$img" || echo "$dev")
        start_on "$first" || continue
        out=$(timeout 20 "$bin" --drive "$second" --keys 'DY' 2>&1)
        status=$?
        [ "$status" = 2 ] && echo "ok: $second while $first is open: status 2" ||
            fail "$second while $first is open: status $status"
        [[ "$out" == "vardolin: $second: is in use"* && "$out" != *$'\n'* ]] &&
            echo "ok: $second while $first is open: one line" || fail "$second while $first is open: said: $out"
        quit
    done
    [ "$(sha256sum <"$img")" = "$sum" ] && echo "ok: the image unchanged" || fail "the image changed"
else
    echo "SKIP: the loop device part: losetup: $dev"
fi

fixture "$img"
start_on "$img"
cp "$img" "$work/new.img"
printf 'new\r\n' >"$work/newfile"
mcopy -i "$work/new.img" "$work/newfile" ::NEW.TXT
made=$(sha256sum <"$work/new.img")
mv "$work/new.img" "$img"
tm send-keys -t "$sess" Down d
wait_for "delete: the question" row_is 1 ' Confirm delete of file DUP.TXT in directory \A'
tm send-keys -t "$sess" y
wait_for "delete: the question answered" row_is 1 ''
wait_for "delete: refused, the copy stays" row_is 3 '        \A'
quit
[ "$(sha256sum <"$img")" = "$made" ] && echo "ok: the image at the path is the other program's" ||
    fail "the image at the path changed"
note="vardolin: $img: the image was replaced while open; nothing more was written to it"
[ "$(cat "$work/err")" = "$note" ] && echo "ok: the note after the run" || fail "standard error: $(cat "$work/err")"
tmux_end "image medium test passed"
