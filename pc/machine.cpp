// The machine: reset, the headless dump and the host entry that wires options, drive,
// start-up, front end and program together.
//
// Invariants: a failing option, drive, start directory, key script or redirection ends
// the run with status 2 before the program starts; a dump, usage or version text that
// cannot be written in full ends it with status 2 too; a Ctrl-C end is status 130;
// whatever the end of a terminal run, the terminal is given back and the headless front
// end is current again.
#include "pc/machine.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/codepage.h"
#include "pc/crt/heap.h"
#include "pc/crt/startup.h"
#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/drive/drive.h"
#include "pc/keyboard/keyboard.h"
#include "pc/options.h"
#include "pc/term/terminal.h"
#include "pc/video/screen.h"

namespace pc {
namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "vardolin: %s\n", message.c_str());
    return 2;
}

// Text for the host's standard output, flushed at once: false when any of it could not
// be written, with errno saying why.
bool write_stdout(const std::string& text) {
    std::clearerr(stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int write_failed(const char* what) {
    return fail(std::string("cannot write ") + what + " to standard output: " +
                std::strerror(errno));
}

// DOS hands the parent the low byte of the return code.
int dos_code(int code) { return code & 0xFF; }

// DOS ends a run at a Ctrl-C with return code 0; the host shell gets what SIGINT would
// leave, so a script can tell the two ends apart.
constexpr int ctrl_c_status = 128 + SIGINT;

int run_headless(entry_fn entry, int argc) {
    set_front(nullptr);
    std::string last;
    int status = 0;
    try {
        int code = dos_code(entry(argc));
        crt::flush_stdout();
        last = "=ended " + std::to_string(code);
        status = code;
    } catch (const ctrl_c_end&) {
        last = "=ended 0";
        status = ctrl_c_status;
    } catch (const stop_waiting&) {
        last = "=waiting";
    } catch (const stop_break&) {
        last = "=break " + break_text();
    }
    if (!write_stdout(dump(last))) return write_failed("the screen dump");
    return status;
}

int run_terminal(entry_fn entry, int argc) {
    term::terminal t;
    set_front(&t);
    int status = 0;
    try {
        status = dos_code(entry(argc));
        crt::flush_stdout();
    } catch (const ctrl_c_end&) {
        status = ctrl_c_status;
    } catch (const term::unavailable& e) {
        t.close();
        set_front(nullptr);
        return fail(e.message);
    } catch (...) {
        t.close();
        set_front(nullptr);
        throw;
    }
    t.close();
    set_front(nullptr);
    return status;
}

std::string host_cwd() {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

}  // namespace

void machine_reset() {
    video::reset();
    keyboard::reset();
    crt::reset();
    heap::reset();
    dos::reset_console();
    dos::reset();
    clear_break();
}

std::string dump(const std::string& last_line) {
    std::string out;
    for (int r = 0; r < video::rows; ++r) {
        std::string line;
        for (int c = 0; c < video::cols; ++c)
            codepage::append_utf8(line, codepage::glyph(video::at(r, c).ch));
        // UTF-8 never holds 20h inside a longer sequence, so this only takes blanks.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    out += "=cursor " + std::to_string(video::cursor_row()) + "," +
           std::to_string(video::cursor_col()) + "\n";
    out += "=cwd " + dos::current_dir() + "\n";
    out += last_line + "\n";
    return out;
}

int run(int argc, char** argv, entry_fn entry) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    options::settings s;
    std::string error;
    if (!options::parse(words, s, error)) return fail(error);
    // Before anything reads a key script or a host name.
    if (!codepage::select(s.codepage, error))
        return fail("--codepage " + std::to_string(s.codepage) + ": " + error);
    if (s.help) {
        return write_stdout(options::usage()) ? 0 : write_failed("the usage");
    }
    if (s.version) {
        return write_stdout(options::version_text()) ? 0 : write_failed("the version");
    }

    // Only a word to the user: the program still gets its command line as typed.
    if (const std::string hint = options::misplaced_drive(s); !hint.empty())
        std::fprintf(stderr, "vardolin: %s\n", hint.c_str());

    std::string dir = s.drive ? *s.drive : host_cwd();
    if (dir.empty()) return fail(std::string("cannot find the current directory: ") +
                                 std::strerror(errno));
    if (!drive::mount(dir, error, s.partition)) return fail(error);
    drive::lend_heap_a_thread();
    machine_reset();
    if (s.start) {
        if (!dos::set_start_dir(*s.start, error)) return fail(error);
    } else {
        dos::start_from_host_cwd();
    }
    if (s.memory) heap::set_ceiling(*s.memory);
    std::vector<std::uint8_t> keys;
    if (!options::load_keys(s, keys, error)) return fail(error);
    keyboard::push_bytes(keys);
    for (const auto& b : s.breaks) set_break(b.intno, b.ah, b.n);

    crt::startup_words startup;
    if (!crt::parse_command_line(crt::join_words(s.dos_words), startup, error))
        return fail(error);
    if (!crt::apply_redirections(startup, error)) return fail(error);

    int dos_argc = crt::argument_count(startup);
    const int status = s.headless() ? run_headless(entry, dos_argc) : run_terminal(entry, dos_argc);
    // However the run ended, a redirected file is closed as DOS closes it at the end.
    const bool closed = dos::close_redirections(error);
    if (!closed) std::fprintf(stderr, "vardolin: %s\n", error.c_str());
    // After the terminal is given back, so that the user reads it: on an image, a change
    // refused because the image was replaced; on a host tree, the directories that could
    // not be read and so were left out.
    if (const std::string note = drive::after_run_note(); !note.empty())
        std::fprintf(stderr, "vardolin: %s\n", note.c_str());
    return closed ? status : 2;
}

}  // namespace pc
