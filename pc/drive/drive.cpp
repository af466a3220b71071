// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/drive/drive.h"
namespace pc::drive {
// Reports failure through both the result and the message, in step with mounted(), which stays
// false whatever is passed to mount().
bool mount(const std::string&, std::string& e) { e = "scaffold"; return false; }
bool mounted() { return false; }
bool is_dir(const path&) { return false; }
// The entry vector is left as the caller passed it, neither cleared nor filled, so the result code
// has to be checked before it is read; lookup, the opens and get_attr leave their outputs alone
// too.
int list(const path&, std::vector<entry>&) { return err::path_not_found; }
int lookup(const path&, const std::string&, entry&) { return err::path_not_found; }
int open_read(const path&, const std::string&, int&) { return err::path_not_found; }
int open_write(const path&, const std::string&, bool, int&) { return err::path_not_found; }
int remove(const path&, const std::string&) { return err::path_not_found; }
int rename(const path&, const std::string&, const path&, const std::string&) { return err::path_not_found; }
int get_attr(const path&, const std::string&, std::uint8_t&) { return err::path_not_found; }
int set_attr(const path&, const std::string&, std::uint8_t) { return err::path_not_found; }
bool host_cwd_on_drive(path&) { return false; }
}  // namespace pc::drive
