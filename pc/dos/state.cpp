// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/dos/dos.h"
namespace pc::dos {
void reset() {}
bool set_start_dir(const std::string&, std::string&) { return true; }
void start_from_host_cwd() {}
std::string current_dir() { return "\\"; }
bool redirect_stdin(const std::string&, std::string& e) { e = "scaffold"; return false; }
bool redirect_stdout(const std::string&, bool, std::string& e) { e = "scaffold"; return false; }
}  // namespace pc::dos
