// browse_fuzz: the whole machine, headless, on a small drive that the input describes,
// driven by keys that the input chooses.
//
// The input is read front to back, a missing byte read as 0: a head byte (heap ceiling,
// start directory), the directories, the files (name, content, read-only, stored
// attributes, time), maybe one name spread over every folder, the links into the
// outside, and every byte left over is one key of the script. Names come from small tables full of repeats, case clashes, aliases and names
// no 8.3 form holds, so that most trees have duplicates to act on.
//
// Each run builds its tree afresh in a folder of its own: drive/ is drive C:, outside/
// beside it holds files that drive/ reaches only through a symbolic link and a hard
// link. After the run: the run must have ended (enough Q's close every script; the
// guard catches a program that never gets back to reading keys); a run that quit must
// stand in its start directory; nothing beside drive/ may differ in any byte, mode or
// extended attribute; and on the drive no folder may come or go, no link change its
// target, no file hold bytes that no file held before, and no more files be gone than
// there were Y keys to confirm deletes. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/guard.h"
#include "fuzz/headless.h"
#include "fuzz/scratch.h"

namespace {

constexpr std::size_t most_dirs = 24;   // enough for a name with pages of its own
constexpr std::size_t most_files = 40;
constexpr std::size_t most_keys = 100;
constexpr int guard_seconds = 30;

const char* const dir_names[] = {
    "DOS", "dos", "SUB", "LONGDIRECTORY", ".hid", "A.TXT", "two words", "\303\234BER", "OUT",
    "DEEPNAME",  // seven deep: the longest directory path, 63 characters
};

const char* const file_names[] = {
    "A.TXT", "a.txt", "A~1.TXT", "B", "b", "README.DOC", "LONGFILENAME.TXT",
    "LONGFILENAME.TEXT", ".hidden", "X.Y", "DUP.DAT", "Q", "SUB",
    "\xc3\x89T\xc3\x89.TXT", "two words.txt", "bad\xff.txt", "ABCDEFGH.TXT",
};

const std::string contents[] = {
    "", "a", "b", "ab", "ba", std::string(300, 'x'), std::string(299, 'x') + "y",
    std::string(129, 'z'),
};

// user.DOSATTRIB as it may stand on a file: none, the usual forms, and ones to refuse.
const char* const stored_attrs[] = {nullptr, nullptr, nullptr, "0x22", "0x21", "0x27", "0x20", "junk"};

// 0: no --memory; 50 is less than the run sequence's first two blocks.
const std::size_t ceilings[] = {0, 0, 0, 50, 300, 900, 2500, 8000};

const std::string long_word(80, 'L');
const std::string long_path = "\\DOS\\SUB\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') +
                              "\\" + std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" +
                              std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\X";

// The keys a byte stands for: the browser's commands, answers, the keys that end or
// cut a typed word, and words to type (names, paths that climb, other drives, links).
const std::string keys[] = {
    "{Up}", "{Down}", "-", "+", "{PgUp}", "{PgDn}", "U", "P",
    "V", "A", "C", "D", "R", "Y", "N", "{Enter}",
    "{Down}", "{Down}", "{Up}", "D", "R", "Y", "y", "d",
    "r", "a", "c", "v", "{Esc}", "{Space}", "{Enter}", "{Backspace}",
    "\\", "..", "A.TXT", "B", "X.Y", "\\SUB\\", "..\\", "\\DOS\\A.TXT",
    "C:\\", "D:X", "LONGFILENAME.TXT", "OUT\\", "\\OUT\\Z", "a.txt", long_word, long_path,
    "{x80}", "{Left}", "{Home}", "{F1}", "{Tab}", "{Ctrl-Z}", "Q.", "\\DOS",
    "{Enter}", "SUB\\B", "\\.\\B", "*.*", "{xD9}", "Q", "{Ctrl-C}", "{xD1}",
    "\\DEEPNAME\\DEEPNAME\\DEEPNAME\\X.Y",
};

// Ends every state a script can leave: a typed word (Enter), a pending question or
// notice (any key), a rename still waiting for its first word (Q, Enter), the browser.
const std::string closing_keys = "{Enter}Q{Enter}QQQQQQQQ";

// VARDOLIN_FUZZ_SHOW set: every run prints its tree, options and screen (for seeds).
bool show_runs() {
    static const bool show = std::getenv("VARDOLIN_FUZZ_SHOW") != nullptr;
    return show;
}

template <typename T, std::size_t N>
const T& pick(const T (&table)[N], std::uint8_t b) { return table[b % N]; }

struct reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

// Keys that get_key reads as Y: letters either case, the top bit dropped.
int yes_keys(const std::string& token) {
    if (token == "{xD9}") return 1;
    if (token[0] == '{') return 0;
    int n = 0;
    for (char c : token) n += c == 'Y' || c == 'y';
    return n;
}

struct tree {
    std::string root;                                // the run's own folder
    std::string drive;                               // root + "/drive"
    std::vector<std::string> dirs{""};               // host paths below drive/, "" the root
    std::map<std::string, std::vector<std::string>> names;  // folder -> host names in it
    std::string keys;
    int yes = 0;
    std::string start;                               // the DOS start directory
    std::vector<std::string> words;                  // the stand-in options
    std::string text;                                // what was built, for a report

