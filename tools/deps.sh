#!/usr/bin/env bash
# The Debian packages that the build, the tests, the demo and the benchmarks need, and a
# check that they are installed. The check asks dpkg only, so it costs next to nothing
# when everything is there. When something is missing: as root, apt-get installs it;
# otherwise one line names the missing packages and how to install them, and the script
# fails. With --check it never installs, only reports.
#
# Extra lists add to the packages of the build: "fuzz" (make fuzz) adds clang and its
# libFuzzer runtime, which nothing else needs, so make test never asks for them.
#
# Usage: tools/deps.sh [--check] [fuzz]
set -euo pipefail

packages=(
    g++ make cmake        # the compiler and the build
    libgtest-dev          # the unit tests
    libncurses-dev        # the terminal front end (wide-character ncurses)
    liburing-dev          # the drive's news of host changes (pc/drive/tree/news_ring.cpp)
    tmux                  # the terminal tests run the program in a tmux pane
    dosfstools mtools     # FAT images for the drive tests
    tzdata                # the zone files local time is checked against
    clang lld nasm        # the DOS build (16-bit clang, ld.lld) and its test runner
    lib32stdc++-12-dev libc6-dev-i386   # the C++ headers the DOS build compiles against
    dosbox                # the DOS build's tests run it under DOSBox
    qemu-system-x86 bochs bochs-sdl   # the unreal-mode boot image: qemu with KVM, else bochs
)
fuzz_packages=(
    clang libclang-rt-14-dev   # the fuzz targets: clang -fsanitize=fuzzer,address,undefined
)

usage() { echo "usage: $0 [--check] [fuzz]" >&2; exit 2; }
install=1
for arg in "$@"; do
    case "$arg" in
        --check) install=0 ;;
        fuzz) packages+=("${fuzz_packages[@]}") ;;
        *) usage ;;
    esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "deps: not a Debian system, nothing checked; needed: ${packages[*]}" >&2
    exit 0
fi

declare -A installed=()
while read -r status name; do
    [[ $status == ii ]] && installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
    [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$install" = 0 ] || [ "$(id -u)" != 0 ]; then
    echo "deps: missing packages: ${missing[*]}; install them with: sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
