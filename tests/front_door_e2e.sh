#!/bin/bash
# What a first run meets before the program starts: words with one dash refused with a
# hint, a host path given where the drive was meant (found or not) named on stderr while
# the program still gets its command line, the version, and compressed images refused with how to
# unpack them. Every refusal is one line on stderr, status 2, nothing on stdout.
# $1 is the build folder.
set -u
bin="$(cd "$1" && pwd)/vardolin"
. "$(dirname "$0")/support/dump.sh"

mkdir -p "$work/tree/sub"
echo one >"$work/tree/dup.txt"
echo two >"$work/tree/sub/dup.txt"

# run ARGS...: in $work, keeps stdout, stderr and the status.
run() {
    (cd "$work" && timeout 20 "$bin" "$@" >"$work/out" 2>"$work/err" </dev/null)
    rc=$?
}

# refused NAME LINE ARGS...: status 2, nothing on stdout, exactly LINE on stderr.
refused() {
    local name=$1 want=$2
    shift 2
    run "$@"
    if [ "$rc" = 2 ] && [ ! -s "$work/out" ] && [ "$(cat "$work/err")" = "vardolin: $want" ]; then
        ok "$name"
    else
        bad "$name (status $rc)"
        cat "$work/out" "$work/err" | sed 's/^/    /'
    fi
}

refused "-h" "unknown option -h (did you mean --help?)" -h
refused "-drive" "unknown option -drive (did you mean --drive?)" -drive tree
refused "-x after options" "unknown option -x (options begin with --; --help lists them)" \
    --drive tree -x
refused "--bogus" "unknown option --bogus (--help lists the options)" --bogus

# A host directory or image where the drive was meant, or a host path that is not
# there: one line on stderr, and the program, given an argument, ends at once as it is
# made to: no screen, status 0.
went="went to the DOS command line, where Vardolin takes no argument;"
hint() {
    local name=$1 word=$2 tail=$3
    shift 3
    run --keys '' "$@"
    if [ "$rc" = 0 ] && [ "$(cat "$work/err")" = "vardolin: $word $went $tail" ] &&
       grep -q '^=ended 0$' "$work/out" && ! grep -q 'Duplicate Files' "$work/out"; then
        ok "$name"
    else
        bad "$name (status $rc)"
        cat "$work/out" "$work/err" | sed 's/^/    /'
    fi
}
use="to use it as the drive: --drive"
hint "a directory on the DOS command line" tree "$use tree" tree
hint "a file on the DOS command line" tree/dup.txt "$use tree/dup.txt" tree/dup.txt extra
hint "after --" tree "$use tree" -- tree
missing() {  # WORD: a host path that names nothing
    hint "missing host path $1" "$1" \
        "it would not do as the drive either (--drive $1: No such file or directory)" "$1"
}
missing '~/typo'
missing "$work/typo"
missing ./typo
missing tree/typo/
# Words that name nothing on the host and are no host path are the DOS command line's
# own business: a name, a switch, a DOS path.
for word in NOSUCH.TXT /S '\DOS\UTIL'; do
    run --keys '' "$word"
    [ "$rc" = 0 ] && [ ! -s "$work/err" ] && ok "DOS word $word: no hint" ||
        bad "DOS word $word: no hint ($(cat "$work/err"))"
done
run --drive tree --keys '{Down}DYQ'
[ "$rc" = 0 ] && [ ! -s "$work/err" ] && [ ! -e "$work/tree/dup.txt" ] &&
    ok "the help's example deletes" || bad "the help's example deletes"
grep -q '"{Down}DY"' <("$bin" --help) && ok "help shows that example" || bad "help shows that example"

run --version
[ "$rc" = 0 ] && [ "$(cat "$work/out")" = "vardolin 1.00" ] && ok "version" || bad "version: $(cat "$work/out")"

# Compressed images: the packer named and how to unpack it, with --partition too.
packed() {  # NAME MAGIC (printf form) UNPACK
    local f="$work/disk.img.$1"
    { printf "$2"; head -c 2000 /dev/zero; } >"$f"
    refused "$1" "$f: compressed with $1, not a disk image: unpack it first ($3) and give the unpacked file" \
        --drive "$f"
    refused "$1, --partition 2" "$f: compressed with $1, not a disk image: unpack it first ($3) and give the unpacked file" \
        --drive "$f" --partition 2
}
packed xz '\xfd7zXZ\x00' "unxz -k"
packed gzip '\x1f\x8b\x08' "gunzip -k"
packed bzip2 'BZh9' "bunzip2 -k"
packed zstd '\x28\xb5\x2f\xfd' "unzstd"
packed zip 'PK\x03\x04' "unzip"
# A real one, as a user would have it.
img="$work/floppy.img"
mkfs.fat -C "$img" 1440 >/dev/null
gzip -k "$img"
refused "a gzipped floppy" "$img.gz: compressed with gzip, not a disk image: unpack it first (gunzip -k) and give the unpacked file" \
    --drive "$img.gz"

exit $fail
