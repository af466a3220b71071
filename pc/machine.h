// The stand-in PC as a whole: reset, the headless dump and the host entry.
//
// There is one machine per process, as there is one PC: every part keeps its state in
// its own module and machine_reset() brings them all back to power-on. This face takes
// in the front end and the breakpoints, so whatever drives the whole machine (the host
// entry, tests, benchmarks) needs only this one include.
#pragma once
#include <string>

#include "pc/breakpoints.h"
#include "pc/front.h"

namespace pc {

// The program's entry: the DOS main with the start-up's argument count.
using entry_fn = int (*)(int argc);

// Host main: stand-in options, start-up, front end, program. Returns the exit status.
int run(int argc, char** argv, entry_fn entry);

// Power-on state for every part (screen, keyboard, streams, heap, DOS, breakpoints);
// the drive stays mounted. Tests call it between cases.
void machine_reset();

// The headless dump: 25 rows as UTF-8 with trailing blanks removed, then
// "=cursor R,C", "=cwd PATH" and last_line ("=ended 0", "=waiting", "=break 21:3B:2").
std::string dump(const std::string& last_line);

}  // namespace pc
