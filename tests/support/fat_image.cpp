// Making, filling and judging FAT images with mkfs.fat, mtools and fsck.fat.
#include "tests/support/fat_image.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fat_image {

// Builds FAT images with the real tools, damages or inspects them at byte level, and checks what
// the volume code leaves behind. Tool calls go through run, mostly by way of must, which turns a
// bad exit into a test failure. The byte-level half rests on bytes and patch: geometry_of reads
// the boot sector first, and its result tells get_fat and set_fat where an entry lies. each_cut
// joins the two halves by copying an image, breaking off a change part way and handing the result
// to a check. The scratch folder made here holds the images until its destructor removes it.
scratch::scratch() {
    const char* t = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X's in this buffer, so the string must be writable and holds the
    // real folder name afterwards.
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/fat-XXXXXX";
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    dir_ = tmpl;
}

scratch::~scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

fresh::fresh(int bits, const std::vector<std::string>& options) { make(img, bits, options); }

ran run(const std::vector<std::string>& argv) {
    ran r;
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fd[1], 1);
        dup2(pipe_fd[1], 2);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        setenv("LC_ALL", "C", 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit ends the child without running the test program's
        // exit handlers a second time, and 127 is the status shells use for a command not found.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see end of file once the child
    // is done.
    close(pipe_fd[1]);
    char buf[4096];
    ssize_t n;
    // The pipe is drained before waitpid: a tool that prints more than the pipe holds would
    // otherwise block while the parent waits for it to end.
    while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) r.out.append(buf, static_cast<std::size_t>(n));
    close(pipe_fd[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

std::string must(const std::vector<std::string>& argv) {
    ran r = run(argv);
    if (r.status != 0) {
        std::string cmd;
        for (const auto& a : argv) cmd += a + " ";
        ADD_FAILURE() << cmd << "ended " << r.status << ":\n" << r.out;
    }
    return r.out;
}

void make(const std::string& image, int bits, int kib, const std::vector<std::string>& options) {
    std::vector<std::string> argv{"mkfs.fat", "-C", "-F", std::to_string(bits)};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(image);
    argv.push_back(std::to_string(kib));
    must(argv);
}

void make(const std::string& image, int bits, const std::vector<std::string>& options) {
    std::vector<std::string> all = options;
    // One sector a cluster keeps the cluster count in the range of the type asked for: with
    // 512-byte sectors 34000 KiB is 68000 sectors, which still leaves over 65525 clusters after
    // the FATs. It goes in front, so the caller's options follow it.
    if (bits != 12) all.insert(all.begin(), {"-s", "1"});
    make(image, bits, bits == 12 ? 1440 : bits == 16 ? 8192 : 34000, all);
}

void put(const std::string& image, const std::string& at, const std::string& content) {
    const std::string host = image + ".in";
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before mcopy reads it.
    std::ofstream(host, std::ios::binary) << content;
    must({"mcopy", "-o", "-i", image, host, at});
    std::remove(host.c_str());
}

void mkdirs(const std::string& image, const std::string& at) { must({"mmd", "-i", image, at}); }

std::vector<listed> mdir(const std::string& image, const std::string& at) {
    std::vector<listed> out;
    std::istringstream in(must({"mdir", "-a", "-i", image, at}));
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        if (line.rfind("Directory for", 0) == 0) {
            body = true;
            continue;
        }
        // Entries count only after the "Directory for" heading; summary lines start with a space,
        // and short lines cannot hold the fixed columns cut below.
        if (!body || line.empty() || line[0] == ' ' || line.size() < 40) continue;
        listed l;
        auto trim = [](std::string s) {
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        };
        l.name = trim(line.substr(0, 8));
        if (std::string ext = trim(line.substr(9, 3)); !ext.empty()) l.name += "." + ext;
        std::istringstream rest(line.substr(12));
        std::string size, date, time;
        rest >> size >> date >> time;
        l.dir = size == "<DIR>";
        l.size = l.dir ? 0 : static_cast<std::uint32_t>(std::stoul(size));
        l.stamp = date + " " + time;
        // The long name is the rest of the line, taken whole because it may contain spaces.
        std::getline(rest, l.long_name);
        l.long_name = trim(l.long_name);
        while (!l.long_name.empty() && l.long_name[0] == ' ') l.long_name.erase(0, 1);
        out.push_back(l);
    }
    return out;
}

std::vector<std::string> mdir_names(const std::string& image, const std::string& at) {
    std::vector<std::string> out;
    for (const auto& l : mdir(image, at)) out.push_back(l.name + (l.long_name.empty() ? "" : " " + l.long_name));
    return out;
}

std::string mtype(const std::string& image, const std::string& at) {
    return must({"mtype", "-i", image, at});
}

std::string mattrib(const std::string& image, const std::string& at) {
    std::string out = must({"mattrib", "-i", image, at});
    std::string letters;
    // Only the text before the first colon is searched, so letters of the path after it are not
    // taken for attributes.
    for (char c : out.substr(0, out.find(':')))
        if (c != ' ') letters += c;
    return letters;
}

judged fsck(const std::string& image) {
    judged j;
    ran r = run({"fsck.fat", "-n", image});
    j.status = r.status;
    j.out = r.out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // These lines also appear on a sound image: the version banner, the closing note, and the
        // summary that starts with the image's path and counts its files. Whatever else is printed
        // counts as a problem.
        if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line == "Leaving filesystem unchanged." ||
            (line.rfind(image, 0) == 0 && line.find(" files, ") != std::string::npos))
            continue;
        j.problems.push_back(line);
    }
    return j;
}

