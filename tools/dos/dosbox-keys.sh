#!/usr/bin/env bash
# Runs the DOS build under DOSBox, headless, with a key script (the stand-in's --keys
# syntax) on a drive, and prints the screen as the stand-in's headless dump prints it.
# DRIVE is a host folder (mounted as C:), a floppy image (up to 2.88 MB, FAT12) or an
# MBR disk image of 16 heads and 63 sectors a track (its first partition, FAT16); an
# image is changed in place, as the program changes it. Each run has its own temporary
# folder and HOME, so runs may go in parallel; each is cut off after TIMEOUT seconds
# (default 120), which ends with status 124. START, when set, is the DOS directory the
# program is started in (the root unless given). DOSBOX_XMS=false takes XMS away;
# DOSBOX_LEAVE=BYTES runs LEAVE.COM first, so that DOS has only that much memory free
# for the run; DOSBOX_PROGRAM runs another program under RUNKEYS instead (z:\mem.com
# shows the memory it would get); DOSBOX_MEM=FILE writes into FILE what DOSBox's MEM
# shows before the run and after it, one line each: free conventional and free
# extended KB ("before 632 15168", "after 632 15168"); DOSBOX_MEMSIZE=MB is all the
# memory of the machine (16 unless given: 15 MB of XMS).
#
# Usage: tools/dos/dosbox-keys.sh BUILD DRIVE SCRIPT [ARGUMENTS...]
#   BUILD is the CMake build folder (build/ of make dos): dos/VARDOLIN.EXE,
#   dos/RUNKEYS.COM, dos/LEAVE.COM, keybytes and dosdump come from it, built when one
#   is missing.
set -euo pipefail
build=$(realpath "$1") drive=$(realpath "$2") script=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# What is missing of these is built first (make dos builds only the first three); one
# run builds at a time, so parallel runs do not build over each other.
for f in dos/VARDOLIN.EXE dos/RUNKEYS.COM dos/LEAVE.COM keybytes dosdump; do
    [ -f "$build/$f" ] && continue
    if [ ! -f "$build/CMakeCache.txt" ]; then
        echo "dosbox-keys: $build is no build folder (make dos makes build/)" >&2
        exit 1
    fi
    if ! flock "$build/CMakeCache.txt" cmake --build "$build" --target dos dos_package keybytes dosdump \
        >"$tmp/build.log" 2>&1; then
        echo "dosbox-keys: building dos, keybytes and dosdump in $build failed:" >&2
        sed 's/^/dosbox-keys: /' "$tmp/build.log" >&2
        exit 1
    fi
    break
done
mkdir "$tmp/d"
cp "$build/dos/VARDOLIN.EXE" "$build/dos/RUNKEYS.COM" "$tmp/d/"
[ -z "${DOSBOX_LEAVE:-}" ] || cp "$build/dos/LEAVE.COM" "$tmp/d/"
"$build/keybytes" "$script" >"$tmp/d/KEYS.IN"
# The arguments reach the program through a file, so the shell takes none of <, >, |.
tail_file=
if [ $# -gt 0 ]; then
    printf '%s\r\n' "$*" >"$tmp/d/TAIL.IN"
    tail_file='d:\tail.in'
fi

if [ -d "$drive" ]; then
    mount_c="mount c \"$drive\""
else
    size=$(stat -c %s "$drive")
    if [ "$size" -le 2949120 ]; then
        mount_c="imgmount c \"$drive\" -t floppy -fs fat"
    else
        mount_c="imgmount c \"$drive\" -t hdd -fs fat -size 512,63,16,$((size / 512 / 63 / 16))"
    fi
fi
cat >"$tmp/dosbox.conf" <<EOT
[sdl]
usescancodes=false
[dosbox]
memsize=${DOSBOX_MEMSIZE:-16}
[dos]
xms=${DOSBOX_XMS:-true}
[cpu]
cycles=${DOSBOX_CYCLES:-max}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount d "$tmp/d"
$mount_c
c:
cd ${START:-\\}
${DOSBOX_LEAVE:+d:\\leave.com $DOSBOX_LEAVE}
${DOSBOX_MEM:+z:\\mem.com > d:\\before.txt}
d:\\runkeys.com d:\\keys.in d:\\dump.bin ${DOSBOX_PROGRAM:-d:\\vardolin.exe} $tail_file
${DOSBOX_MEM:+z:\\mem.com > d:\\after.txt}
exit
EOT
status=0
HOME=$tmp SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout "${TIMEOUT:-120}" dosbox -conf "$tmp/dosbox.conf" -exit >"$tmp/log" 2>&1 || status=$?
if [ "$status" != 0 ] || [ ! -f "$tmp/d/DUMP.BIN" ]; then
    echo "dosbox-keys: DOSBox ended with status $status and no screen file" >&2
    sed 's/^/dosbox-keys: /' "$tmp/log" >&2
    exit $((status ? status : 1))
fi
if [ -n "${DOSBOX_MEM:-}" ]; then
    for when in before after; do
        tr -d '\r' <"$tmp/d/${when^^}.TXT" | awk -v w="$when" '
            / free conventional memory/ { low = $1 }
            / free extended memory/ { xms = $1 }
            END { print w, low + 0, xms + 0 }'
    done >"$DOSBOX_MEM"
fi
"$build/dosdump" "$tmp/d/DUMP.BIN"
