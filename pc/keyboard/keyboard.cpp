// The key queue and the key-script parser.
//
// Invariant: the queue holds bytes exactly as DOS hands them out, so an extended key is
// always two bytes in a row, 00h then its scan code. Every use of the keyboard calls
// front().touch() first; ready() never blocks, take() waits through the front end
// (the headless one throws stop_waiting, which passes through unchanged).
#include "pc/keyboard/keyboard.h"

#include <deque>

#include "pc/front.h"

namespace pc::keyboard {
namespace {

std::deque<std::uint8_t> queue;

}  // namespace

void reset() { queue.clear(); }

void push(std::uint8_t byte) { queue.push_back(byte); }

void push_extended(std::uint8_t scan_code) {
    queue.push_back(0x00);
    queue.push_back(scan_code);
}

void push_bytes(const std::vector<std::uint8_t>& bytes) {
    queue.insert(queue.end(), bytes.begin(), bytes.end());
}

bool ready() {
    front().touch();
    if (queue.empty()) front().poll_keys();
    return !queue.empty();
}

std::uint8_t peek() { return queue.empty() ? 0 : queue.front(); }

std::uint8_t take() {
    front().touch();
    while (queue.empty()) front().wait_key();
    const std::uint8_t b = queue.front();
    queue.pop_front();
    return b;
}

void flush() { queue.clear(); }

std::size_t pending() { return queue.size(); }

}  // namespace pc::keyboard
