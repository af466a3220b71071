// The C start-up: the DOS command line, its words, and the start-up's own words
// (<NAME, >NAME, >>NAME, =DIGITS), which are acted on and are no arguments.
//
// When one stream is redirected twice, the last word wins and only its file is opened.
#include "pc/crt/startup.h"

#include "pc/crt/streams.h"
#include "pc/dos/dos.h"

namespace pc::crt {

std::string join_words(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& w : words) {
        if (!line.empty()) line += ' ';
        line += w;
    }
    return line;
}

bool parse_command_line(const std::string& line, startup_words& out, std::string& error) {
    startup_words w;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end = line.find_first_of(" \t", i);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(i, end - i);
        i = end;
        if (word[0] == '<') {
            if (word.size() == 1) {
                error = "redirection \"<\" names no file";
                return false;
            }
            w.stdin_name = word.substr(1);
        } else if (word[0] == '>') {
            const bool append = word.size() > 1 && word[1] == '>';
            const std::string name = word.substr(append ? 2 : 1);
            if (name.empty()) {
                error = std::string("redirection \"") + (append ? ">>" : ">") + "\" names no file";
                return false;
            }
            w.stdout_name = name;
            w.stdout_append = append;
        } else if (word[0] == '=') {
            if (word.size() == 1 || word.find_first_not_of("0123456789", 1) != std::string::npos) {
                error = "stack size \"" + word + "\" is not \"=\" followed by digits";
                return false;
            }
        } else {
            w.args.push_back(word);
        }
    }
    out = std::move(w);
    return true;
}

bool apply_redirections(const startup_words& w, std::string& error) {
    if (!w.stdin_name.empty() && !dos::redirect_stdin(w.stdin_name, error)) return false;
    if (!w.stdout_name.empty() && !dos::redirect_stdout(w.stdout_name, w.stdout_append, error))
        return false;
    return true;
}

void reset() {
    reset_output();
    reset_input();
}

}  // namespace pc::crt
