// The current front end and the headless one that stands in when none is set.
//
// Invariant: current is never null.
#include "pc/front.h"

namespace pc {
namespace {

struct headless_front : frontend {
    void wait_key() override { throw stop_waiting{}; }
};
headless_front headless;
frontend* current = &headless;

}  // namespace

frontend& front() { return *current; }
void set_front(frontend* f) { current = f ? f : &headless; }

}  // namespace pc
