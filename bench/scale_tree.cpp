// scale_tree [--every-attr] DIR FILES: makes a drive-like host tree of FILES files under
// DIR, for the scale benchmark. DIR must not exist yet; its parent must. With
// --every-attr every file and directory carries user.DOSATTRIB, as on a share whose
// server stores DOS attributes; the tree is otherwise the same.
//
// Directories form a tree of fan-out 16 (directory i's parent is (i-1)/16, 0 being DIR
// itself), each holding 20 files, the last fewer. Of a directory's files 16 are drawn,
// without repeats in that directory, from one pool of 4096 names with a Zipf (s = 1)
// weight, so the first names recur in most directories and hundreds recur in hundreds;
// the other 4 are names seen nowhere else (up to 6,000,000 files). The pool mixes plain
// 8.3 names in either case, long names (many with one six-character stem, so one
// directory needs ~1 to ~N), names whose case-folds clash, and names with bytes of 80h
// and up in UTF-8, some outside code page 437. Files are empty but sparse-sized
// (log-uniform up to 1 MiB), with scattered modification times from 1975 on, a few
// read-only, a few with user.DOSATTRIB.
//
// The same arguments always make the same tree: every directory draws from a generator
// seeded by its number, so the threads that fill directories do not change it. On
// success prints "files F dirs D" (D counts DIR itself) and exits 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t fan_out = 16;
constexpr std::size_t files_per_dir = 20;
constexpr std::size_t pooled_per_dir = 16;
constexpr std::size_t pool_size = 4096;

// splitmix64: small, fast, and fine for picking names.
struct rng {
    std::uint64_t s;
    explicit rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

const char* const stems[] = {
    "readme", "makefile", "index", "setup", "install", "config", "main", "util", "data",
    "report", "notes", "letter", "invoice", "photo", "menu", "help", "license", "changes",
    "todo", "list", "budget", "resume", "autoexec", "command", "himem", "mouse", "driver",
    "print", "font", "sound", "music", "game", "save", "level", "map", "sprite", "title",
    "intro", "credits", "order", "form", "table", "chart", "draft", "final", "backup",
    "old", "new", "temp", "test", "debug", "trace", "error", "output", "input", "result",
    "summary", "minutes", "agenda", "memo", "contract", "address", "phone", "calendar",
    "diary", "journal", "recipe", "story", "poem", "chapter", "appendix", "figure", "logo",
    "banner", "icon", "cursor", "palette", "screen", "window", "dialog", "string", "keys",
    "macro", "script", "batch", "module", "unit", "lib", "common", "types", "defs", "global",
    "stdio", "string", "vector", "parser", "lexer", "symbol", "hash", "tree", "graph",
    "queue", "stack", "buffer", "cache", "disk", "file", "dir", "path", "name", "user",
    "group", "access", "login", "passwd", "host", "net", "mail", "news", "ftp", "www",
};
const char* const exts[] = {
    "txt", "doc", "c", "h", "cpp", "exe", "com", "bat", "sys", "ini", "cfg", "dat", "bak",
    "log", "obj", "lib", "pas", "asm", "bas", "hlp", "jpg", "gif", "bmp", "pcx", "wav",
    "mid", "voc", "xls", "wk1", "dbf", "zip", "arj", "lzh", "htm", "pdf", "ps", "tex",
    "me", "1st", "ovl", "drv", "fon", "ttf", "new", "old", "tmp", "$$$", "",
};
// Long names: each of these stems recurs with many suffixes, so one directory may hold
// several with the same six-character alias stem.
const char* const long_stems[] = {
    "Meeting notes ", "Annual Report ", "Quarterly figures ", "Copy of letter ",
    "Holiday photos ", "Project plan v", "Untitled document ", "Screenshot from ",
    "invoice-2019-", "backup-of-", "My Documents ", "Program Files ",
};
const char* const long_exts[] = {".txt", ".docx", ".jpeg", ".html", ".xlsx", ".tar.gz", ".json", ""};
// Ready-made odd names: fold clashes, leading dots, many dots, bytes of 80h and up.
const char* const odd_names[] = {
    "Makefile", "MAKEFILE", "makefile", "ReadMe.txt", "README.TXT", "readme.TXT",
    ".profile", ".config", ".bashrc", "a.b.c.d", "archive.tar.gz", "jquery.min.js",
    "package.json", "index.html", "style.css", "My Picture.JPG", "file name.txt",
    "caf\xc3\xa9.txt", "r\xc3\xa9sum\xc3\xa9.doc", "\xc3\x9c" "bersicht.txt",
    "na\xc3\xafve.c", "\xc3\x84rger.dat", "pi\xc3\xb1" "ata.jpg", "sm\xc3\xb6rg\xc3\xa5s.txt",
    "fa\xc3\xa7" "ade.htm", "\xc3\xa9t\xc3\xa9.wav", "\xce\xb1\xce\xb2\xce\xb3.txt",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0.doc",
    "emoji \xf0\x9f\x98\x80.txt", "\xc2\xa3price.lst", "na\xc3\xafve file.text",
};
const char* const dir_names[] = {
    "src", "docs", "lib", "bin", "data", "include", "test", "old", "backup", "photos",
    "music", "games", "tools", "util", "dos", "windows", "temp", "work", "projects", "letters",
    "reports", "archive", "misc", "new", "images", "sounds", "fonts", "drivers", "help",
    "samples", "Program Files", "My Documents", "Old Projects", "caf\xc3\xa9", "1994",
    "1995", "1996", "1997", "private", "shared", "public", "net", "mail", "save", "levels",
};

static_assert(fan_out <= std::size(dir_names), "siblings must differ");

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The pool, distinct names in Zipf rank order (the first is drawn most often).
std::vector<std::string> make_pool() {
    rng r(4096);
    std::vector<std::string> pool;
    std::set<std::string> have;
    auto add = [&](std::string name) {
        if (name.empty() || !have.insert(name).second) return;
        pool.push_back(std::move(name));
    };
    for (const char* n : odd_names) add(n);  // spread over the ranks below
    std::vector<std::string> odd(pool.begin(), pool.end());
    pool.clear();
    while (pool.size() + odd.size() < pool_size) {
        double kind = r.unit();
        std::string name;
        if (kind < 0.78) {
            name = stems[r.below(std::size(stems))];
            if (r.unit() < 0.45) name += std::to_string(r.below(100));
            if (name.size() > 8) name.resize(8);
            std::string ext = exts[r.below(std::size(exts))];
            if (!ext.empty()) name += "." + ext;
            if (r.unit() < 0.25) name = upper(name);
        } else {
            name = long_stems[r.below(std::size(long_stems))] + std::to_string(1 + r.below(60)) +
                   long_exts[r.below(std::size(long_exts))];
        }
        add(name);
    }
    for (std::size_t i = 0; i < odd.size(); ++i)
        pool.insert(pool.begin() + static_cast<long>(std::min(pool.size(), 3 + i * 97)), odd[i]);
    return pool;
}

std::vector<double> zipf_cdf(std::size_t n) {
    std::vector<double> cdf(n);
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) cdf[k] = sum += 1.0 / static_cast<double>(k + 1);
    for (double& c : cdf) c /= sum;
    return cdf;
}

