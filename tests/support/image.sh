# Sourced by the shell tests that run vardolin on FAT images: images made with mkfs.fat
# and mtools, looked at with mtools and judged with fsck.fat -n, never by vardolin's own
# code. Source support/dump.sh first (for $work, ok and bad). Times are UTC and mtools
# skips its geometry check, so any image size will do.
export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C

# new_image BITS FILE [MKFS.FAT OPTION...]: a fresh empty image of that FAT type: FAT12
# a 1440 KiB floppy, FAT16 16 MiB and FAT32 40 MiB, both with 512-byte clusters.
new_image() {
    local bits=$1 file=$2 kib
    shift 2
    case $bits in
        12) kib=1440 ;;
        16) kib=16384; set -- -s 1 "$@" ;;
        32) kib=40000; set -- -s 1 "$@" ;;
    esac
    rm -f "$file"
    mkfs.fat -C -F "$bits" "$@" "$file" "$kib" >/dev/null
}

# put IMAGE ::PATH TEXT: a file of the image with that content (printf %b).
put() {
    printf '%b' "$3" >"$work/.put"
    mcopy -o -i "$1" "$work/.put" "$2"
}

# listing IMAGE ::DIR: one line per slot in use, in slot order, hidden ones too: the
# 8.3 name, "<DIR>" or the size, and the long name when there is one.
listing() {
    mdir -a -i "$1" "$2" | awk '
        /^Directory for/ { body = 1; next }
        !body || /^ / || length($0) < 30 { next }
        {
            name = substr($0, 1, 8); sub(/ +$/, "", name)
            ext = substr($0, 10, 3); sub(/ +$/, "", ext)
            rest = substr($0, 13)
            split(rest, f, " ")
            sub(/^ *[^ ]+ +[^ ]+ +[^ ]+ */, "", rest); sub(/ +$/, "", rest)
            printf "%s%s %s%s\n", name, (ext == "" ? "" : "." ext), f[1], (rest == "" ? "" : " " rest)
        }'
}

# attrs IMAGE ::PATH: the attribute letters mattrib shows, blanks dropped ("AHR").
attrs() { mattrib -i "$1" "$2" | sed 's/::.*//; s/ //g'; }

# clean IMAGE: fsck.fat -n finds nothing to mend.
clean() {
    local out
    out=$(fsck.fat -n "$1" 2>&1)
    [ $? = 0 ] && [ "$(grep -cv -e '^fsck.fat ' -e ' files, .* clusters$' -e '^$' <<<"$out")" = 0 ] && return 0
    sed 's/^/    /' <<<"$out"
    return 1
}

# walk IMAGE: the files of the image in the order of a depth-first walk over the slots,
# each directory entered where its entry stands, as DOS paths ("\ZED\DUP.TXT"): the
# scan's order, for images whose directories carry no attribute but the directory bit.
walk() {
    local img=$1 dir=${2:-} line name
    while IFS= read -r line; do
        name=${line%% *}
        case $name in . | ..) continue ;; esac
        if [[ $line == *" <DIR>"* ]]; then
            walk "$img" "$dir\\$name"
        else
            printf '%s\n' "$dir\\$name"
        fi
    done < <(listing "$img" "::${dir//\\//}/")
}

# copies IMAGE NAME: the directories holding NAME in walk order, as the page lists them.
copies() {
    walk "$1" | awk -v n="$2" '{ d = $0; f = d; sub(/.*\\/, "", f); sub(/\\[^\\]*$/, "", d) }
        f == n { print (d == "" ? "\\" : d) }'
}

# page_copies DUMP NAME: the directory lines under NAME's name line in a dump.
page_copies() {
    awk -v n="     $2" '$0 == n { on = 1; next } on && /^        [^ ]/ { sub(/^ +/, ""); sub(/ .*/, ""); print; next } { on = 0 }' <<<"$1"
}

# bytes B...: the bytes given as numbers, raw, on standard output.
bytes() { local b; for b in "$@"; do printf "\\$(printf %03o "$b")"; done; }
# le32 N: the four bytes of N, little-endian.
le32() { bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
# number FILE OFFSET SIZE: the little-endian number of SIZE (1, 2 or 4) bytes there.
number() { od -An -t"u$3" -j "$2" -N "$3" "$1" | tr -d ' '; }

# partition FILE N TYPE FIRST COUNT: MBR entry N (1-4) with that type and first sector
# and sector count; the table's signature too.
partition() {
    local file=$1 n=$2 type=$3 first=$4 count=$5
    { bytes 0 0 0 0 "$type" 0 0 0; le32 "$first"; le32 "$count"; } |
        dd of="$file" bs=1 seek=$((446 + 16 * (n - 1))) conv=notrunc status=none
    bytes 0x55 0xAA | dd of="$file" bs=1 seek=510 conv=notrunc status=none
}

# next_free FILE CLUSTER: a FAT32 image's FSInfo hint, where mtools allocates next.
next_free() {
    local fsinfo bps
    fsinfo=$(number "$1" 48 2)
    bps=$(number "$1" 11 2)
    le32 "$2" | dd of="$1" bs=1 seek=$((fsinfo * bps + 492)) conv=notrunc status=none
}

# same_bytes NAME FILE SUM: FILE's sha256 is still SUM.
same_bytes() {
    if [ "$(sha256sum <"$2")" = "$3" ]; then ok "$1: the image is byte for byte as it was"; else bad "$1: the image changed"; fi
}
