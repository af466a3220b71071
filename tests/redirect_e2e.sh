#!/bin/bash
# The start-up's redirections end to end, on a host tree and on FAT images: DOS device
# names (NUL, CON, PRN, with an extension or a path) open the device and create no
# entry; >NAME and >>NAME on a FAT12 and a FAT32 image write the run's output into the
# file as on a host tree, the image left clean for fsck.fat -n. $1 is the build folder.
set -u
bin="$1/vardolin"
here=$(dirname "$0")
. "$here/support/dump.sh"
. "$here/support/image.sh"

# run DRIVE KEYS WORDS...: the dump of one headless run, standard error with it.
run() {
    local drive=$1 keys=$2
    shift 2
    timeout 20 "$bin" --drive "$drive" --keys "$keys" -- "$@" 2>&1
}

# The same small tree on the host and on images: two copies of DUP.TXT and 30
# directories, so the run's output spans clusters of 512 bytes.
tree="$work/tree"
mkdir -p "$tree/SUB"
printf 'same\r\n' >"$tree/SUB/DUP.TXT"
printf 'same\r\n' >"$tree/DUP.TXT"
for k in $(seq -w 1 30); do mkdir "$tree/D$k"; done
# In the tree's order, so that the image's slot order walks it alike.
fill() {
    local img=$1 k
    for k in $(seq -w 1 30); do mmd -i "$img" "::D$k"; done
    put "$img" ::DUP.TXT 'same\r\n'
    mmd -i "$img" ::SUB
    put "$img" ::SUB/DUP.TXT 'same\r\n'
}
img12="$work/fat12.img" img32="$work/fat32.img"
new_image 12 "$img12"
fill "$img12"
new_image 32 "$img32"
fill "$img32"

# entries DRIVE: every name on the drive, for "nothing was created".
entries() {
    if [ -d "$1" ]; then (cd "$1" && find . | sort); else mdir -/ -a -b -i "$1" :: | sort; fi
}

plain_tree=$(run "$tree" q)
plain_img=$(run "$img12" q)
for drive in "$tree" "$img12"; do
    kind=$([ -d "$drive" ] && echo "host tree" || echo "FAT12 image")
    plain=$([ -d "$drive" ] && echo "$plain_tree" || echo "$plain_img")
    before=$(entries "$drive")
    sum=$( [ -f "$drive" ] && sha256sum <"$drive")
    for words in '>NUL' '>>nul.txt' '>\SUB\NUL' '>PRN' '>\D01\..\LPT1.LST'; do
        got=$(run "$drive" q "$words")
        if [ "$(tail -1 <<<"$got")" = "=ended 0" ] && ! grep -q 'Vardolin Version' <<<"$got"; then
            ok "$kind: $words takes the output and shows none of it"
        else
            bad "$kind: $words"
            sed 's/^/    /' <<<"$got"
        fi
    done
    for words in '>CON' '>>\SUB\CON.TXT' '<NUL' '<\SUB\NUL.DAT' '<CON'; do
        got=$(run "$drive" q "$words")
        if [ "$got" = "$plain" ]; then ok "$kind: $words runs as with no redirection"; else
            bad "$kind: $words differs from a run with no redirection"
            diff <(printf '%s\n' "$plain") <(printf '%s\n' "$got") | sed 's/^/    /'
        fi
    done
    # Standard input at its end at once: the name Rename asks for never comes, and the
    # page is back, where without it the question would wait for the name.
    got=$(run "$drive" '{Down}{Down}R' '<NUL')
    if ! grep -q 'Enter new filename' <<<"$got" && [ "$(tail -1 <<<"$got")" = "=waiting" ] &&
        grep -q 'Enter new filename' <<<"$(run "$drive" '{Down}{Down}R')"; then
        ok "$kind: <NUL gives the word input its end"
    else
        bad "$kind: <NUL and Rename"
        sed 's/^/    /' <<<"$got"
    fi
    got=$(timeout 20 "$bin" --drive "$drive" --keys q -- '>\NONE\NUL' 2>&1 >/dev/null)
    status=$?
    if [ $status = 2 ] && [ "$got" = 'vardolin: cannot redirect standard output to \NONE\NUL: path not found' ]; then
        ok "$kind: a device in a directory that is missing is refused"
    else
        bad "$kind: >\\NONE\\NUL gave status $status: $got"
    fi
    if [ "$(entries "$drive")" = "$before" ]; then ok "$kind: no entry was created"; else
        bad "$kind: entries changed"
        diff <(printf '%s\n' "$before") <(entries "$drive") | sed 's/^/    /'
    fi
    [ -f "$drive" ] && same_bytes "$kind: the image" "$drive" "$sum"
done

# >OUT.TXT and >>OUT.TXT: the image's file holds what the host tree's does, the run's
# output, and fsck.fat finds nothing to mend.
for words in '>OUT.TXT' '>>OUT.TXT' '>>OUT.TXT' '>OUT.TXT' '>>\SUB\LOG.TXT'; do
    name=${words#>}
    name=${name#>}
    host=$(tr '\\' / <<<"${name#\\}")
    run "$tree" q "$words" >/dev/null
    want=$(od -An -c "$tree/$host")
    grep -q 'V   a   r   d   o   l   i   n' <<<"$want" || bad "$words on the host tree: no output in $host"
    for img in "$img12" "$img32"; do
        bits=$([ "$img" = "$img12" ] && echo 12 || echo 32)
        got=$(run "$img" q "$words")
        [ "$(tail -1 <<<"$got")" = "=ended 0" ] || bad "FAT$bits: $words: the run did not end"
        if [ "$(mtype -i "$img" "::$host" | od -An -c)" = "$want" ]; then
            ok "FAT$bits: $words holds the run's output"
        else
            bad "FAT$bits: $words differs from the host tree's file"
            diff <(printf '%s\n' "$want") <(mtype -i "$img" "::$host" | od -An -c) | sed 's/^/    /' | head -20
        fi
        expect_clean=$(clean "$img") && ok "FAT$bits: $words: fsck.fat finds the image clean" ||
            { bad "FAT$bits: $words: fsck.fat"; echo "$expect_clean"; }
    done
done
exit $fail
