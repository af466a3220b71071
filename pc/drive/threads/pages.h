// Memory made resident ahead of its use on a thread kept for it, so that the thread that
// will write it (the walk, cutting heap blocks) neither faults on each page nor zeroes
// it. Asking never waits: the range is left in a one-word slot for the thread, merged
// with the one still waiting there when it continues it, else put in its place (the
// pages of a range dropped so simply fault in when first written). Making resident
// changes no byte, so the thread may race with writes to the same pages.
//
// No thread on one CPU, where it would only take turns with the caller, nor in a forked
// child.
#pragma once
#include <cstddef>

namespace pc::drive::detail {

// Asks for the pages over [from, from + bytes) (a few thousand at most) to be made
// writable and resident soon, starting the thread at the first call. False, with nothing asked, when there is
// no thread to do it: the caller should make them resident itself.
bool populate_soon(void* from, std::size_t bytes);

// Drops the range still waiting and waits until none is being made resident: for
// memory about to be freed. At once when nothing was asked.
void populate_settle();

}  // namespace pc::drive::detail
