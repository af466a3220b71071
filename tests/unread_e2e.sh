#!/bin/bash
# Directories the drive could not read are named after the run: one line on stderr with
# how many, the first three host paths and why, while the rest of the drive is walked
# and listed as ever. A folder of mode 000 is the plain case; as root it is readable, so
# then the runs drop to the unprivileged user 65534 (setpriv) and the tree is made
# reachable for it. $1 is the build folder. Prints SKIP when root has no setpriv.
set -u
bin="$(cd "$1" && pwd)/vardolin"
. "$(dirname "$0")/support/dump.sh"
# Mode 000 folders stop the work folder's own removal: give them back their bits first.
trap 'chmod -R u+rwx "$work" 2>/dev/null; dump_cleanup' EXIT

as_user=()
if [ "$(id -u)" = 0 ]; then
    if ! command -v setpriv >/dev/null; then
        echo "SKIP: running as root, and no setpriv to drop to a user that mode 000 stops"
        exit 0
    fi
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 755 "$work"
fi

# run NAME TREE WANT: one headless run of TREE to its first page; its status must be 0,
# its stderr exactly WANT (a line, or nothing), and the page must still list DUP.TXT,
# which lies in the readable part of every tree.
run() {
    local name=$1 tree=$2 want=$3
    (cd "$work" && timeout 20 "${as_user[@]}" "$bin" --drive "$tree" --keys '' >"$work/out" 2>"$work/err")
    local rc=$?
    if [ "$rc" = 0 ] && [ "$(cat "$work/err")" = "$want" ] && grep -q '^     DUP.TXT$' "$work/out"; then
        ok "$name"
    else
        bad "$name (status $rc)"
        diff <(printf '%s\n' "$want") "$work/err" | sed 's/^/    /'
        sed 's/^/    /' "$work/out"
    fi
}

# Five folders nobody may read (one holding more below it, which is then never reached
# and not counted), one that may be entered but not listed, and readable ones between.
t=$work/many
mkdir -p "$t"/{A1/deep,A2,A3,A4,ok/B,ok/lock,Z}
echo same >"$t/ok/dup.txt"
echo same >"$t/Z/dup.txt"
chmod 000 "$t"/A{1,2,3,4} "$t/ok/lock"
chmod 100 "$t/ok/B"
run "several: counted, the first three named, the rest summed" "$t" \
    "vardolin: 6 directories of the drive could not be read: $t/A1 (Permission denied), $t/A2 (Permission denied), $t/A3 (Permission denied), and 3 more"

# One folder, whose name holds a line break: named on the one line all the same.
t=$work/one
mkdir -p "$t"/{ok,Z} "$t/new"$'\n'"line"
echo same >"$t/ok/dup.txt"
echo same >"$t/Z/dup.txt"
chmod 000 "$t/new"$'\n'"line"
run "one, its control byte shown escaped" "$t" \
    "vardolin: 1 directory of the drive could not be read: $t/new\\x0Aline (Permission denied)"

chmod 755 "$t/new"$'\n'"line"
run "all readable: nothing on stderr" "$t" ""

exit $fail
