// The C start-up: the DOS command line to the argument count, with the start-up's own
// words (<NAME, >NAME, >>NAME, =DIGITS) taken out and acted on.
#pragma once
#include <string>
#include <vector>

namespace pc::crt {

// Host words after the stand-in options -> the DOS command line, joined by single blanks.
std::string join_words(const std::vector<std::string>& words);

struct startup_words {
    std::vector<std::string> args;  // the program's arguments, in order
    std::string stdin_name;         // from <NAME, empty if none
    std::string stdout_name;        // from >NAME or >>NAME, empty if none
    bool stdout_append = false;
};
// Split at blanks and tabs and sort out the start-up's words. False, with a message, for
// a word the start-up cannot take (an empty redirection name, "=" without digits).
bool parse_command_line(const std::string& line, startup_words& out, std::string& error);

// Opens the redirections on the drive. False, with a message, when one fails.
bool apply_redirections(const startup_words& w, std::string& error);

// The count main receives: arguments plus one.
inline int argument_count(const startup_words& w) { return static_cast<int>(w.args.size()) + 1; }

// Stream state (the word input's unread rest and end-of-file, the output buffer).
void reset();
// Hand whatever waits in the output buffer to the console device.
void flush_stdout();

}  // namespace pc::crt
