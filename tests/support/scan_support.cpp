// Helpers for the tests of the service layer, the scan and the run sequence.
#include "tests/support/scan_support.h"

#include <sys/xattr.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "pc/crt/heap.h"
#include "pc/dos/dos.h"
#include "pc/drive/drive.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "scan/scan.h"

namespace fs = std::filesystem;

namespace scan_test {

host_tree::host_tree() {
    std::string templ = (fs::temp_directory_path() / "vardolin-scan-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = templ;
}

host_tree::~host_tree() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

void host_tree::dir(const std::string& rel) const { fs::create_directories(at(rel)); }

void host_tree::file(const std::string& rel, const std::string& text) const {
    fs::path p = at(rel);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

bool host_tree::dos_attr(const std::string& rel, const std::string& value) const {
    return setxattr(at(rel).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

void boot(const std::string& root, const std::string& start) {
    std::string error;
    if (!pc::drive::mount(root, error)) throw std::runtime_error("mount: " + error);
    if (!pc::dos::set_start_dir(start, error)) throw std::runtime_error("start: " + error);
    pc::machine_reset();
}

std::string row(int r) {
    std::string s;
    for (int c = 0; c < pc::video::cols; ++c) s += static_cast<char>(pc::video::at(r, c).ch);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

bool screen_blank() {
    for (int r = 0; r < pc::video::rows; ++r)
        for (int c = 0; c < pc::video::cols; ++c)
            if (pc::video::at(r, c).ch != ' ' || pc::video::at(r, c).attr != 0x07) return false;
    return true;
}

void fill_screen() {
    for (int r = 0; r < pc::video::rows; ++r)
        for (int c = 0; c < pc::video::cols; ++c)
            pc::video::put(r, c, {static_cast<std::uint8_t>('A' + r), 0x70});
}

std::vector<std::pair<std::string, std::string>> catalogue() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const vardolin::file_node* n = vardolin::file_list->next; n != nullptr; n = n->next)
        out.emplace_back(n->name, n->dir);
    return out;
}

void scan_drive() {
    using namespace vardolin;
    file_list = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
    root_path = static_cast<char*>(pc::zalloc(path_size));
    if (file_list == nullptr || root_path == nullptr) throw std::runtime_error("no memory");
    std::strcpy(root_path, "\\");
    scan_stopped = false;
    dos_fn(0x3B, addr("\\"));
    scan_dirs(root_path);
}

}  // namespace scan_test
