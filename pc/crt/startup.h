// The stand-in's C start-up: the host words to the DOS command line, and the start-up's
// words (command.h, shared with the DOS runtime) taken out and acted on, with the
// refusal as a message for the host's standard error.
#pragma once
#include <string>
#include <vector>

#include "pc/crt/command.h"

namespace pc::crt {

// Host words after the stand-in options -> the DOS command line, joined by single blanks.
std::string join_words(const std::vector<std::string>& words);

// The command line split, and the words found in it (pointing into line).
struct startup_words {
    std::vector<char> line;
    command_words words;
};
// Split at blanks and tabs and sort out the start-up's words. False, with a message, for
// a word the start-up cannot take; out is untouched then.
bool parse_command_line(const std::string& line, startup_words& out, std::string& error);

// Opens the redirections on the drive. False, with a message, when one fails.
bool apply_redirections(const startup_words& w, std::string& error);

// The count main receives: arguments plus one.
inline int argument_count(const startup_words& w) { return w.words.args + 1; }

// Stream state (the word input's unread rest and end-of-file, the output buffer).
void reset();
// Hand whatever waits in the output buffer to the console device.
void flush_stdout();

}  // namespace pc::crt
