#!/usr/bin/env bash
# End-to-end runs of the built vardolin, headless, on fixture trees: the title screen
# and progress line while the scan runs, the end in the start directory, a run with an
# argument, a run with only the start-up's own words, and runs short of memory.
#
# Usage: run_scan.sh BUILD_DIR
set -uo pipefail

bin=$1/vardolin
[ -x "$bin" ] || { echo "no binary at $bin"; exit 1; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# NAME ARGS...: runs the binary headless; the dump goes to $work/NAME, the status to $status.
run() {
    local name=$1
    shift
    timeout 20 "$bin" "$@" >"$work/$name" 2>"$work/$name.err"
    status=$?
}

# NAME LINE TEXT: line LINE of the dump (rows 1-25 are screen rows 0-24) is exactly TEXT.
line_is() {
    local got
    got=$(sed -n "$2p" "$work/$1")
    [ "$got" = "$3" ] || fail "$1: line $2 is '$got', expected '$3'"
}

# NAME: the 25 screen rows are all empty.
screen_blank() {
    [ -z "$(head -n 25 "$work/$1" | tr -d '\n')" ] || fail "$1: screen is not blank"
}

pad20=$(printf '%20s' '')
title2="${pad20}Vardolin Version 1.00"
title10="${pad20}Reading Directories"
title23="     Copyright (C) 2026 The Vardolin authors. MIT License."
longest=DIR1000/DIR1001/DIR1002/DIR1003/DIR1004/DIR1005/DIR1006/DIR1007

drive=$work/drive
mkdir -p "$drive/DOS/UTIL" "$drive/AAAAAAAA.AAA/B" "$drive/$longest"
printf 'files=30\r\n' >"$drive/CONFIG.SYS"
printf 'files=30\r\n' >"$drive/DOS/CONFIG.SYS"
printf 'list\r\n' >"$drive/DOS/UTIL/LIST.COM"
printf 'b\r\n' >"$drive/AAAAAAAA.AAA/B/README.TXT"
printf 'Q' >"$drive/KEYS.TXT"
snapshot() { (cd "$drive" && find . -printf '%p %m %s %T@\n' | sort); }
before=$(snapshot)

# Before the first subdirectory: the title and the root's progress line, cursor parked.
run title --drive "$drive" --keys "" --break 21:3B:2
[ "$status" = 0 ] || fail "title: status $status"
line_is title 3 "$title2"
line_is title 11 "$title10"
line_is title 13 "${pad20}directory: \\"
line_is title 24 "$title23"
for l in 1 2 4 10 12 14 23 25; do line_is title $l ""; done
line_is title 26 "=cursor 24,1"
line_is title 27 "=cwd \\"
line_is title 28 "=break 21:3B:2"

# After AAAAAAAA.AAA and then B were entered: B alone, the longer name gone.
run progress --drive "$drive" --keys "" --break 21:3B:4
line_is progress 13 "${pad20}directory: B"
line_is progress 3 "$title2"
line_is progress 24 "$title23"
line_is progress 26 "=cursor 24,1"
line_is progress 27 '=cwd \AAAAAAAA.AAA\B'

# A whole run ends in the start directory on a blank screen with the cursor home.
for start in '\' '\DOS\UTIL' "\\${longest//\//\\}"; do
    run whole --drive "$drive" --start "$start" --keys "Q"
    [ "$status" = 0 ] || fail "whole from $start: status $status"
    screen_blank whole
    line_is whole 26 "=cursor 0,0"
    line_is whole 27 "=cwd $start"
    line_is whole 28 "=ended 0"
done

# With an argument: no output at all without --keys, and an untouched screen with it.
run arg --drive "$drive" --start '\DOS' X
[ "$status" = 0 ] || fail "arg: status $status"
[ -s "$work/arg" ] && fail "arg: printed $(head -c 200 "$work/arg")"
# In a terminal too: not one byte reaches it, so the terminal is never taken over.
if command -v script >/dev/null 2>&1; then
    timeout 20 script -qec "$(printf '%q ' "$bin" --drive "$drive" --start '\DOS' X)" /dev/null \
        </dev/null >"$work/argtty"
    status=$?
    [ "$status" = 0 ] || fail "argtty: status $status"
    [ -s "$work/argtty" ] && fail "argtty: the terminal got $(od -c "$work/argtty" | head -3)"
fi
run argdump --drive "$drive" --start '\DOS' --keys "" X
[ "$status" = 0 ] || fail "argdump: status $status"
screen_blank argdump
line_is argdump 26 "=cursor 0,0"
line_is argdump 27 '=cwd \DOS'
line_is argdump 28 "=ended 0"

# Only the start-up's own word: a full run.
run stack --drive "$drive" --keys "" --break 21:3B:2 =4096
line_is stack 3 "$title2"
line_is stack 13 "${pad20}directory: \\"
line_is stack 28 "=break 21:3B:2"
run stackwhole --drive "$drive" --start '\DOS' --keys "Q" =4096
screen_blank stackwhole
line_is stackwhole 27 '=cwd \DOS'
line_is stackwhole 28 "=ended 0"

# A redirection is no argument either: the keys come from KEYS.TXT, and Q ends the run.
run redirect --drive "$drive" --start '\DOS' --keys "" "<\\KEYS.TXT"
screen_blank redirect
line_is redirect 27 '=cwd \DOS'
line_is redirect 28 "=ended 0"

# No memory for the catalogue: told, a key, and back in the start directory.
run nomem --drive "$drive" --start '\DOS' --memory 0 --keys ""
[ "$status" = 0 ] || fail "nomem: status $status"
line_is nomem 3 "$title2"
line_is nomem 22 " Not enough memory to catalogue the drive"
line_is nomem 24 " Press any key to continue"
line_is nomem 28 "=waiting"
run nomemkey --drive "$drive" --start '\DOS' --memory 0 --keys " "
screen_blank nomemkey
line_is nomemkey 26 "=cursor 0,0"
line_is nomemkey 27 '=cwd \DOS'
line_is nomemkey 28 "=ended 0"

# Memory for a few files only: the scan stops, the notice stands on the title screen.
run short --drive "$drive" --memory 200 --keys ""
line_is short 3 "$title2"
line_is short 22 " Not enough memory: not every file was catalogued"
line_is short 24 " Press any key to continue"
line_is short 27 '=cwd \'
line_is short 28 "=waiting"

[ "$before" = "$(snapshot)" ] || fail "the drive changed"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all end-to-end scan runs passed"
