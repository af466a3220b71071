#!/bin/bash
# Compare's speed: two identical files of 256 MiB (the only duplicate name of the drive)
# compared by Vardolin, headless with the key script "C", against cmp on the same files.
# After one untimed run of each, ROUNDS rounds (default 5) run the two in turn; prints
# the median times and the median of the rounds' ratios. The aim is a ratio of at most
# 1.2. $1 is the build folder; SIZE_MIB overrides the size.
set -eu
bin="$1/vardolin"
mib="${SIZE_MIB:-256}"
rounds="${ROUNDS:-5}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/drive/a" "$work/drive/b"
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$work/drive/a/big.dat"
cp "$work/drive/a/big.dat" "$work/drive/b/big.dat"
cat "$work/drive/a/big.dat" "$work/drive/b/big.dat" >/dev/null   # both in the page cache

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

vs=() cs=() rs=()
for round in $(seq 0 "$rounds"); do
    t0=$(now)
    out=$(timeout 600 "$bin" --drive "$work/drive" --keys "C")
    t1=$(now)
    timeout 600 cmp "$work/drive/a/big.dat" "$work/drive/b/big.dat"
    t2=$(now)
    if ! grep -q '^Files are identical$' <<<"$out"; then
        echo "compare_bench: Vardolin did not report the files identical" >&2
        echo "$out" >&2
        exit 1
    fi
    [ "$round" -eq 0 ] && continue   # the untimed run
    v=$(((t1 - t0) / 1000000))
    c=$(((t2 - t1) / 1000000))
    vs+=("$v") cs+=("$c")
    rs+=("$(awk -v v="$v" -v c="$c" 'BEGIN { printf "%.3f", (c > 0 ? v / c : 0) }')")
done
awk -v v="$(median "${vs[@]}")" -v c="$(median "${cs[@]}")" -v r="$(median "${rs[@]}")" \
    -v mib="$mib" -v n="$rounds" 'BEGIN {
    printf "compare %d MiB: vardolin %d ms, cmp %d ms, ratio %.2f (aim <= 1.2; medians of %d rounds)\n",
           mib, v, c, r, n
}'
