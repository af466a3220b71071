// The stand-in's C start-up (see startup.h): the shared start-up words over a copy of
// the command line, and the stand-in's way of opening a standard stream, DOS's own
// (pc/dos/dos.h).
#include "pc/crt/startup.h"

#include "pc/crt/format.h"
#include "pc/crt/words.h"
#include "pc/dos/dos.h"

namespace pc::crt {

namespace {

// Room for a refusal: its own words and any name of the line.
std::string message_room(std::size_t line_size) { return std::string(line_size + 128, '\0'); }

void take_message(std::string& room, std::string& error) {
    room.resize(room.find('\0'));
    error = std::move(room);
}

}  // namespace

int startup::open_stdin(const char* name) { return dos::redirect_stdin(name); }
int startup::open_stdout(const char* name, bool append) {
    return dos::redirect_stdout(name, append);
}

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
    w.line.assign(line.begin(), line.end());
    w.line.push_back('\0');
    std::string room = message_room(line.size());
    if (!split_command(w.line.data(), line.size(), w.words, room.data(), room.size())) {
        take_message(room, error);
        return false;
    }
    // The words point into the vector's block, which a move hands over as it is.
    out = std::move(w);
    return true;
}

bool apply_redirections(const startup_words& w, std::string& error) {
    std::string room = message_room(w.line.size());
    if (open_redirections(w.words, room.data(), room.size())) return true;
    take_message(room, error);
    return false;
}

void reset() {
    reset_output();
    reset_input();
}

}  // namespace pc::crt
