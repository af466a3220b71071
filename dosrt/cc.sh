#!/usr/bin/env bash
# One C++ source to a 16-bit object for the DOS build, without the coprocessor.
#
# clang will not parse the C++ headers' long double once x87 is switched off, so the
# source is compiled to LLVM IR with it on, and every function is then marked soft
# float without x87 before code is made: a double operation becomes a call, never an
# x87 instruction.
#
# Usage: dosrt/cc.sh SOURCE OBJECT
set -euo pipefail
src=$1 obj=$2
flags=(-std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
       -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector
       -Os -Wall -Wextra -Werror -I "$(cd "$(dirname "$0")/.." && pwd)")
mkdir -p "$(dirname "$obj")"
clang++ "${flags[@]}" -MMD -MF "$obj.d" -MT "$obj" -S -emit-llvm -o "$obj.ll" "$src"
sed -E -e 's/"target-features"="([^"]*)"/"target-features"="\1,-x87" "use-soft-float"="true"/' \
       -e 's/"target-features"=",/"target-features"="/' "$obj.ll" > "$obj.soft.ll"
clang -m16 -march=i386 -mno-80387 -fno-pic -Os -c -x ir -o "$obj" "$obj.soft.ll"
rm -f "$obj.ll" "$obj.soft.ll"
