// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "pc/keyboard/keyboard.h"
#include "pc/crt/heap.h"
#include "pc/crt/startup.h"
#include "pc/dos/dos.h"
#include "pc/dos/console.h"

namespace pc {
namespace {
struct headless_front : frontend {
    void wait_key() override { throw stop_waiting{}; }
};
headless_front headless;
frontend* current = &headless;
}  // namespace

int run(int, char**, entry_fn) { return 2; }
frontend& front() { return *current; }
void set_front(frontend* f) { current = f ? f : &headless; }
void set_break(std::uint8_t, std::uint8_t, unsigned) {}
void clear_break() {}
std::string break_text() { return {}; }
void before_interrupt(std::uint8_t, std::uint8_t) {}
void machine_reset() {
    video::reset();
    keyboard::reset();
    crt::reset();
    heap::reset();
    dos::reset_console();
    dos::reset();
}
std::string dump(const std::string&) { return {}; }
}  // namespace pc