void expect_clean(const std::string& image) {
    const judged j = fsck(image);
    EXPECT_TRUE(j.status == 0 && j.problems.empty()) << "fsck.fat -n " << image << ":\n" << j.out;
}

opened::opened(const std::string& image, int partition) {
    std::string error;
    EXPECT_TRUE(pc::fat::open(v, image, partition, error)) << error;
}

void leaves_unchanged(const std::string& image, const std::function<void(pc::fat::volume&)>& body) {
    const std::uint64_t before = checksum(image);
    {
        // The inner block ends the volume's life before the second checksum, so a write made on
        // closing is caught too.
        opened o(image);
        body(o.v);
    }
    EXPECT_EQ(checksum(image), before) << image << " was written to";
}

namespace {
struct cut_here {};
int steps_left = 0;  // the write steps still to make before the cut
// Throws out of the volume's code after the step is made: with steps_left at 3, two steps pass and
// the third is the last on the image.
void count_step(int) {
    if (--steps_left == 0) throw cut_here{};
}
}  // namespace

// A change of n write steps gives n cut runs and then run n + 1, which finishes and ends the loop.
// Finishing already at k = 1 means no step was counted, hence the check that k is above 1.
void each_cut(const std::string& base, const std::string& work,
              const std::function<void(pc::fat::volume&)>& change,
              const std::function<void(const std::string& image, bool cut)>& look) {
    for (int k = 1;; ++k) {
        SCOPED_TRACE("cut short after write step " + std::to_string(k));
        copy(base, work);
        bool cut = false;
        {
            // The volume is gone before look runs, so look can open the image itself.
            opened o(work);
            o.v.after_write_step = count_step;
            steps_left = k;
            try {
                change(o.v);
            } catch (const cut_here&) {
                cut = true;
            }
        }
        look(work, cut);
        if (!cut) {
            EXPECT_GT(k, 1) << "the change wrote nothing";
            return;
        }
        ASSERT_LT(k, 400) << "the change never ended";
    }
}

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    // The k / 251 term breaks the 256-byte cycle of k * 131: with seed 0, byte 0 is 0 but byte 256
    // is 1.
    for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>((k * 131 + seed * 7 + k / 251) & 0xFF);
    return s;
}

std::vector<std::uint8_t> bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes(const std::string& file, std::uint64_t off, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    int fd = open(file.c_str(), O_RDONLY);
    ssize_t got = fd >= 0 ? pread(fd, b.data(), n, static_cast<off_t>(off)) : -1;
    if (fd >= 0) close(fd);
    // The result shrinks to what was read: shorter at the end of the file, empty when opening or
    // reading fails.
    b.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return b;
}

std::uint32_t number_at(const std::string& file, std::uint64_t off, int n) {
    const std::vector<std::uint8_t> b = bytes(file, off, static_cast<std::size_t>(n));
    std::uint32_t v = 0;
    // Runs from the last byte to the first, so bytes 34 12 give 1234h.
    for (std::size_t k = b.size(); k-- > 0;) v = v << 8 | b[k];
    return v;
}

void patch(const std::string& file, std::uint64_t off, const std::vector<std::uint8_t>& b) {
    int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << file;
    EXPECT_EQ(pwrite(fd, b.data(), b.size(), static_cast<off_t>(off)), static_cast<ssize_t>(b.size()));
    close(fd);
}

