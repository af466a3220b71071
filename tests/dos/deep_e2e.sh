#!/bin/bash
# The DOS build's stack against the deepest tree DOS allows: 31 levels of \A, the
# longest current directory of 62 characters, a DUP.TXT on every level, so the walk
# recurses as far as it ever can with a printf at the bottom. Under DOSBox the pages of
# that group equal the stand-in's, and the deepest copy's Attribute too. $1 is the
# build folder.
. "$(dirname "$0")/setup.sh" "$1"

img="$work/deep.img"
new_image 12 "$img"
dir=
for k in $(seq 1 31); do
    dir="$dir/A"
    mmd -i "$img" "::$dir"
    put "$img" "::$dir/DUP.TXT" "level $k\r\n"
done

for keys in '' '{PgDn}' '{PgDn}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}' '{PgDn}A'; do
    cp "$img" "$work/s.img"
    cp "$img" "$work/d.img"
    want=$(timeout 20 "$bin" --drive "$work/s.img" --keys "$keys" 2>&1)
    got=$(bash "$runner" "$build" "$work/d.img" "$keys" 2>&1)
    same_screen "31 levels, keys '$keys'" "$want" "$got"
done
exit $fail
