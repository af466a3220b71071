// vardolin with its writes to an image drive counted, for the fault tests: with
// VARDOLIN_CUT_AFTER=N in the environment the process is killed (SIGKILL, as kill -9 or
// a power cut would end it) just after the N-th write of the run, each write being one
// step of a change and on the disk when it returns. Without it, this is vardolin.
// vardolin itself has no such hook.
//   entry_cut [vardolin's options and words]
#include <csignal>
#include <cstdlib>

#include "main/main.h"
#include "pc/drive/image.h"
#include "pc/drive/image_test_seams.h"
#include "pc/machine.h"

namespace {

long cut_after = 0;
long written = 0;

void count_write(int) {
    if (++written == cut_after) std::raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* n = std::getenv("VARDOLIN_CUT_AFTER")) {
        cut_after = std::atol(n);
        pc::drive::image::volume().after_write_step = count_write;
    }
    return pc::run(argc, argv, vardolin::main);
}