std::uint64_t checksum(const std::string& file) {
    std::uint64_t h = 1469598103934665603ull;
    std::ifstream in(file, std::ios::binary);
    char buf[65536];
    // The last, partly filled read sets the fail state, so gcount is what keeps the file's tail in
    // the sum.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        for (std::streamsize k = 0; k < in.gcount(); ++k) h = (h ^ static_cast<std::uint8_t>(buf[k])) * 1099511628211ull;
    return h;
}

void copy(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

namespace {

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    // at() throws when the buffer is too short, so a truncated image ends in an exception, not a
    // wrong number.
    for (int k = n - 1; k >= 0; --k) v = v << 8 | b.at(at + static_cast<std::size_t>(k));
    return v;
}

// Byte offset of entry c within one FAT. A FAT12 entry takes a byte and a half, so entry 5 starts
// in byte 7; it is at 10 in FAT16 and 20 in FAT32.
std::uint64_t entry_at(const geometry& g, std::uint32_t c) {
    return g.bits == 12 ? c + c / 2 : std::uint64_t{c} * static_cast<std::uint32_t>(g.bits / 8);
}

}  // namespace

geometry geometry_of(const std::string& image, std::uint64_t base) {
    const std::vector<std::uint8_t> b = bytes(image, base, 512);
    geometry g;
    g.bps = le(b, 11, 2);
    g.spc = b.at(13);
    g.reserved = le(b, 14, 2);
    g.fats = b.at(16);
    g.root_entries = le(b, 17, 2);
    // A zero in the 16-bit field means the number is in the 32-bit one; the sector total below
    // follows the same rule.
    g.fat_sectors = le(b, 22, 2) ? le(b, 22, 2) : le(b, 36, 4);
    const std::uint32_t total = le(b, 19, 2) ? le(b, 19, 2) : le(b, 32, 4);
    // cluster_offset(2) is where the data area starts; it uses the fields set above, so they must
    // be filled first.
    const std::uint64_t data = (g.cluster_offset(2)) / g.bps;
    const std::uint64_t clusters = (total - data) / g.spc;
    // The type follows from the cluster count alone, not from any label in the boot sector.
    g.bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    if (g.bits == 32) g.root_cluster = le(b, 44, 4);
    return g;
}

std::uint32_t get_fat(const std::string& image, const geometry& g, std::uint32_t c, std::uint32_t copy) {
    const std::vector<std::uint8_t> b = bytes(image, g.fat_offset(copy) + entry_at(g, c), 4);
    if (g.bits == 12) {
        const std::uint32_t v = le(b, 0, 2);
        // Two FAT12 entries share three bytes: entry 2 is the low 12 bits of the word at byte 3,
        // entry 3 the high 12 bits of the word at byte 4.
        return c & 1 ? v >> 4 : v & 0xFFF;
    }
    // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
    return le(b, 0, g.bits / 8) & (g.bits == 32 ? 0x0FFFFFFF : 0xFFFF);
}

void set_fat(const std::string& image, const geometry& g, std::uint32_t c, std::uint32_t value) {
    for (std::uint32_t k = 0; k < g.fats; ++k) {
        const std::uint64_t at = g.fat_offset(k) + entry_at(g, c);
        std::vector<std::uint8_t> out;
        if (g.bits == 12) {
            std::uint32_t v = le(bytes(image, at, 2), 0, 2);
            // Keeps the four bits that belong to the neighbouring entry: putting 123h in odd entry
            // 3 over the word ABCFh gives 123Fh.
            v = c & 1 ? (v & 0x000F) | value << 4 : (v & 0xF000) | (value & 0xFFF);
            out = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        } else {
            for (int n = 0; n < g.bits / 8; ++n) out.push_back(static_cast<std::uint8_t>(value >> (8 * n)));
        }
        patch(image, at, out);
    }
}

// Steps through whole 32-byte slots, so from must lie on a slot boundary. field needs at least 11
// bytes, as stored on disk: name and extension padded with spaces, no dot. The result is an offset
// in the file, not in the span.
std::uint64_t slot_at(const std::string& image, std::uint64_t from, std::uint64_t span, const std::string& field) {
    const std::vector<std::uint8_t> b = bytes(image, from, span);
    for (std::uint64_t k = 0; k + 32 <= b.size(); k += 32)
        if (std::memcmp(b.data() + k, field.data(), 11) == 0) return from + k;
    ADD_FAILURE() << "no slot \"" << field << "\"";
    return 0;
}

}  // namespace fat_image
