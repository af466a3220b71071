#!/bin/bash
# The runtime's unreal-mode entry and fault handlers on a processor that enforces
# segment limits, with no DOS: the boot image (tests/dos/boot/) under qemu with KVM
# where /dev/kvm can be opened, else under bochs, reporting through COM1. qemu's
# emulator without KVM does not enforce the limits in real mode, so it proves nothing
# and is not used. Neither at hand: skipped (status 77) with the reason.
# UNREAL_EMULATOR=bochs takes bochs even where KVM serves. $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"
img="$build/dos/UNREAL.IMG"
com1="$work/com1.txt"

run_qemu() {
    # The image writes 0 (passed) or 1 (failed) to the debug-exit port: status 1 or 3.
    # It boots as a hard disk: the BIOS's floppy reads time out on a loaded host and
    # the machine never starts. snapshot=on keeps every write off the image.
    timeout 120 qemu-system-i386 -enable-kvm -cpu host -m 32 -display none -monitor none \
        -no-reboot -drive "file=$img,format=raw,if=ide,snapshot=on" -boot c \
        -serial "file:$com1" -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
        -audiodev none,id=snd -device sb16,audiodev=snd >"$work/qemu.log" 2>&1
}

run_bochs() {
    # Without a configuration file bochs starts in its menu, and in its debugger: "6"
    # begins the simulation, "c" continues it. The image halts after its last line.
    local pid k
    mkfifo "$work/keys"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 90 bochs -q -n 'megs: 32' \
        "floppya: 1_44=$img, status=inserted" 'boot: floppy' \
        "com1: enabled=1, mode=file, dev=$com1" 'display_library: sdl2' \
        "log: $work/bochs.log" 'speaker: enabled=0' \
        'sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy' \
        'sb16: enabled=1, midimode=0, wavemode=0, dmatimer=600000' \
        <"$work/keys" >"$work/bochs.out" 2>&1 &
    pid=$!
    exec 4>"$work/keys"
    sleep 2
    echo 6 >&4
    sleep 2
    echo c >&4
    for ((k = 0; k < 80; k++)); do
        grep -q '^=' "$com1" 2>/dev/null && break
        sleep 1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exec 4>&-
    return 0
}

bochs_sdl=/usr/lib/x86_64-linux-gnu/bochs/plugins/libbx_sdl2_gui.so
if [ "${UNREAL_EMULATOR:-}" != bochs ] && [ -r /dev/kvm ] && [ -w /dev/kvm ] && command -v qemu-system-i386 >/dev/null &&
    (exec 3<>/dev/kvm) 2>/dev/null; then
    machine="qemu with KVM"
    run_qemu
elif command -v bochs >/dev/null && [ -e "$bochs_sdl" ]; then
    machine="bochs"
    run_bochs
else
    echo "skipped: neither qemu with a usable /dev/kvm nor bochs with its SDL display here"
    exit 77
fi

if [ ! -s "$com1" ]; then
    bad "$machine: the boot image wrote nothing to COM1"
    sed 's/^/    /' "$work"/*.log 2>/dev/null | tail -20
    exit 1
fi
echo "on $machine:"
while IFS= read -r line; do
    line=${line%$'\r'}
    case "$line" in
        ok\ *) ok "${line#ok }" ;;
        bad\ *) bad "${line#bad }" ;;
        skip\ *) echo "skipped: ${line#skip }" ;;
        =skipped) echo "skipped: the processor does not enforce segment limits"; exit 77 ;;
        =passed | =failed) last=$line ;;
        *) echo "    $line" ;;
    esac
done <"$com1"
[ "${last:-}" == "=passed" ] || bad "the boot image did not report its end as passed (${last:-no end line})"
exit $fail
