// The start-up's words (see command.h). Plain code over the caller's buffers, no heap
// and no host header, so the DOS runtime compiles it as the stand-in does.
#include "pc/crt/command.h"

#include "pc/dos/errors.h"

namespace pc::crt {
namespace {

// A message built into a fixed buffer, cut where it is full, always ended by a NUL.
struct message_text {
    char* at;
    std::size_t left;
    message_text(char* buf, std::size_t size) : at(buf), left(size) {
        if (left) *at = '\0';
    }
    message_text& operator<<(const char* s) {
        while (*s && left > 1) {
            *at++ = *s++;
            --left;
        }
        if (left) *at = '\0';
        return *this;
    }
};

bool blank(char c) { return c == ' ' || c == '\t'; }

bool digits_only(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

bool split_command(char* line, std::size_t len, command_words& out, char* message,
                   std::size_t size) {
    command_words w;
    message_text m(message, size);
    std::size_t i = 0;
    while (i < len) {
        if (blank(line[i])) {
            ++i;
            continue;
        }
        char* word = line + i;
        while (i < len && !blank(line[i])) ++i;
        line[i++] = '\0';  // at len, the byte the caller keeps for it
        if (word[0] == '<') {
            if (!word[1]) {
                m << "redirection \"<\" names no file";
                return false;
            }
            w.stdin_name = word + 1;
        } else if (word[0] == '>') {
            const bool append = word[1] == '>';
            const char* name = word + (append ? 2 : 1);
            if (!*name) {
                m << "redirection \"" << (append ? ">>" : ">") << "\" names no file";
                return false;
            }
            w.stdout_name = name;
            w.stdout_append = append;
        } else if (word[0] == '=') {
            if (!digits_only(word + 1)) {
                m << "stack size \"" << word << "\" is not \"=\" followed by digits";
                return false;
            }
        } else {
            ++w.args;
        }
    }
    out = w;
    return true;
}

bool open_redirections(const command_words& w, char* message, std::size_t size) {
    message_text m(message, size);
    if (w.stdin_name) {
        if (const int code = startup::open_stdin(w.stdin_name)) {
            m << "cannot redirect standard input from " << w.stdin_name << ": "
              << dos::error_text(code);
            return false;
        }
    }
    if (w.stdout_name) {
        if (const int code = startup::open_stdout(w.stdout_name, w.stdout_append)) {
            m << "cannot redirect standard output to " << w.stdout_name << ": "
              << dos::error_text(code);
            return false;
        }
    }
    return true;
}

}  // namespace pc::crt
