// The stand-in PC as a whole: the front end the screen and keyboard are shown through,
// the ways a run ends early, breakpoints, reset, and the host entry.
//
// There is one machine per process, as there is one PC: every part keeps its state in
// its own module and machine_reset() brings them all back to power-on.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The program's entry: the DOS main with the start-up's argument count.
using entry_fn = int (*)(int argc);

// Host main: stand-in options, start-up, front end, program. Returns the exit status.
int run(int argc, char** argv, entry_fn entry);

// Thrown from deep inside a service to end the run; caught by run() (and tests).
struct ctrl_c_end {};      // the console device saw Ctrl-C; DOS return code 0
struct stop_waiting {};    // headless: the program asked for a key the script does not hold
struct stop_break {};      // headless: a breakpoint was reached, before the call's effect

// What shows the screen and supplies keys. The headless one draws nothing, and its
// wait_key throws stop_waiting.
struct frontend {
    virtual ~frontend() = default;
    virtual void touch() {}                 // the program first used the screen or keyboard
    virtual void screen_changed() {}        // cells or cursor changed; may redraw, rate-limited
    virtual void poll_keys() {}             // move keys typed so far into the queue, never block
    virtual void wait_key() = 0;            // block until the queue holds a key (or throw)
    virtual void beep() {}
};
frontend& front();
void set_front(frontend* f);  // nullptr: the headless front end

// Breakpoints: stop just before the n-th call (from 1) of interrupt intno with AH ah.
void set_break(std::uint8_t intno, std::uint8_t ah, unsigned n);
void clear_break();
std::string break_text();  // "21:3B:2" for the break that stopped the run
// Called by int21/int10 on entry, before anything else; throws stop_break at the break.
void before_interrupt(std::uint8_t intno, std::uint8_t ah);

// Power-on state for every part (screen, keyboard, streams, heap, DOS); the drive
// stays mounted. Tests call it between cases.
void machine_reset();

// The headless dump: 25 rows as UTF-8 with trailing blanks removed, then
// "=cursor R,C", "=cwd PATH" and last_line ("=ended 0", "=waiting", "=break 21:3B:2").
std::string dump(const std::string& last_line);

}  // namespace pc
