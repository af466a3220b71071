// Helpers for the tests of the service layer, the scan and the run sequence: the whole
// screen blank or filled, the catalogue as pairs, and the walk as the run sequence
// starts it. Trees and the machine booted on them are tests/support/temp_tree.h.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/support/screen.h"
#include "tests/support/temp_tree.h"

namespace scan_test {

// Whether every cell of the screen is a blank in attribute 07h.
bool screen_blank();
// Fills every cell with a letter of its row ('A' + row) in attribute 70h.
void fill_screen();

// The catalogue behind the sentinel as (name, directory) pairs.
std::vector<std::pair<std::string, std::string>> catalogue();

// Makes the sentinel and the root path as the run sequence does, changes to the root
// and walks the drive.
void scan_drive();

}  // namespace scan_test
