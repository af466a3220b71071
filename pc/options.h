// The stand-in options: host words -> settings and the DOS command line's words.
//
// Before a lone "--", a word beginning "-" is an option (a single dash is never one
// that is known, so it is refused); the first word that does not begin with "-", and
// every word after a lone "--", belong to the DOS command line. Options take their
// value as "--opt VALUE" or "--opt=VALUE". Parsing only checks words; reading key files
// and acting on the settings is left to the runner.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc::options {

struct breakpoint {
    std::uint8_t intno = 0;  // 21h or 10h
    std::uint8_t ah = 0;
    unsigned n = 0;          // from 1
};

// One piece of the key script, in the order given: a script itself or a file holding one.
struct key_source {
    bool file = false;
    std::string text;  // the script, or the file's host path
};

struct settings {
    std::optional<std::string> drive;    // host directory or FAT image; default the host's cwd
    int partition = 0;                   // of an MBR disk image, 1-4; 0: the first FAT one
    std::optional<std::string> start;    // DOS path of the start directory
    std::optional<std::size_t> memory;   // heap ceiling in bytes
    int codepage = 437;                  // of the screen, the keys and host names
    std::vector<key_source> keys;
    std::vector<breakpoint> breaks;
    bool help = false;
    bool version = false;
    std::vector<std::string> dos_words;  // the DOS command line, still as host words

    // Keys or breakpoints make the run headless.
    bool headless() const { return !keys.empty() || !breaks.empty(); }
};

// False with a one-line message (no prefix) for an unknown option or a bad value.
bool parse(const std::vector<std::string>& words, settings& out, std::string& error);

// "21:3B:2" -> breakpoint. False for anything else.
bool parse_break(const std::string& text, breakpoint& out);

// The key bytes of all key sources in order. False with a message for an unreadable
// file, one that is not a regular file, more than 1 MiB of script, or a bad script.
// A file named "-" is standard input.
bool load_keys(const settings& s, std::vector<std::uint8_t>& out, std::string& error);

// When the DOS command line's first word names an existing host directory, file or
// block device, the one line (no prefix) that says it went to DOS and how to make it
// the drive; when it looks like a host path (a slash past its first character, or a
// leading "~") that cannot be found, the same line with why it would not do as the
// drive either; empty otherwise. The run goes on either way: this only tells.
std::string misplaced_drive(const settings& s);

std::string usage();
std::string version_text();

}  // namespace pc::options
