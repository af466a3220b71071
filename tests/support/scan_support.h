// Helpers for the tests of the service layer, the scan and the run sequence: host
// fixture trees in a temporary folder, a stand-in PC booted on them, and screen reads.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace scan_test {

// A fresh temporary folder, removed (permissions restored first) when it goes.
struct host_tree {
    std::string root;
    host_tree();
    ~host_tree();
    host_tree(const host_tree&) = delete;
    host_tree& operator=(const host_tree&) = delete;

    std::string at(const std::string& rel) const { return root + "/" + rel; }
    void dir(const std::string& rel) const;                          // with its parents
    void file(const std::string& rel, const std::string& text = "") const;
    // user.DOSATTRIB as text ("0x12"); false when the file system refuses it.
    bool dos_attr(const std::string& rel, const std::string& value) const;
};

// Mounts root as the drive, makes start the start directory, powers the machine on.
void boot(const std::string& root, const std::string& start = "\\");

// One screen row as its code page 437 bytes, trailing blanks removed.
std::string row(int r);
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