// The names of one directory's subdirectories: consecutive names of the list from a
// starting point of its own, so siblings never repeat and cousins often share names.
std::vector<std::string> child_names(std::size_t dir, std::size_t children) {
    rng r(dir ^ 0xD1D1D1D1ull);
    std::size_t start = r.below(std::size(dir_names));
    std::vector<std::string> out;
    for (std::size_t k = 0; k < children; ++k) out.push_back(dir_names[(start + k) % std::size(dir_names)]);
    return out;
}

struct plan {
    std::size_t files = 0, dirs = 0;
    std::vector<std::string> rel;  // each directory's host path below DIR ("" for DIR)
};

plan make_plan(std::size_t files) {
    plan p;
    p.files = files;
    p.dirs = std::max<std::size_t>(1, (files + files_per_dir - 1) / files_per_dir);
    p.rel.resize(p.dirs);
    for (std::size_t parent = 0; parent * fan_out + 1 < p.dirs; ++parent) {
        std::size_t first = parent * fan_out + 1;
        std::vector<std::string> names = child_names(parent, std::min(fan_out, p.dirs - first));
        const std::string up = p.rel[parent].empty() ? "" : p.rel[parent] + "/";
        for (std::size_t k = 0; k < names.size(); ++k) p.rel[first + k] = up + names[k];
    }
    return p;
}

// A name seen in no other directory: a camera-style counter, 1,200,000 before it repeats.
std::string unique_name(std::size_t serial) {
    static const char* const prefix[] = {"dsc", "img", "pic", "scn", "cap", "frm", "vid", "snd",
                                         "rec", "pho", "cam", "shot"};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%05zu.jpg", prefix[(serial / 100000) % std::size(prefix)],
                  serial % 100000);
    return buf;
}

struct shared {
    const plan* p;
    const std::vector<std::string>* pool;
    const std::vector<double>* cdf;
    int root_fd;
    bool every_attr = false;
    std::atomic<std::size_t> next_dir{0};
    std::atomic<bool> failed{false};
};

