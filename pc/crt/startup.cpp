// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/crt/startup.h"
namespace pc::crt {
std::string command_line(const std::vector<std::string>&) { return {}; }
bool parse_command_line(const std::string&, startup_words&, std::string&) { return true; }
bool apply_redirections(const startup_words&, std::string&) { return true; }
void reset() {}
void flush_stdout() {}
}  // namespace pc::crt
