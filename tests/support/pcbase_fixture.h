// Shared helpers of the screen, keyboard and console-stream suites: a power-on machine
// with the headless front end, a front end that counts what it is told, and a reader
// of screen rows.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "pc/video/screen.h"

namespace pcbase_test {

struct counting_front : pc::frontend {
    int touches = 0, changes = 0, beeps = 0, polls = 0, waits = 0;
    void touch() override { ++touches; }
    void screen_changed() override { ++changes; }
    void poll_keys() override { ++polls; }
    void wait_key() override {
        ++waits;
        throw pc::stop_waiting{};
    }
    void beep() override { ++beeps; }
};

class machine : public ::testing::Test {
protected:
    void SetUp() override {
        pc::set_front(nullptr);
        pc::machine_reset();
    }
    void TearDown() override { pc::set_front(nullptr); }
};

// The characters of one row, trailing blanks removed.
inline std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < pc::video::cols; ++c) s += static_cast<char>(pc::video::at(row, c).ch);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Writes text into the cells of a row from column 0, attribute kept.
inline void fill_row(int row, const std::string& text, std::uint8_t attr = 0x07) {
    for (int c = 0; c < static_cast<int>(text.size()) && c < pc::video::cols; ++c)
        pc::video::put(row, c, {static_cast<std::uint8_t>(text[c]), attr});
}

}  // namespace pcbase_test
