// One headless run of the whole machine in this process: pc::run with the program's
// entry and the given stand-in words, its standard output caught.
//
// Invariant: the process's own standard output is the same before and after; each run
// starts from power-on (pc::run mounts the drive and resets every part of the machine,
// and the program's run sequence sets its own globals before it uses them), and the
// machine is reset again when it ends, so no block of its heap outlives the run. A run
// that leaves a descriptor into the private folder open, beyond the drive's own, aborts.
#pragma once
#include <string>
#include <vector>

namespace fuzz {

struct headless_result {
    int status = 0;
    std::string dump;       // what the run printed: the screen rows and the = lines
    std::string last_line;  // "=ended 0", "=waiting", "=break ...", or "" when none
};

headless_result run_machine(const std::vector<std::string>& words);

}  // namespace fuzz
