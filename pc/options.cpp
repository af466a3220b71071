// Parsing of the stand-in options, and loading of key scripts from words and files.
//
// Every fault is one line naming the option and the word at fault, so the runner can
// print it with its prefix and stop before anything starts. A key file is a regular
// file or standard input ("-") of at most 1 MiB; nothing else is waited on or read whole.
#include "pc/options.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "pc/keyboard/keyboard.h"

namespace pc::options {
namespace {

// Turns host words into a settings object, and the key sources recorded there into bytes. parse
// walks the words, finds each option in defs, settles where its value comes from and passes the
// pair to apply, which checks the value and stores it. load_keys runs afterwards on the filled
// settings: it reads a file source through read_file and read_bounded, then has the keyboard code
// parse each script. Failures travel up as a false return with the message in the caller's error
// string. No mutable state is kept between calls, so results depend only on the arguments, the
// host's files and standard input.
bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal digits only, no sign, no overflow.
bool parse_count(const std::string& s, unsigned long long limit, unsigned long long& out) {
    // Refuses the empty string too, so the loop below meets only digits and d is 0 to 9. Leading
    // zeros pass.
    if (!all_digits(s)) return false;
    unsigned long long v = 0;
    for (char c : s) {
        unsigned d = static_cast<unsigned>(c - '0');
        // Tests v * 10 + d against limit without computing it, so nothing can overflow. With limit
        // 65535 and "65536", v is 6553 at the last digit and (65535 - 6) / 10 is 6552, so it is
        // refused; for "65535" the quotient is 6553 and it passes. Checking d > limit first keeps
        // the unsigned subtraction from wrapping when the limit is a single digit, as with 4 for
        // the partition.
        if (d > limit || v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    // Written only on success; after a refusal the caller's value is as it was.
    out = v;
    return true;
}

// The digit's value, 0 to 15, or -1 for any other character; parse_break tests for the negative
// before it combines two digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

enum class kind { flag, value };
struct option_def {
    const char* name;
    kind k;
};
// The names parse accepts, and whether each takes a value. An entry here also needs its branch in
// apply: a name matching no branch there falls through to the final return true and would be
// accepted without effect.
constexpr option_def defs[] = {
    {"drive", kind::value}, {"start", kind::value},     {"memory", kind::value},
    {"keys", kind::value},  {"keys-file", kind::value}, {"break", kind::value},
    {"help", kind::flag},   {"version", kind::flag},    {"codepage", kind::value},
    {"partition", kind::value},
};

// Stores one option already known to defs. A field is set only once its value has passed.
// Repeating an option replaces the earlier value, except that keys, keys-file and break add to
// their lists, keys and keys-file sharing one list so that their order on the command line is
// kept.
bool apply(const std::string& name, const std::string& value, settings& out,
           std::string& error) {
    if (name == "drive") {
        if (value.empty()) { error = "--drive needs a host directory or a FAT image"; return false; }
        out.drive = value;
    } else if (name == "partition") {
        unsigned long long v = 0;
        if (!parse_count(value, 4, v) || v == 0) {
            error = "--partition needs a partition number from 1 to 4, not \"" + value + "\"";
            return false;
        }
        out.partition = static_cast<int>(v);
    } else if (name == "start") {
        if (value.empty()) { error = "--start needs a DOS path such as \\DOS\\UTIL"; return false; }
        out.start = value;
    } else if (name == "memory") {
        unsigned long long v = 0;
        // The limit is what size_t holds, so the cast below loses nothing. Zero is accepted.
        if (!parse_count(value, std::numeric_limits<std::size_t>::max(), v)) {
            error = "--memory needs a number of bytes in decimal, not \"" + value + "\"";
            return false;
        }
        out.memory = static_cast<std::size_t>(v);
    } else if (name == "codepage") {
        unsigned long long v = 0;
        // Only the range is checked here, not whether such a code page exists.
        if (!parse_count(value, 65535, v)) {
            error = "--codepage needs a code page number such as 850, not \"" + value + "\"";
            return false;
        }
        out.codepage = static_cast<int>(v);
    } else if (name == "keys") {
        // An empty script is stored as well, and one entry in keys is enough to make the run
        // headless.
        out.keys.push_back({false, value});
    } else if (name == "keys-file") {
        if (value.empty()) { error = "--keys-file needs a file name"; return false; }
        out.keys.push_back({true, value});
    } else if (name == "break") {
        breakpoint b;
        if (!parse_break(value, b)) {
            error = "--break needs INT:AH:N (INT 21 or 10, AH two hex digits, N from 1), not \"" +
                    value + "\"";
            return false;
        }
        out.breaks.push_back(b);
    } else if (name == "help") {
        out.help = true;
    } else if (name == "version") {
        out.version = true;
    }
    return true;
}

// Options are spelled with two dashes; a word with one is a mistyped option far more
// often than a DOS argument, which the program refuses silently anyway.
std::string single_dash_hint(const std::string& w) {
    // Drops the dash and any "=value" for the comparison, but the hint is built from the whole
    // word: "-drive=x" suggests "--drive=x", the second dash being the one w still carries.
    std::string name = w.substr(1);
    if (auto eq = name.find('='); eq != std::string::npos) name.resize(eq);
    for (const auto& d : defs)
        if (name == d.name) return " (did you mean -" + w + "?)";
    if (name == "h") return " (did you mean --help?)";
    if (name == "v" || name == "V") return " (did you mean --version?)";
    return " (options begin with --; --help lists them)";
}

constexpr std::size_t key_file_limit = std::size_t{1} << 20;

// Reads fd to its end, but never more than one byte past the limit, so a source that
// never ends (/dev/zero, a pipe kept open) is found too large instead of filling memory.
bool read_bounded(int fd, std::string& out, int& why) {
    char buf[4096];
    // Leaves the loop once out holds limit + 1 bytes, still returning true; the caller tells "too
    // large" from "complete" by the size. out must come in empty, since its size is the count.
    while (out.size() <= key_file_limit) {
        // Never 0 inside the loop, so a read of 0 bytes can only mean the end. With exactly 1 MiB
        // read, want is 1: that last byte decides whether the source is too large.
        const std::size_t want = std::min(sizeof buf, key_file_limit + 1 - out.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Waits without a time limit and ignores the result, as the next read reports whatever
            // happened. Without the wait the loop would spin on an empty descriptor.
            pollfd p{fd, POLLIN, 0};  // standard input may have been left non-blocking
            ::poll(&p, 1, -1);
        } else if (errno != EINTR) {
            // EINTR reaches neither branch's body and simply reads again; any other error is saved
            // at once, before a later call can change errno.
            why = errno;
            return false;
        }
    }
    return true;
}

// A regular file, or standard input for "-", of at most key_file_limit bytes. The file
// is opened non-blocking and judged by fstat before any read, so a FIFO or a device is
// refused at once rather than waited on.
bool read_file(const std::string& name, std::string& out, std::string& error) {
    const std::string what = "--keys-file " + name + ": ";
    const std::string too_big = what + "larger than 1 MiB, too big for a key script";
    int fd = STDIN_FILENO;
    if (name != "-") {
        fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = what + std::strerror(errno);
            return false;
        }
        struct stat st {};
        std::string refused;
        // The message is composed before close, which may set errno itself.
        if (::fstat(fd, &st) != 0) refused = what + std::strerror(errno);
        else if (!S_ISREG(st.st_mode)) refused = what + "not a regular file (- reads standard input)";
        else if (static_cast<unsigned long long>(st.st_size) > key_file_limit) refused = too_big;
        if (!refused.empty()) {
            ::close(fd);
            error = refused;
            return false;
        }
    }
    int why = 0;
    const bool ok = read_bounded(fd, out, why);
    // Standard input belongs to the process and stays open.
    if (fd != STDIN_FILENO) ::close(fd);
    if (!ok) {
        error = what + std::strerror(why);
        return false;
    }
    if (out.size() > key_file_limit) {  // it grew after fstat, or standard input ran on
        error = too_big;
        return false;
    }
    return true;
}

}  // namespace

// Splits at the first two colons: "21:3B:2" gives INT 21h, AH 3 * 16 + 11 = 3Bh, and N = 2. A
// third colon lands in the last piece and fails as a non-digit. On false, out may already be
// partly filled, so use it only after true.
bool parse_break(const std::string& text, breakpoint& out) {
    auto c1 = text.find(':');
    if (c1 == std::string::npos) return false;
    auto c2 = text.find(':', c1 + 1);
    if (c2 == std::string::npos) return false;
    std::string intno = text.substr(0, c1), ah = text.substr(c1 + 1, c2 - c1 - 1),
                n = text.substr(c2 + 1);
    // Compared as text, because "21" is hexadecimal here while N is decimal.
    if (intno == "21") out.intno = 0x21;
    else if (intno == "10") out.intno = 0x10;
    else return false;
    if (ah.size() != 2 || hex_digit(ah[0]) < 0 || hex_digit(ah[1]) < 0) return false;
    out.ah = static_cast<std::uint8_t>(hex_digit(ah[0]) * 16 + hex_digit(ah[1]));
    unsigned long long v = 0;
    if (!parse_count(n, std::numeric_limits<unsigned>::max(), v) || v == 0) return false;
    out.n = static_cast<unsigned>(v);
    return true;
}

bool parse(const std::vector<std::string>& words, settings& out, std::string& error) {
    out = settings{};
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Steps past the "--" itself, so that it is not among the DOS words.
        if (w == "--") { ++i; break; }
        // An empty word ends the options too, and is kept as the first DOS word.
        if (w.empty() || w[0] != '-') break;
        if (w.rfind("--", 0) != 0) {
            error = "unknown option " + w + single_dash_hint(w);
            return false;
        }
        std::string name = w.substr(2), value;
        bool inline_value = false;
        // Splits at the first "=" only: "--keys=a=b" has the value "a=b". "--drive=" has an empty
        // value, which counts as given and is left for apply to judge.
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inline_value = true;
        }
        const option_def* def = nullptr;
        for (const auto& d : defs)
            if (name == d.name) def = &d;
        if (!def) {
            error = "unknown option --" + name + " (--help lists the options)";
            return false;
        }
        if (def->k == kind::flag) {
            if (inline_value) { error = "--" + name + " takes no value"; return false; }
        } else if (!inline_value) {
            if (i + 1 >= words.size()) { error = "--" + name + " needs a value"; return false; }
            // Takes the next word whatever it looks like, which is what lets "--keys-file -" name
            // standard input; it also means "--drive --help" makes "--help" the drive.
            value = words[++i];
        }
        if (!apply(name, value, out, error)) return false;
    }
    // i is the first word not consumed; when all were options it equals words.size() and the list
    // is empty.
    out.dos_words.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
    return true;
}

