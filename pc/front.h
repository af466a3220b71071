// The front end the screen and keyboard are shown through, and the ways a run ends
// early. The lower floors (screen, keyboard, console device, interrupts) reach the
// front end only through this face.
//
// Invariant: exactly one front end is current at any time; it is the headless one
// unless another was set.
#pragma once

namespace pc {

// Thrown from deep inside a service to end the run; caught by run() (and tests).
struct ctrl_c_end {};      // the console device saw Ctrl-C; DOS return code 0, host 130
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
    virtual void tick() {}                  // long work between key waits: on one interrupt
                                            // in tick_stride (breakpoints.h)
};
frontend& front();
void set_front(frontend* f);  // nullptr: the headless front end

}  // namespace pc