    bool taken(const std::string& dir, const std::string& name) const {
        auto it = names.find(dir);
        if (it == names.end()) return false;
        for (const std::string& n : it->second)
            if (n == name) return true;
        return false;
    }
    std::string host(const std::string& dir, const std::string& name) const {
        return drive + (dir.empty() ? "" : "/" + dir) + "/" + name;
    }
    std::string child(const std::string& dir, const std::string& name) const {
        return dir.empty() ? name : dir + "/" + name;
    }
    void note(const std::string& what) { text += what + "\n"; }
};

void build_outside(const std::string& outside, std::uint8_t flags) {
    fuzz::make_dir(outside);
    fuzz::write_file(outside + "/SECRET.TXT", "secret");
    fuzz::set_xattr(outside + "/SECRET.TXT", "user.DOSATTRIB", "0x20");
    fuzz::write_file(outside + "/HARD.TXT", "ab", (flags & 0x08) ? 0444 : 0644);
    if (flags & 0x10) fuzz::set_xattr(outside + "/HARD.TXT", "user.DOSATTRIB", "0x21");
    fuzz::write_file(outside + "/A.TXT", "outside", 0444);
    fuzz::make_dir(outside + "/SUB");
    fuzz::write_file(outside + "/SUB/B", "deep");
}

// 29 February 2000, 13:45:10 local time: a date DOS shows with the year 100, and an
// afternoon.
std::int64_t afternoon_in_2000() {
    std::tm tm{};
    tm.tm_year = 100, tm.tm_mon = 1, tm.tm_mday = 29;
    tm.tm_hour = 13, tm.tm_min = 45, tm.tm_sec = 10;
    tm.tm_isdst = -1;  // whatever the zone says then
    return static_cast<std::int64_t>(std::mktime(&tm));
}

void build_dirs(tree& t, reader& in) {
    std::size_t n = in.next() % (most_dirs + 1);
    for (std::size_t i = 0; i < n; ++i) {
        std::string parent = t.dirs[in.next() % t.dirs.size()];  // dirs grows below
        std::string name = pick(dir_names, in.next());
        if (t.taken(parent, name)) continue;
        fuzz::make_dir(t.host(parent, name));
        t.names[parent].push_back(name);
        t.dirs.push_back(t.child(parent, name));
        t.note("dir " + t.child(parent, name));
    }
}

void build_files(tree& t, reader& in) {
    std::size_t n = in.next() % (most_files + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& dir = t.dirs[in.next() % t.dirs.size()];
        std::string name = pick(file_names, in.next());
        std::uint8_t props = in.next();
        if (t.taken(dir, name)) continue;
        std::string path = t.host(dir, name);
        fuzz::write_file(path, pick(contents, props & 7), (props & 0x08) ? 0444 : 0644);
        const char* stored = pick(stored_attrs, static_cast<std::uint8_t>((props >> 4) & 7));
        if (stored) fuzz::set_xattr(path, "user.DOSATTRIB", stored);
        if (props & 0x80) fuzz::set_mtime(path, afternoon_in_2000());
        t.names[dir].push_back(name);
        t.note("file " + t.child(dir, name) + " content " + std::to_string(props & 7) +
               ((props & 0x08) ? " read-only" : "") + (stored ? std::string(" ") + stored : "") +
               ((props & 0x80) ? " 2000" : ""));
    }
}

// One name in every folder that has no entry of that name yet.
void build_spread(tree& t, reader& in) {
    std::uint8_t which = in.next();
    std::uint8_t props = in.next();
    if (!(which & 0x80)) return;
    std::string name = pick(file_names, which & 0x7F);
    for (const std::string& dir : t.dirs) {
        if (t.taken(dir, name)) continue;
        fuzz::write_file(t.host(dir, name), pick(contents, props & 7), (props & 0x08) ? 0444 : 0644);
        t.names[dir].push_back(name);
    }
    t.note("file " + name + " in every folder, content " + std::to_string(props & 7));
}

// A hard link to outside/HARD.TXT, and links to an outside file and the outside folder,
// each under a name of the tables so that it stands among the copies.
void build_links(tree& t, reader& in, std::uint8_t flags, const std::string& outside) {
    struct link {
        std::uint8_t bit;
        bool dir_name;
        const char* target;
        bool hard;
    };
    const link links[] = {
        {0x01, false, "/HARD.TXT", true},
        {0x02, false, "/SECRET.TXT", false},
        {0x04, true, "", false},
    };
    for (const link& l : links) {
        const std::string& dir = t.dirs[in.next() % t.dirs.size()];
        std::string name = l.dir_name ? pick(dir_names, in.next()) : pick(file_names, in.next());
        if (!(flags & l.bit) || t.taken(dir, name)) continue;
        std::string target = outside + l.target;
        if (l.hard)
            fuzz::make_hard_link(target, t.host(dir, name));
        else
            fuzz::make_symlink(target, t.host(dir, name));
        t.names[dir].push_back(name);
        t.note(std::string(l.hard ? "hard link " : "symlink ") + t.child(dir, name));
    }
}

bool same_folded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// A folder's DOS path when every part of it is plain and alone in its folder after
// folding, so that DOS is sure to know it by that name, and it is short enough to be
// the current directory; "" otherwise.
std::string dos_path_of(const tree& t, const std::string& dir) {
    std::string dos, parent;
    std::size_t pos = 0;
    while (pos < dir.size()) {
        std::size_t slash = dir.find('/', pos);
        if (slash == std::string::npos) slash = dir.size();
        std::string part = dir.substr(pos, slash - pos);
        if (part != "DOS" && part != "SUB" && part != "OUT" && part != "DEEPNAME") return "";
        int alike = 0;
        for (const std::string& n : t.names.at(parent)) alike += same_folded(n, part);
        if (alike != 1) return "";
        dos += "\\" + part;
        parent = t.child(parent, part);
        pos = slash + 1;
    }
    if (dos.size() > 63) return "";  // no current directory of DOS is longer
    return dos.empty() ? "\\" : dos;
}

void choose_options(tree& t, std::uint8_t head) {
    t.words = {"--drive", t.drive};
    std::vector<std::string> starts{"\\"};
    for (const std::string& d : t.dirs) {
        std::string dos = dos_path_of(t, d);
        if (!d.empty() && !dos.empty()) starts.push_back(dos);
    }
    t.start = starts[(head >> 3) % starts.size()];
    t.words.push_back("--start=" + t.start);
    if (std::size_t c = pick(ceilings, head)) t.words.push_back("--memory=" + std::to_string(c));
    t.words.push_back("--keys");
    t.words.push_back(t.keys);
}

void choose_keys(tree& t, reader& in) {
    for (std::size_t i = 0; i < most_keys && in.n > 0; ++i) {
        const std::string& k = pick(keys, in.next());
        t.keys += k;
        t.yes += yes_keys(k);
    }
    t.keys += closing_keys;
}

// What the drive held that must stay: as many folders, the same links, and its files'
// contents. Paths may change: a copy can move, and a folder with more attributes than
// 10h is catalogued like a file, so Rename may rename it in place, links and all.
struct drive_state {
    int folders = 0;
    std::multiset<std::string> links;            // their targets
    std::map<std::string, int> contents;         // file content -> how many files hold it
    int files = 0;
};

drive_state drive_state_of(const fuzz::snapshot& s) {
    drive_state d;
    for (const auto& [path, e] : s) {
        if (e.kind == 'f') {
            ++d.contents[e.bytes];
            ++d.files;
        } else if (e.kind == 'd') {
            ++d.folders;
        } else {
            d.links.insert(std::string(1, e.kind) + e.bytes);
        }
    }
    return d;
}

std::string drive_breach(const drive_state& before, const drive_state& after, int yes) {
    if (before.folders != after.folders) return "a folder of the drive came or went";
    if (before.links != after.links) return "a link of the drive changed";
    for (const auto& [bytes, n] : after.contents) {
        auto it = before.contents.find(bytes);
        if (it == before.contents.end() || it->second < n)
            return "a file of the drive holds bytes no file held before (" +
                   std::to_string(bytes.size()) + " bytes)";
    }
    if (before.files - after.files > yes)
        return std::to_string(before.files - after.files) + " files gone with " +
               std::to_string(yes) + " Y keys";
    return "";
}

// A run that quit cleared the screen and went back to its start directory; one that
// Ctrl-C ended shows "^C" and stands wherever it was.
std::string end_breach(const tree& t, const std::string& dump) {
    if (dump.compare(0, 25, std::string(25, '\n')) != 0) return "";
    if (dump.find("\n=cwd " + t.start + "\n") == std::string::npos)
        return "quit, but not back in " + t.start;
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in{data, size};
    tree t;
    t.root = fuzz::private_dir() + "/run";
    t.drive = t.root + "/drive";
    fuzz::remove_tree(t.root);  // what a run that aborted left behind
    fuzz::make_dir(t.root);
    fuzz::make_dir(t.drive);

    std::uint8_t head = in.next();
    build_dirs(t, in);
    build_files(t, in);
    build_spread(t, in);
    std::uint8_t link_flags = in.next();
    build_outside(t.root + "/outside", link_flags);
    build_links(t, in, link_flags, t.root + "/outside");
    choose_keys(t, in);
    choose_options(t, head);

    const fuzz::snapshot outside_before = fuzz::take_snapshot(t.root, {"drive"});
    const drive_state drive_before = drive_state_of(fuzz::take_snapshot(t.drive));

    fuzz::headless_result r;
    {
        fuzz::run_guard guard("the browser run", guard_seconds);
        r = fuzz::run_machine(t.words);
    }
    std::string report;
    for (std::size_t i = 2; i < t.words.size(); ++i) report += " " + t.words[i];
    report = "\n" + t.text + "options:" + report + "\n" + r.dump;

    if (show_runs()) std::fprintf(stderr, "%s", report.c_str());

    // Q ends with 0; a Ctrl-C that DOS took ends with 130 and its "^C" on the screen.
    const bool ctrl_c_end = r.status == 130 && r.dump.find("^C") != std::string::npos;
    if ((r.status != 0 && !ctrl_c_end) || r.last_line != "=ended 0")
        fuzz::fail("the run did not end (status " + std::to_string(r.status) + ", " +
                   (r.last_line.empty() ? "no dump" : r.last_line) + ")" + report);
    std::string ending = end_breach(t, r.dump);
    if (!ending.empty()) fuzz::fail(ending + report);
    std::string outside = fuzz::first_difference(outside_before, fuzz::take_snapshot(t.root, {"drive"}));
    if (!outside.empty()) fuzz::fail("outside the drive: " + outside + report);
    std::string inside =
        drive_breach(drive_before, drive_state_of(fuzz::take_snapshot(t.drive)), t.yes);
    if (!inside.empty()) fuzz::fail("on the drive: " + inside + report);

    fuzz::remove_tree(t.root);
    return 0;
}
