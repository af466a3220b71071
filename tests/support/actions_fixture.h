// Test support for the file actions: a fixture tree in a fresh temporary folder mounted
// as the drive, the stand-in at power-on, groups built by hand, and the screen as text.
//
// Times are set in UTC (TZ is set to UTC for the whole test process), so a DOS time in
// a test is the host time that the fixture writes.
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>
#include "actions/actions.h"

namespace actions_test {

class drive_fixture {
public:
    drive_fixture();                 // a fresh tree, mounted, the machine at power-on
    ~drive_fixture();                // removes the tree (immutable flags undone first)

    const std::string& root() const { return root_; }
    std::string host(const std::string& rel) const { return root_ + "/" + rel; }

    void dir(const std::string& rel);
    void file(const std::string& rel, const std::string& content);
    void sparse(const std::string& rel, std::uint64_t size);
    void mtime(const std::string& rel, int y, int mo, int d, int h, int mi, int s);
    void dosattrib(const std::string& rel, const char* value);   // "0x22"
    void read_only(const std::string& rel);                       // no write bit at all
    bool immutable(const std::string& rel, bool on);               // false if refused

    bool exists(const std::string& rel) const;
    std::string content(const std::string& rel) const;
    unsigned mode(const std::string& rel) const;                  // permission bits
    std::string dosattrib_of(const std::string& rel) const;       // "" when absent

    // A group as the browser holds it: the name and directory path strings of 64 bytes.
    vardolin::dup_group* group(const char* name, std::initializer_list<const char*> dirs);
    // Links groups in this order through prev and next.
    static void link(std::initializer_list<vardolin::dup_group*> groups);

private:
    std::string root_;
    std::vector<std::string> immutable_;
    std::deque<std::vector<char>> storage_;
};

// The screen: one row as text with trailing blanks removed, or a part of one.
std::string row(int r);
std::string row_from(int r, int col);
int cursor_row();
int cursor_col();

// A browser over the given groups with the first page drawn and the cursor on row.
void open_browser(vardolin::browser& b, vardolin::dup_group* first, std::int16_t row = 2);

// The DOS handle that the next open would get: 5 when every file opened so far is closed.
int next_handle(drive_fixture& fx, const std::string& dos_path);

}  // namespace actions_test
