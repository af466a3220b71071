// Internal to the C runtime: resets of each stream's state, called by crt::reset().
#pragma once

namespace pc::crt {
void reset_output();  // the standard output buffer emptied, nothing written
void reset_input();   // no unread rest of line, not at end of file
}  // namespace pc::crt
