// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/crt/stdio.h"
namespace pc {
namespace crt { int vprint(const char*, const fmt_arg*, std::size_t) { return 0; } }
word_result scan_word(char* buf, std::size_t) { buf[0] = 0; return word_result::end; }
}  // namespace pc
