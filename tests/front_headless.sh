#!/bin/bash
# End-to-end runs of the stand-in's host entry, headless, on a small test machine
# (entry_keyecho): dumps in their exact format, exit statuses, breakpoints, the Ctrl-C
# end, and the one-line refusals that start nothing.
set -u
build=$1
bin=$(cd "$build" && pwd)/tests/entry_keyecho
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/drive/sub"
fails=0

fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Runs the machine on the test drive; keeps stdout, stderr and the exit status.
run() {
    (cd "$tmp/drive" && timeout 10 "$bin" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null)
    rc=$?
}

# The 25 rows (given ones from the top, the rest empty), then the three closing lines.
dump() {
    local n=0
    while [ $# -gt 3 ]; do printf '%s\n' "$1"; shift; n=$((n + 1)); done
    while [ $n -lt 25 ]; do printf '\n'; n=$((n + 1)); done
    printf '%s\n%s\n%s\n' "$1" "$2" "$3"
}

# expect NAME STATUS then the dump's arguments
expect() {
    local name=$1 status=$2
    shift 2
    dump "$@" >"$tmp/want"
    if ! diff -u "$tmp/want" "$tmp/out" >"$tmp/diff"; then
        fail "$name: dump differs"
        cat "$tmp/diff"
    fi
    [ "$rc" = "$status" ] || fail "$name: exit status $rc, want $status"
    [ -s "$tmp/err" ] && { fail "$name: stderr not empty"; cat "$tmp/err"; }
}

title='KEYECHO ↑↓│█ argc=1'

run --keys 'a{Up}{F12}q'
expect "keys to the end" 0 "$title" "" "key 61" "key 00 48" "key 00 86" "key 71" \
    "=cursor 6,0" '=cwd \' "=ended 0"

run --keys=e
expect "return code" 42 "$title" "" "key 65" "=cursor 3,0" '=cwd \' "=ended 42"

run --keys 'ab'
expect "script runs out" 0 "$title" "" "key 61" "key 62" "=cursor 4,0" '=cwd \' "=waiting"

run --keys ''
expect "empty script" 0 "$title" "" "=cursor 2,0" '=cwd \' "=waiting"

# Text without its newline is not on the screen while the program waits...
run --keys 'p'
expect "buffered text while waiting" 0 "$title" "" "key 70" "=cursor 3,0" '=cwd \' "=waiting"
# ...goes out with the next newline...
run --keys 'pq'
expect "buffered text then newline" 0 "$title" "" "key 70" "pendingkey 71" "=cursor 4,0" \
    '=cwd \' "=ended 0"
# ...and at a normal end.
run --keys 'x'
expect "flushed at the end" 3 "$title" "" "key 78" "bye" "=cursor 3,3" '=cwd \' "=ended 3"

# A waiting Ctrl-C ends the run at the next console output, which it replaces.
run --keys 'a{Ctrl-C}b'
expect "Ctrl-C end" 130 "$title" "" "^C" "=cursor 3,0" '=cwd \' "=ended 0"
# A Ctrl-C in the queue ends even the first output; Ctrl-Z is a plain key.
run --keys '{Ctrl-C}q'
expect "Ctrl-C before any output" 130 "^C" "=cursor 1,0" '=cwd \' "=ended 0"
run --keys '{Ctrl-Z}{{q'
expect "Ctrl-Z read as a key" 0 "$title" "" "key 1A" "key 7B" "key 71" \
    "=cursor 5,0" '=cwd \' "=ended 0"

# Breakpoints: before the call, with what is still buffered not on the screen.
run --keys 'apb' --break 21:07:3
expect "break on a key read" 0 "$title" "" "key 61" "key 70" "=cursor 4,0" '=cwd \' \
    "=break 21:07:3"
run --break=10:06:2
expect "break without keys" 0 "=cursor 0,0" '=cwd \' "=break 10:06:2"
run --break 21:07:5 --keys 'ab'
expect "script ends before the break" 0 "$title" "" "key 61" "key 62" "=cursor 4,0" '=cwd \' \
    "=waiting"
run --break 10:02:2 --break 21:07:1
expect "first of two breaks" 0 "$title" "=cursor 1,0" '=cwd \' "=break 10:02:2"

# The heap's ceiling.
run --memory 2500 --keys 'mmm'
expect "memory ceiling" 0 "$title" "" "key 6D" "got 1000" "key 6D" "got 1000" "key 6D" \
    "no memory" "=cursor 8,0" '=cwd \' "=waiting"

# A key file may span lines; its line ends are no keys.
printf 'a\n{Up}\r\nq\n' >"$tmp/keys.txt"
run --keys-file "$tmp/keys.txt"
expect "key file" 0 "$title" "" "key 61" "key 00 48" "key 71" "=cursor 5,0" '=cwd \' "=ended 0"
run --keys a --keys-file="$tmp/keys.txt"
expect "key words then file" 0 "$title" "" "key 61" "key 61" "key 00 48" "key 71" \
    "=cursor 6,0" '=cwd \' "=ended 0"
# "-" is standard input, here a pipe.
(cd "$tmp/drive" && printf 'b{Down}q' | timeout 10 "$bin" --keys a --keys-file - \
    >"$tmp/out" 2>"$tmp/err")
rc=$?
expect "key file from a pipe" 0 "$title" "" "key 61" "key 62" "key 00 50" "key 71" \
    "=cursor 6,0" '=cwd \' "=ended 0"

# Arguments reach the program's count; start-up words do not.
run --keys '' -- one two =4096
expect "argument count" 3 "=cursor 0,0" '=cwd \' "=ended 3"
run --keys '' one --keys
expect "words after the command line begins" 3 "=cursor 0,0" '=cwd \' "=ended 3"

# Start directory: given, or the host's current directory when it is on the drive.
run --drive "$tmp/drive" --start '\SUB' --keys q
expect "start directory" 0 "$title" "" "key 71" "=cursor 3,0" '=cwd \SUB' "=ended 0"
(cd "$tmp/drive/sub" && timeout 10 "$bin" --drive "$tmp/drive" --keys q >"$tmp/out" 2>"$tmp/err")
rc=$?
expect "start from the host's directory" 0 "$title" "" "key 71" "=cursor 3,0" '=cwd \SUB' "=ended 0"
(cd "$tmp" && timeout 10 "$bin" --drive "$tmp/drive" --keys q >"$tmp/out" 2>"$tmp/err")
rc=$?
expect "host directory off the drive" 0 "$title" "" "key 71" "=cursor 3,0" '=cwd \' "=ended 0"

# Standard output redirected to a file of the drive: the screen keeps only the title bar.
run --keys 'aq' '>OUT.TXT'
expect "redirected output" 0 "=cursor 2,0" '=cwd \' "=ended 0"
printf 'KEYECHO \x18\x19\xb3\xdb argc=1\r\nkey 61\r\nkey 71\r\n' >"$tmp/want.txt"
cmp -s "$tmp/want.txt" "$tmp/drive/OUT.TXT" || fail "redirected output: file content"

# Refusals: one line on stderr, status 2, nothing on stdout, nothing started.
refuse() {
    local name=$1
    shift
    run "$@"
    [ "$rc" = 2 ] || fail "$name: exit status $rc, want 2"
    [ -s "$tmp/out" ] && fail "$name: stdout not empty"
    if [ "$(wc -l <"$tmp/err")" != 1 ] || ! grep -q '^vardolin: ' "$tmp/err"; then
        fail "$name: want one line starting 'vardolin: ' on stderr, got:"
        cat "$tmp/err"
    fi
}
refuse "unknown option" --bogus --keys q
refuse "missing value" --keys
refuse "bad memory" --memory 1M --keys q
refuse "bad break" --break 21:3B:0
refuse "bad break interrupt" --break 13:02:1
refuse "unknown key name" --keys '{Nope}q'
refuse "unclosed brace" --keys 'a{Up'
printf '{F13}' >"$tmp/bad.txt"
refuse "bad script in a file" --keys-file "$tmp/bad.txt"
refuse "missing key file" --keys-file "$tmp/none.txt"
refuse "key file is a directory" --keys-file "$tmp"
# A key file that never ends is refused at once, not waited on or read into memory.
mkfifo "$tmp/fifo"
refuse "key file is a FIFO" --keys-file "$tmp/fifo"
[ "$rc" = 124 ] && fail "key file is a FIFO: the run waited on it"
refuse "key file is a device" --keys-file /dev/zero
head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' a >"$tmp/big.txt"
refuse "key file over 1 MiB" --keys-file "$tmp/big.txt"
grep -q 'larger than 1 MiB' "$tmp/err" || fail "key file over 1 MiB: says $(cat "$tmp/err")"
(cd "$tmp/drive" && timeout 10 "$bin" --keys-file - <"$tmp/big.txt" >"$tmp/out" 2>"$tmp/err")
rc=$?
[ "$rc" = 2 ] && [ ! -s "$tmp/out" ] && grep -q '^vardolin: .*larger than 1 MiB' "$tmp/err" ||
    fail "standard input over 1 MiB: status $rc, says $(cat "$tmp/err")"
refuse "missing drive" --drive "$tmp/none" --keys q
refuse "drive is a file" --drive "$tmp/keys.txt" --keys q
refuse "bad start directory" --start '\NOPE' --keys q
refuse "missing input file" --keys q '<NONE.TXT'
refuse "flag with a value" --help=1

# A dump (or usage) that cannot be written: one line on stderr and status 2.
for words in "--keys q" "--keys a" "--help" "--version"; do
    # shellcheck disable=SC2086
    (cd "$tmp/drive" && timeout 10 "$bin" $words >/dev/full 2>"$tmp/err" </dev/null)
    rc=$?
    [ "$rc" = 2 ] && [ "$(wc -l <"$tmp/err")" = 1 ] &&
        grep -q '^vardolin: cannot write .*No space left on device' "$tmp/err" ||
        { fail "$words to a full device: status $rc, stderr:"; cat "$tmp/err"; }
done

# Help and version go to stdout and start nothing.
run --help
[ "$rc" = 0 ] && grep -q '^Usage: vardolin' "$tmp/out" || fail "--help"
run --version
[ "$rc" = 0 ] && grep -q '^vardolin ' "$tmp/out" || fail "--version"

# Without a terminal: a run that ends at once touches nothing; one that needs the
# terminal says why and ends with status 2.
run one two
[ "$rc" = 3 ] && [ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] || fail "quick run without a terminal"
run
[ "$rc" = 2 ] && [ ! -s "$tmp/out" ] && grep -q '^vardolin: cannot open the terminal' "$tmp/err" ||
    { fail "terminal missing"; cat "$tmp/err"; }

if [ $fails -ne 0 ]; then
    echo "$fails failure(s)"
    exit 1
fi
echo "all headless runs passed"