bool load_keys(const settings& s, std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    for (const auto& src : s.keys) {
        std::string script = src.text;
        if (src.file) {
            script.clear();
            if (!read_file(src.text, script, error)) return false;
        }
        std::vector<std::uint8_t> bytes;
        std::string why;
        // Each source is parsed by itself, so a message can name the file at fault. If a later
        // source fails, out still holds the bytes of those before it.
        if (!keyboard::parse_script(script, bytes, why)) {
            error = "bad key script" + (src.file ? " in " + src.text : std::string()) + ": " + why;
            return false;
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return true;
}

// Written by hand and not built from defs, so a change to the options or their limits has to be
// made here as well.
std::string usage() {
    return "Usage: vardolin [OPTION]... [--] [DOS COMMAND LINE]\n"
           "Runs Vardolin on a stand-in PC whose drive C: is a host directory or FAT image.\n"
           "\n"
           "  --drive DIR        host directory that is drive C: (default: the current one)\n"
           "  --drive IMAGE      FAT12, FAT16 or FAT32 image file that is drive C: (a floppy\n"
           "                     or volume image, or an MBR disk: its first FAT partition)\n"
           "  --partition N      the partition 1-4 of an MBR disk image to use\n"
           "  --start DOSPATH    DOS start directory, such as \\DOS\\UTIL\n"
           "  --memory BYTES     most bytes the heap hands out in all\n"
           "  --codepage N       DOS code page of the screen, keys, names and upper case:\n"
           "                     437 (the default), 737, 775, 850, 852, 855, 857, 858,\n"
           "                     860, 861, 862, 863, 865, 866 or 869\n"
           "  --keys SCRIPT      run headless with these keys, such as \"{Down}DY\"\n"
           "  --keys-file FILE   run headless with the key script in FILE (- standard input)\n"
           "  --break INT:AH:N   run headless and stop before the N-th INT call with AH,\n"
           "                     such as 21:3B:2\n"
           "  --help             show this and end\n"
           "  --version          show the version and end\n"
           "\n"
           "Vardolin itself takes no argument: given a DOS command line, it ends at once\n"
           "and shows nothing.\n"
           "\n"
           "A headless run prints the screen, then =cursor, =cwd and =ended, =waiting or\n"
           "=break. Without --keys, --keys-file or --break it runs in the terminal.\n";
}

std::string version_text() { return "vardolin 1.00\n"; }

std::string misplaced_drive(const settings& s) {
    if (s.dos_words.empty()) return {};
    const std::string& w = s.dos_words.front();
    const std::string went = w + " went to the DOS command line, where Vardolin takes no argument; ";
    struct stat st {};
    if (::stat(w.c_str(), &st) == 0) {
        // stat follows links, so a link to a directory counts as one. Anything else that exists,
        // such as a character device, gets no message.
        if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
            return went + "to use it as the drive: --drive " + w;
        return {};
    }
    // DOS writes paths with backslashes and switches as "/X"; a slash past the first
    // character, or a "~" the shell left, is a host path that was meant.
    const bool host_path = w.find('/', 1) != std::string::npos || w[0] == '~';
    // "/X" has no slash past its first character and stays silent, while "disks/c.img" goes on to
    // the message.
    if (!host_path) return {};
    return went + "it would not do as the drive either (--drive " + w + ": " +
           std::strerror(errno) + ")";
}

}  // namespace pc::options
