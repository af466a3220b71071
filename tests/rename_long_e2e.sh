#!/bin/bash
# A Rename word far longer than the row: vardolin headless, a word of 300 characters
# typed at column 40 of a copy's row. Only that row shows it (its first 40 characters),
# every other row stays as it stood before the prompt (row 1 blank again), and nothing
# on disk changes. $1 is the build folder.
set -u
bin="$1/vardolin"
. "$(dirname "$0")/support/dump.sh"

d="$work/drive"
mkdir -p "$d/dos" "$d/util"
for n in 1 2 3 4 5 6 7 8; do
    echo "$n" >"$d/dos/file$n.txt"
    echo "$n" >"$d/util/file$n.txt"
done
tree() { (cd "$d" && find . -printf '%p %s\n' | sort); }
tree_before=$(tree)

run() { timeout 20 "$bin" --drive "$d" --keys "$1" 2>&1; }
row() { sed -n "$(($2 + 1))p" <<<"$1"; }

long=$(printf 'ABCDEFGHIJ%.0s' {1..30})  # 300 characters
# The cursor on the second copy of FILE1.TXT, row 4.
before=$(run '++')
after=$(run "++r$long{Enter}")

same=1
for r in 0 $(seq 2 24); do
    [ "$r" = 4 ] && continue
    if [[ "$(row "$before" $r)" != "$(row "$after" $r)" ]]; then
        bad "row $r changed: '$(row "$after" $r)', was '$(row "$before" $r)'"
        same=0
    fi
done
[ $same = 1 ] && ok "rows 0 and 2 to 24 as before, the copy's own row aside"
[[ "$(row "$after" 1)" == "" ]] && ok "row 1 blank again" || bad "row 1: '$(row "$after" 1)'"
want4=$(printf '%-40s%s' "$(row "$before" 4)" "${long:0:40}")
[[ "$(row "$after" 4)" == "$want4" ]] && ok "the copy's row shows the first 40 characters" ||
    bad "row 4: '$(row "$after" 4)'"
[[ "$(tail -3 <<<"$after")" == "$(trailer 4,8 '\' waiting)" ]] && ok "cursor back on the copy" ||
    bad "trailer: $(tail -3 <<<"$after")"
[[ "$(tree)" == "$tree_before" ]] && ok "nothing renamed" || bad "the tree changed"

exit $fail
