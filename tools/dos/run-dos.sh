#!/usr/bin/env bash
# Starts VARDOLIN.EXE in DOSBox on a FAT image as drive C:, the program's folder as D:.
# Without a display it says how to run it headless with a key script, and how by hand.
#
# Usage: tools/dos/run-dos.sh VARDOLIN.EXE IMAGE
set -euo pipefail
com=$(realpath "$1") image=$(realpath "$2")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    cat <<EOT
run-dos: no display. Headless, with a key script, the screen printed at its end:
    tools/dos/dosbox-keys.sh $(dirname "$(dirname "$com")") $image 'A'
By hand, in DOSBox on a display:
    mount d $(dirname "$com")
    imgmount c $image -t floppy -fs fat
    c:
    d:\\vardolin
EOT
    exit 0
fi
conf=$(mktemp --suffix=.conf)
trap 'rm -f "$conf"' EXIT
cat >"$conf" <<EOT
[cpu]
cycles=max
[autoexec]
mount d "$(dirname "$com")"
imgmount c "$image" -t floppy -fs fat
c:
d:\\vardolin
exit
EOT
dosbox -conf "$conf" -exit
