#!/usr/bin/env bash
# The program's face, checked on its sources: a file of main/, sys/, scan/, browse/ or
# actions/ includes only the program's own headers, pc/crt/stdio.h and pc/crt/heap.h
# (and, in sys/ alone, pc/regs.h), and from the standard library only headers that
# reach no files, directories, terminals, processes, threads or host heap. Every other
# include is printed as FILE:LINE: the line, and why.
#
# And the rules of the stand-in's rooms, so that no include inside pc/drive runs back up:
# only the thread kit (pc/drive/threads) and the tree's reader line (pc/drive/tree/ahead.*,
# ahead_*) include the headers of threads, atomics and locks; the kit includes nothing of
# pc/ but its own headers; the rest of the tree reaches the reader line through its face
# (ahead.h) alone, and takes of pc/drive above it only the drive's face (drive.h,
# types.h, calls.inc); the drive's own files reach the tree through tree.h alone; the
# rest of pc/ includes nothing of the tree or the kit; and pc/fat includes nothing of
# pc/drive but its types (pc/drive/types.h).
#
# First the check is run on a small fixture tree whose faults are known, so a check
# that misses one fails too; then on the sources beside this script.
#
# Usage: include_rule.sh BUILD_DIR (not used: the sources are found from the script)
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
folders=(main sys scan browse actions)

# Plain computation only: no <cstdio>, <cstdlib>, <fstream>, <iostream>, <filesystem>,
# <thread>, <chrono>, and nothing that allocates from the host (<string>, <vector>,
# <memory>): the program's memory is the stand-in's heap.
allowed_std="algorithm array bit cassert cctype climits cmath compare cstddef cstdint
cstring initializer_list iterator limits new numeric optional span string_view
type_traits utility"

# What both checks share: every #include line of a file, its header and kind ("std" for
# <...>, "quoted" for "...", "other" for anything else) handed to judge(kind, header),
# which each check defines; a non-empty answer is printed as FILE:LINE: the line: why.
# The list given as -v list= becomes set[].
read -r -d '' includes_awk <<'AWK'
BEGIN { n = split(list, words, /[ \t\n]+/); for (i = 1; i <= n; i++) set[words[i]] = 1 }
/^[ \t]*#[ \t]*include/ {
    s = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", s)
    if (s ~ /^<[^>]+>/) {
        why = judge("std", substr(s, 2, index(s, ">") - 2))
    } else if (s ~ /^"[^"]+"/) {
        h = substr(s, 2)
        why = judge("quoted", substr(h, 1, index(h, "\"") - 1))
    } else {
        why = judge("other", "")
    }
    if (why != "") {
        line = $0
        sub(/^[ \t]+/, "", line)
        printf "%s:%d: %s: %s\n", rel, FNR, line, why
        bad = 1
    }
}
END { exit bad }
AWK

