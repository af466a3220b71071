// The start-up of the DOS build (a small-model .EXE): the data segment made DS and ES,
// the stack's high half cleared, the zeroed data cleared, the PSP's command tail copied
// into the data segment, the heap set between the data and the stack, the tail split
// into words and the start-up's own words acted on (<NAME, >NAME, >>NAME, =DIGITS: the
// shared pc/crt/command.cpp, over DOS's own open, create and duplicate calls here), then
// the program, its output flushed and its return code handed to DOS.
//
// A word the start-up cannot take or a redirection that fails ends the run before the
// program starts: one line "vardolin: ..." on standard error, return code 2, as the
// stand-in's start-up does.
#include <cstring>

#include "dosrt/dosrt.h"
#include "main/main.h"
#include "pc/crt/command.h"
#include "pc/crt/format.h"

extern "C" char __bss_end[];
// The PSP's bytes from 80h: the tail's length, then the tail and its CR.
extern "C" char dos_psp_tail[128];
char dos_psp_tail[128];
extern "C" [[noreturn]] void dos_start(std::uint16_t stack_top);

// DOS enters with CS on the code, SS on the data segment and SP at its top, DS and ES on
// the PSP. The code is 32-bit code with size prefixes, so ESP's high half must be zero;
// every address the program uses is an offset in the data segment, so DS and ES are it.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw %ss, %dx
    movw %dx, %es
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $0x80, %si
    movw $dos_psp_tail, %di
    movw $128, %cx
    rep movsb
    movw %dx, %ds
    movzwl %sp, %eax
    pushl %eax
    calll dos_start
    .text
)");

namespace pc::dosrt {

void write_text(int handle, const char* text) {
    dos(0x40, 0, static_cast<std::uint16_t>(handle), static_cast<std::uint16_t>(std::strlen(text)),
        reinterpret_cast<std::uintptr_t>(text));
}

namespace {

[[noreturn]] void leave(int code) {
    give_back(true);
    dos(0x4C, static_cast<std::uint8_t>(code), 0, 0, 0);
    for (;;) {
    }
}

// The handle opened on name made the standard handle target, the opened one closed.
int take_handle(const regs& opened, std::uint16_t target) {
    if (failed(opened)) return opened.ax;
    const regs dup = dos(0x46, 0, opened.ax, target, 0);
    dos(0x3E, 0, opened.ax, 0, 0);
    return failed(dup) ? dup.ax : 0;
}

[[noreturn]] void refuse(const char* message) {
    const char* parts[] = {"vardolin: ", message, "\r\n"};
    for (const char* part : parts) write_text(2, part);
    leave(2);
}

}  // namespace
}  // namespace pc::dosrt

namespace pc::crt {

int startup::open_stdin(const char* name) {
    using namespace dosrt;
    return take_handle(dos(0x3D, 0x00, 0, 0, reinterpret_cast<std::uintptr_t>(name)), 0);
}

int startup::open_stdout(const char* name, bool append) {
    using namespace dosrt;
    const auto at = reinterpret_cast<std::uintptr_t>(name);
    regs opened = append ? dos(0x3D, 0x01, 0, 0, at) : dos(0x3C, 0, 0, 0, at);
    if (append && failed(opened) && opened.ax == 0x02) opened = dos(0x3C, 0, 0, 0, at);
    if (append && !failed(opened)) dos(0x42, 0x02, opened.ax, 0, 0);  // to the end
    return take_handle(opened, 1);
}

}  // namespace pc::crt

extern "C" void dos_start(std::uint16_t stack_top) {
    using namespace pc::dosrt;
    if (!heap_start(reinterpret_cast<std::uintptr_t>(__bss_end), stack_top)) {
        write_text(2, "vardolin: not enough memory to start\r\n");
        leave(2);
    }
    // The tail: its length, the text, a CR after it. One byte more is kept for the NUL
    // that ends its last word.
    static char tail[128];
    std::size_t len = static_cast<unsigned char>(dos_psp_tail[0]);
    if (len > 126) len = 126;
    std::memcpy(tail, dos_psp_tail + 1, len);
    pc::crt::command_words w;
    static char message[200];
    if (!pc::crt::split_command(tail, len, w, message, sizeof message) ||
        !pc::crt::open_redirections(w, message, sizeof message))
        refuse(message);
    take_memory();
    const int code = vardolin::main(w.args + 1);
    pc::crt::flush_stdout();
    leave(code);
}
