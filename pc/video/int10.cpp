// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/regs.h"
#include "pc/video/screen.h"
namespace pc { void int10(regs& r) { video::bios(r); } }
