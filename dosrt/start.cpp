// The start-up of the DOS build (a small-model .EXE): the data segment made DS and ES,
// the stack's high half cleared, the zeroed data cleared, the PSP's command tail copied
// into the data segment, the heap set between the data and the stack, the tail split
// into words, the start-up's own words acted on (<NAME, >NAME, >>NAME, =DIGITS), then
// the program, its output flushed and its return code handed to DOS.
//
// A word the start-up cannot take or a redirection that fails ends the run before the
// program starts: one line "vardolin: ..." on standard error, return code 2, as the
// stand-in's start-up does. When one stream is redirected twice, the last word wins.
#include <cstring>

#include "dosrt/dosrt.h"
#include "main/main.h"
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

const char* error_text(int code) {
    switch (code) {
    case 0x02: return "file not found";
    case 0x03: return "path not found";
    case 0x04: return "too many open files";
    case 0x05: return "access denied";
    case 0x0F: return "invalid drive";
    default: return "general failure";
    }
}

[[noreturn]] void refuse(const char* a, const char* b, const char* c, const char* d) {
    const char* parts[] = {"vardolin: ", a, b, c, d, "\r\n"};
    for (const char* part : parts) write_text(2, part);
    leave(2);
}

// The handle opened on name made the standard handle target, the opened one closed.
int take_handle(const regs& opened, std::uint16_t target) {
    if (failed(opened)) return opened.ax;
    const regs dup = dos(0x46, 0, opened.ax, target, 0);
    dos(0x3E, 0, opened.ax, 0, 0);
    return failed(dup) ? dup.ax : 0;
}

int redirect_stdin(const char* name) {
    return take_handle(dos(0x3D, 0x00, 0, 0, reinterpret_cast<std::uintptr_t>(name)), 0);
}

int redirect_stdout(const char* name, bool append) {
    const auto at = reinterpret_cast<std::uintptr_t>(name);
    regs opened = append ? dos(0x3D, 0x01, 0, 0, at) : dos(0x3C, 0, 0, 0, at);
    if (append && failed(opened) && opened.ax == 0x02) opened = dos(0x3C, 0, 0, 0, at);
    if (append && !failed(opened)) dos(0x42, 0x02, opened.ax, 0, 0);  // to the end
    return take_handle(opened, 1);
}

struct startup_words {
    char* stdin_name = nullptr;
    char* stdout_name = nullptr;
    bool stdout_append = false;
    int args = 0;
};

// Splits the command tail in place, each word ended by a NUL, and sorts out the
// start-up's words. A word the start-up cannot take ends the run here.
startup_words split(char* tail, std::size_t len) {
    startup_words w;
    std::size_t i = 0;
    while (i < len) {
        if (tail[i] == ' ' || tail[i] == '\t') {
            ++i;
            continue;
        }
        char* word = tail + i;
        while (i < len && tail[i] != ' ' && tail[i] != '\t') ++i;
        tail[i++] = '\0';
        if (word[0] == '<') {
            if (!word[1]) refuse("redirection \"<\" names no file", "", "", "");
            w.stdin_name = word + 1;
        } else if (word[0] == '>') {
            const bool append = word[1] == '>';
            char* name = word + (append ? 2 : 1);
            if (!*name) refuse("redirection \"", append ? ">>" : ">", "\" names no file", "");
            w.stdout_name = name;
            w.stdout_append = append;
        } else if (word[0] == '=') {
            bool digits = word[1] != '\0';
            for (const char* p = word + 1; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
            if (!digits) refuse("stack size \"", word, "\" is not \"=\" followed by digits", "");
        } else {
            ++w.args;
        }
    }
    return w;
}

}  // namespace
}  // namespace pc::dosrt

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
    const startup_words w = split(tail, len);
    if (w.stdin_name) {
        if (int code = redirect_stdin(w.stdin_name))
            refuse("cannot redirect standard input from ", w.stdin_name, ": ", error_text(code));
    }
    if (w.stdout_name) {
        if (int code = redirect_stdout(w.stdout_name, w.stdout_append))
            refuse("cannot redirect standard output to ", w.stdout_name, ": ", error_text(code));
    }
    take_memory();
    const int code = vardolin::main(w.args + 1);
    pc::crt::flush_stdout();
    leave(code);
}
