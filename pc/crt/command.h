// The start-up's words on the DOS command line, one source for both machines
// (command.cpp): the line split at blanks and tabs, the start-up's own words (<NAME,
// >NAME, >>NAME, =DIGITS) told from the program's arguments, the redirections opened,
// and the one-line refusal when a word cannot be taken or a redirection fails. Each
// machine supplies only how a standard stream is opened (startup:: below) and where the
// refusal is written.
//
// The line is split in place, each word ended by a NUL, and the names point into it, so
// it must outlive the words. When one stream is redirected twice, the last word wins and
// only its file is opened.
#pragma once
#include <cstddef>

namespace pc::crt {

struct command_words {
    const char* stdin_name = nullptr;   // from <NAME, null if none
    const char* stdout_name = nullptr;  // from >NAME or >>NAME, null if none
    bool stdout_append = false;         // >>NAME
    int args = 0;                       // the program's arguments; main gets args + 1
};

// Splits line (len bytes, and one more for the NUL after the last word) into out.
// False, with the refusal in message (cut to size bytes with its NUL), for a word the
// start-up cannot take: an empty redirection name, "=" without digits. out is written
// only on success.
bool split_command(char* line, std::size_t len, command_words& out, char* message,
                   std::size_t size);

// Opens the redirections w names, standard input first. False, with the refusal in
// message, when one fails.
bool open_redirections(const command_words& w, char* message, std::size_t size);

// What each machine supplies: a standard stream opened on a file or device of the
// drive, 0 or the DOS error code.
namespace startup {
int open_stdin(const char* name);
int open_stdout(const char* name, bool append);
}  // namespace startup

}  // namespace pc::crt