// The pool's name at the rank where the cumulative weight first reaches u.
const std::string& drawn(const shared& s, double u) {
    std::size_t at = static_cast<std::size_t>(std::lower_bound(s.cdf->begin(), s.cdf->end(), u) - s.cdf->begin());
    return (*s.pool)[std::min(at, s.pool->size() - 1)];
}

bool fill_dir(shared& s, std::size_t dir) {
    const plan& p = *s.p;
    const std::string& rel = p.rel[dir];
    int fd = dir == 0 ? ::dup(s.root_fd)
                      : ::openat(s.root_fd, rel.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    rng r(dir + 1);
    std::size_t count = std::min(files_per_dir, p.files - dir * files_per_dir);
    std::set<std::string> used;
    std::size_t first_child = dir * fan_out + 1;
    if (first_child < p.dirs)
        for (const std::string& n : child_names(dir, std::min(fan_out, p.dirs - first_child))) used.insert(n);
    bool ok = true;
    for (std::size_t k = 0; k < count && ok; ++k) {
        std::string name;
        if (k < pooled_per_dir) {
            do name = drawn(s, r.unit());
            while (used.count(name));
        } else {
            name = unique_name(dir * (files_per_dir - pooled_per_dir) + (k - pooled_per_dir));
        }
        used.insert(name);
        double roll = r.unit();
        mode_t mode = roll < 0.03 ? 0444 : 0644;
        int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (f < 0) {
            std::fprintf(stderr, "scale_tree: %s/%s: %s\n", rel.c_str(), name.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        off_t size = r.unit() < 0.05 ? 0 : static_cast<off_t>(std::exp2(r.unit() * 20));
        // 1975 to 2024: a few before 1980, which DOS shows as its first day.
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = 157766400 + static_cast<time_t>(r.below(1546300800));
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ok = ::ftruncate(f, size) == 0 && ::futimens(f, times) == 0;
        double x = r.unit();
        if (ok && (x < 0.03 || s.every_attr)) {
            const char* v = x < 0.02 || x >= 0.03 ? "0x20" : x < 0.025 ? "0x21" : "0x22";
            // A file system without extended attributes still makes a good tree.
            ::fsetxattr(f, "user.DOSATTRIB", v, std::strlen(v), 0);
        }
        ::close(f);
    }
    ::close(fd);
    return ok;
}

void worker(shared& s) {
    for (;;) {
        std::size_t dir = s.next_dir.fetch_add(1);
        if (dir >= s.p->dirs || s.failed) return;
        if (!fill_dir(s, dir)) s.failed = true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool every_attr = argc > 1 && std::strcmp(argv[1], "--every-attr") == 0;
    if (every_attr) {
        --argc;
        ++argv;
    }
    if (argc != 3 || std::atol(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: scale_tree [--every-attr] DIR FILES\n");
        return 2;
    }
    const std::string top = argv[1];
    const plan p = make_plan(static_cast<std::size_t>(std::atol(argv[2])));
    const std::vector<std::string> pool = make_pool();
    const std::vector<double> cdf = zipf_cdf(pool.size());

    if (::mkdir(top.c_str(), 0755) != 0) {
        std::fprintf(stderr, "scale_tree: %s: %s\n", top.c_str(), std::strerror(errno));
        return 1;
    }
    int root_fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root_fd < 0) {
        std::fprintf(stderr, "scale_tree: %s: %s\n", top.c_str(), std::strerror(errno));
        return 1;
    }
    // Parents come before their children in number order.
    for (std::size_t d = 1; d < p.dirs; ++d)
        if (::mkdirat(root_fd, p.rel[d].c_str(), 0755) != 0) {
            std::fprintf(stderr, "scale_tree: %s: %s\n", p.rel[d].c_str(),
                         std::strerror(errno));
            return 1;
        }

    shared s{&p, &pool, &cdf, root_fd};
    s.every_attr = every_attr;
    if (every_attr)
        for (std::size_t d = 0; d < p.dirs; ++d)
            ::setxattr((top + "/" + p.rel[d]).c_str(), "user.DOSATTRIB", "0x10", 4, 0);
    unsigned hw = std::thread::hardware_concurrency();
    unsigned n = std::max(1u, std::min(8u, hw));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(worker, std::ref(s));
    worker(s);
    for (auto& t : threads) t.join();
    ::close(root_fd);
    if (s.failed) return 1;
    std::printf("files %zu dirs %zu\n", p.files, p.dirs);
    return 0;
}
