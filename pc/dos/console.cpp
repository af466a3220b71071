// The console device and the routing of standard input and output.
//
// Standard input is the redirected file while it has bytes, else the keyboard. For line
// input the end of that file is the end of input; for INT 21h 07h, once the file is used
// up the keys come from the keyboard, so a program that reads keys directly can still
// be answered. A keyboard Ctrl-C ends the run wherever the console device looks for it:
// before every write, and in line input.
#include "pc/dos/console.h"

#include "pc/front.h"
#include "pc/keyboard/keyboard.h"
#include "pc/video/screen.h"

namespace pc::dos {
namespace {

constexpr std::uint8_t ctrl_c = 0x03;

std::function<int()> stdin_reader;
bool reader_done = false;
std::function<void(const char*, std::size_t)> stdout_writer;

[[noreturn]] void ctrl_c_stop() {
    for (char c : {'^', 'C', '\r', '\n'}) video::teletype(static_cast<std::uint8_t>(c));
    throw ctrl_c_end{};
}

// The next byte of the redirected file, or -1 when there is none (or no file).
int reader_byte() {
    if (!stdin_reader || reader_done) return -1;
    const int b = stdin_reader();
    if (b < 0) reader_done = true;
    return b;
}

}  // namespace

std::uint8_t stdin_raw() {
    const int b = reader_byte();
    if (b >= 0) return static_cast<std::uint8_t>(b);
    return keyboard::take();
}

bool stdin_line_byte(std::uint8_t& b) {
    if (stdin_reader) {
        const int v = reader_byte();
        if (v < 0) return false;
        b = static_cast<std::uint8_t>(v);
        return true;
    }
    for (;;) {
        const std::uint8_t k = keyboard::take();
        if (k == ctrl_c) ctrl_c_stop();
        if (k == 0x00) {
            keyboard::take();  // an extended key is no character of a line
            continue;
        }
        b = k;
        return true;
    }
}

bool stdin_is_keyboard() { return !stdin_reader; }

void console_write(const char* bytes, std::size_t n) {
    if (keyboard::ready() && keyboard::peek() == ctrl_c) {
        keyboard::take();
        ctrl_c_stop();
    }
    video::teletype_text(bytes, n);
}

void stdout_write(const char* bytes, std::size_t n) {
    if (stdout_writer)
        stdout_writer(bytes, n);
    else
        console_write(bytes, n);
}

void set_stdin_reader(std::function<int()> reader) {
    stdin_reader = std::move(reader);
    reader_done = false;
}

void set_stdout_writer(std::function<void(const char*, std::size_t)> writer) {
    stdout_writer = std::move(writer);
}

void reset_console() {
    stdin_reader = nullptr;
    reader_done = false;
    stdout_writer = nullptr;
}

}  // namespace pc::dos
