// The texts of DOS's error codes, for one-line messages such as the start-up's refusals.
// One source for both machines: the stand-in and the DOS runtime compile errors.cpp.
#pragma once

namespace pc::dos {

// "path not found" for 03h and so on; "general failure" for a code without a text.
const char* error_text(int code);

}  // namespace pc::dos
