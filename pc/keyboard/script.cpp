// Key scripts: the keys of a headless run written as text.
//
// Literal characters stand for themselves (UTF-8 is taken as the character's byte in the
// code page, so "é" types 82h in 437); line ends (LF, CR LF, CR) are layout of a key
// file and type nothing; {Name} is a named key, names case-blind; {xHH} a raw byte; "{{"
// a literal "{". A fault is reported with the offset of its byte in the script.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pc/keyboard/keyboard.h"
#include "pc/codepage.h"

namespace pc::keyboard {
namespace {

struct named_key {
    const char* name;
    bool extended;
    std::uint8_t code;
};

constexpr named_key named_keys[] = {
    {"Up", true, scan::up},       {"Down", true, scan::down},   {"Left", true, scan::left},
    {"Right", true, scan::right}, {"PgUp", true, scan::pgup},   {"PgDn", true, scan::pgdn},
    {"Home", true, scan::home},   {"End", true, scan::end},     {"Ins", true, scan::ins},
    {"Del", true, scan::del},     {"F11", true, scan::f11},     {"F12", true, scan::f12},
    {"Enter", false, 0x0D},       {"Esc", false, 0x1B},         {"Tab", false, 0x09},
    {"Backspace", false, 0x08},   {"Space", false, 0x20},
};

bool same_blind(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of one {Name}; false for a name that is not a key.
bool name_bytes(const std::string& name, std::vector<std::uint8_t>& out) {
    for (const auto& k : named_keys) {
        if (!same_blind(name, k.name)) continue;
        if (k.extended) out.push_back(0x00);
        out.push_back(k.code);
        return true;
    }
    // F1 to F10
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f') &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        name[1] != '0') {
        const int n = std::stoi(name.substr(1));
        if (n >= 1 && n <= 10) {
            out.push_back(0x00);
            out.push_back(static_cast<std::uint8_t>(scan::f1 + n - 1));
            return true;
        }
        return false;
    }
    // Ctrl-A to Ctrl-Z
    if (name.size() == 6 && same_blind(name.substr(0, 5), "Ctrl-") &&
        std::isalpha(static_cast<unsigned char>(name[5]))) {
        out.push_back(static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(name[5])) - 'A' + 1));
        return true;
    }
    // x0 to xFF
    if ((name.size() == 2 || name.size() == 3) && (name[0] == 'x' || name[0] == 'X')) {
        int v = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            const int d = hex_digit(name[i]);
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out.push_back(static_cast<std::uint8_t>(v));
        return true;
    }
    return false;
}

}  // namespace

bool parse_script(const std::string& script, std::vector<std::uint8_t>& out, std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < script.size()) {
        const unsigned char c = static_cast<unsigned char>(script[i]);
        if (c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '{') {
            if (i + 1 < script.size() && script[i + 1] == '{') {
                bytes.push_back('{');
                i += 2;
                continue;
            }
            const std::size_t close = script.find('}', i + 1);
            const std::size_t line_end = script.find_first_of("\r\n", i + 1);
            if (close == std::string::npos || (line_end != std::string::npos && line_end < close)) {
                const std::size_t stop = std::min(line_end, script.size());
                error = "unclosed key name " + script.substr(i, std::min<std::size_t>(stop - i, 20)) +
                        " at offset " + std::to_string(i);
                return false;
            }
            const std::string name = script.substr(i + 1, close - i - 1);
            if (!name_bytes(name, bytes)) {
                error = "unknown key name {" + name + "} at offset " + std::to_string(i);
                return false;
            }
            i = close + 1;
            continue;
        }
        if (c < 0x80) {
            bytes.push_back(c);
            ++i;
            continue;
        }
        char32_t ch;
        const std::size_t len = codepage::decode_utf8(script, i, ch);
        std::uint8_t b = 0;
        if (len == 0 || !codepage::byte_of(ch, b)) {
            error = "character at offset " + std::to_string(i) +
                    " is not valid UTF-8 or has no key in the code page (use {xHH} for a raw byte)";
            return false;
        }
        bytes.push_back(b);
        i += len;
    }
    out = std::move(bytes);
    return true;
}

}  // namespace pc::keyboard
