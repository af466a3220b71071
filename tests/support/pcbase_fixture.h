// Shared helpers of the screen, keyboard and console-stream suites: a power-on machine
// with the headless front end and a front end that counts what it is told. The screen's
// rows are read through tests/support/screen.h.
#pragma once
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/video/screen.h"
#include "tests/support/screen.h"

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

}  // namespace pcbase_test
