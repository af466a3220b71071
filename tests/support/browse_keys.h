// Test helper: the browser's moving commands and View called by their key codes, as the
// command loop would call them on a page with a group.
#pragma once
#include <gtest/gtest.h>
#include "browse/browse.h"

namespace browse_test {

inline void press(vardolin::browser& b, char key) {
    switch (key) {
        case '-': vardolin::cmd_up(b); break;
        case '+': vardolin::cmd_down(b); break;
        case 'U': vardolin::cmd_page_up(b); break;
        case 'P': vardolin::cmd_page_down(b); break;
        case 'V': vardolin::cmd_view(b); break;
        default: FAIL() << "no command " << key;
    }
}

}  // namespace browse_test