# scan_includes JUDGE LIST ROOT DIR...: runs the scanner with JUDGE's judge() and LIST
# over the C++ sources below the DIRs. Returns 1 when it printed any.
scan_includes() {
    local judge=$1 list=$2 root=$3 status=0 f rel
    shift 3
    while IFS= read -r -d '' f; do
        rel=${f#"$root"/}
        awk -v rel="$rel" -v dir="${rel%%/*}" -v list="$list" "$judge
$includes_awk" "$f" || status=1
    done < <(find "$@" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' \
                 -o -name '*.hpp' -o -name '*.inc' \) -print0 | sort -z)
    return $status
}

# check ROOT: prints every include of ROOT's program folders that breaks the rule.
# Returns 1 when it printed any.
check() {
    local root=$1
    local -a dirs=()
    for d in "${folders[@]}"; do [ -d "$root/$d" ] && dirs+=("$root/$d"); done
    [ ${#dirs[@]} -gt 0 ] || return 0
    scan_includes '
        function judge(kind, h) {
            if (kind == "std") return (h in set) ? "" : "a host or library header outside the allowed set"
            if (kind == "other") return "not a plain include"
            if (h ~ /\.\./) return "a path that climbs out of its folder"
            if (h ~ /^(main|sys|scan|browse|actions)\//) return ""
            if (h == "pc/crt/stdio.h" || h == "pc/crt/heap.h") return ""
            if (h == "pc/regs.h") return dir == "sys" ? "" : "the register set is for sys/ alone"
            if (h ~ /^pc\//) return "a part of pc/ behind its face"
            return "a header outside the program"
        }' "$allowed_std" "$root" "${dirs[@]}"
}

# Headers of threads, atomics and locks.
concurrency_std="thread atomic mutex shared_mutex condition_variable future semaphore latch
barrier stop_token pthread.h"

# check_pc ROOT: prints every include of ROOT's pc/ that breaks the rooms' rules.
# Returns 1 when it printed any.
check_pc() {
    local root=$1
    [ -d "$root/pc" ] || return 0
    scan_includes '
        function judge(kind, h,   kit, reader) {
            kit = rel ~ /^pc\/drive\/threads\//
            reader = rel ~ /^pc\/drive\/tree\/ahead[._]/
            if (kind == "std" && (h in set) && !kit && !reader)
                return "threads, atomics and locks are for the thread kit and the reader line alone"
            if (kind != "quoted") return ""
            if (rel ~ /^pc\/fat\// && h ~ /^pc\/drive\// && h != "pc/drive/types.h")
                return "pc/fat takes nothing of pc/drive but types.h"
            if (kit && h ~ /^pc\// && h !~ /^pc\/drive\/threads\//)
                return "the thread kit includes nothing of pc/ but its own headers"
            if (!reader && h ~ /^pc\/drive\/tree\/ahead[._]/ && h != "pc/drive/tree/ahead.h")
                return "the reader line is reached through ahead.h alone"
            if (rel ~ /^pc\/drive\/tree\// && h ~ /^pc\/drive\/[^\/]+$/ && h !~ /^pc\/drive\/(drive\.h|types\.h|calls\.inc)$/)
                return "the tree takes of pc/drive above it only the face: drive.h, types.h, calls.inc"
            if (rel ~ /^pc\/drive\/[^\/]+$/ && h ~ /^pc\/drive\/tree\// && h != "pc/drive/tree/tree.h")
                return "the drive reaches the tree through tree.h alone"
            if (rel !~ /^pc\/drive\// && h ~ /^pc\/drive\/(tree|threads)\//)
                return "the tree and the thread kit are reached through the drive'"'"'s face"
            return ""
        }' "$concurrency_std" "$root" "$root/pc"
}

# on_fixture CHECK ROOT WANT WHAT: CHECK on a fixture must print exactly WANT and fail.
on_fixture() {
    local got status
    got=$("$1" "$2")
    status=$?
    if [ "$got" != "$3" ] || [ $status -ne 1 ]; then
        echo "FAIL: $4 misjudges its fixture (status $status)"
        diff <(echo "$3") <(echo "$got") | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $4 finds every fault of its fixture and nothing else"
    fi
}

# on_sources CHECK WHAT: CHECK on the sources beside this script must print nothing.
on_sources() {
    local got
    if got=$("$1" "$src"); then
        echo "ok: $2"
    else
        echo "FAIL: includes that break the rule: $2"
        echo "$got" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fixture: each file holds allowed includes around at most one fault.
mkdir -p "$work/t"/{main,sys,scan,browse,actions/deep,tests,pc}
printf '#include <cstring>\n#include "scan/scan.h"\n#include "pc/crt/stdio.h"\n' \
    >"$work/t/main/fine.cpp"
printf '// #include <fstream> only in a comment\n#include "pc/crt/heap.h"\n' \
    >"$work/t/main/comment.cpp"
printf '#include <algorithm>\n#include "pc/regs.h"\n#include <unistd.h>\n' \
    >"$work/t/sys/host.cpp"
printf '#include "sys/sys.h"\n  #  include <fstream>\n' >"$work/t/scan/stream.h"
printf '#include <cstdint>\n\n#include "pc/regs.h"\n' >"$work/t/actions/regs.cpp"
printf '#include "pc/dos/dos.h"\n' >"$work/t/actions/deep/dos.cpp"
printf '#include "browse/../pc/drive/drive.h"\n#include <sys/stat.h>\n' \
    >"$work/t/browse/climb.cpp"
printf '#include <stdio.h>\n#include <string>\n#include HEADER\n#include "tests/x.h"\n' \
    >"$work/t/main/many.cpp"
printf '#include <fstream>\n' >"$work/t/tests/ignored.cpp"
printf '#include <fstream>\n' >"$work/t/pc/ignored.cpp"
printf '#include <fstream>\n' >"$work/t/main/notes.txt"

want="actions/deep/dos.cpp:1: #include \"pc/dos/dos.h\": a part of pc/ behind its face
actions/regs.cpp:3: #include \"pc/regs.h\": the register set is for sys/ alone
browse/climb.cpp:1: #include \"browse/../pc/drive/drive.h\": a path that climbs out of its folder
browse/climb.cpp:2: #include <sys/stat.h>: a host or library header outside the allowed set
main/many.cpp:1: #include <stdio.h>: a host or library header outside the allowed set
main/many.cpp:2: #include <string>: a host or library header outside the allowed set
main/many.cpp:3: #include HEADER: not a plain include
main/many.cpp:4: #include \"tests/x.h\": a header outside the program
scan/stream.h:2: #  include <fstream>: a host or library header outside the allowed set
sys/host.cpp:3: #include <unistd.h>: a host or library header outside the allowed set"

on_fixture check "$work/t" "$want" "the program's check"

# The rooms' fixture, the same way.
mkdir -p "$work/p/pc"/{drive/tree,drive/threads,fat,dos}
printf '#include <thread>\n#include <mutex>\n#include "pc/drive/threads/pool.h"\n#include "pc/drive/tree/dirs.h"\n' \
    >"$work/p/pc/drive/threads/pool.cpp"
printf '#include <atomic>\n#include "pc/name83.h"\n' >"$work/p/pc/drive/threads/zone.cpp"
printf '#include <condition_variable>\n#include "pc/drive/tree/ahead_node.h"\n#include "pc/drive/threads/fork.h"\n' \
    >"$work/p/pc/drive/tree/ahead.cpp"
printf '#include <atomic>\n#include "pc/drive/tree/dirs.h"\n' >"$work/p/pc/drive/tree/ahead_node.h"
printf '#include <vector>\n#include <atomic>\n#include "pc/drive/tree/ahead.h"\n#include "pc/drive/tree/ahead_node.h"\n' \
    >"$work/p/pc/drive/tree/list.cpp"
printf '#include "pc/drive/drive.h"\n#include "pc/drive/types.h"\n#include "pc/drive/image.h"\n#include "pc/drive/threads/pool.h"\n' \
    >"$work/p/pc/drive/tree/mount.cpp"
printf '// #include <mutex> only in a comment\n#include <string>\n#include "pc/drive/tree/tree.h"\n#include "pc/drive/tree/dirs.h"\n' \
    >"$work/p/pc/drive/face.cpp"
printf '#include <mutex>\n' >"$work/p/pc/codepage.cpp"
printf '  #  include <condition_variable>\n#include <pthread.h>\n#include "pc/drive/drive.h"\n#include "pc/drive/threads/zone.h"\n' \
    >"$work/p/pc/dos/state.cpp"
printf '#include "pc/drive/types.h"\n#include "pc/drive/drive.h"\n#include <thread>\n' \
    >"$work/p/pc/fat/fat.h"
printf '#include "pc/fat/internal.h"\n#include "pc/drive/tree/host.h"\n' >"$work/p/pc/fat/dirs.cpp"
printf '#include <thread>\n' >"$work/p/pc/drive/notes.txt"

want="pc/codepage.cpp:1: #include <mutex>: threads, atomics and locks are for the thread kit and the reader line alone
pc/dos/state.cpp:1: #  include <condition_variable>: threads, atomics and locks are for the thread kit and the reader line alone
pc/dos/state.cpp:2: #include <pthread.h>: threads, atomics and locks are for the thread kit and the reader line alone
pc/dos/state.cpp:4: #include \"pc/drive/threads/zone.h\": the tree and the thread kit are reached through the drive's face
pc/drive/face.cpp:4: #include \"pc/drive/tree/dirs.h\": the drive reaches the tree through tree.h alone
pc/drive/threads/pool.cpp:4: #include \"pc/drive/tree/dirs.h\": the thread kit includes nothing of pc/ but its own headers
pc/drive/threads/zone.cpp:2: #include \"pc/name83.h\": the thread kit includes nothing of pc/ but its own headers
pc/drive/tree/list.cpp:2: #include <atomic>: threads, atomics and locks are for the thread kit and the reader line alone
pc/drive/tree/list.cpp:4: #include \"pc/drive/tree/ahead_node.h\": the reader line is reached through ahead.h alone
pc/drive/tree/mount.cpp:3: #include \"pc/drive/image.h\": the tree takes of pc/drive above it only the face: drive.h, types.h, calls.inc
pc/fat/dirs.cpp:2: #include \"pc/drive/tree/host.h\": pc/fat takes nothing of pc/drive but types.h
pc/fat/fat.h:2: #include \"pc/drive/drive.h\": pc/fat takes nothing of pc/drive but types.h
pc/fat/fat.h:3: #include <thread>: threads, atomics and locks are for the thread kit and the reader line alone"

on_fixture check_pc "$work/p" "$want" "the rooms' check"

on_sources check_pc "threads only in the kit and the reader line, no include of pc/drive back up, pc/fat only on the drive's types"
on_sources check "the program includes only its own face"

[ $failures -eq 0 ]
