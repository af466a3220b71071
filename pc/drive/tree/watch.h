// Watches on the directories the drive keeps resolved (resolve.cpp), so that a call
// asks the kernel once whether anything changed, instead of looking at every kept
// directory again.
//
// A watch reports every change that moves a directory's change time: an entry made,
// removed or renamed in it, the directory itself renamed, removed or its attributes
// changed. A directory with a watch and no report since the look that followed the
// watch's start is as it was then. Without a watch (a file system whose changes the
// host may not report, no watches left, a forked child: its events would be the
// parent's), the caller looks at the directory as before.
#pragma once
#include <cstdint>
#include <vector>

namespace pc::drive::detail {

// Starts watching (at mount) the file system of root_fd, when its changes are all
// reported here; stops watching all (at unmount).
void start_watches(int root_fd);
void stop_watches();

// A watch on the directory open as fd: its number, or -1 when there is none.
int watch_dir(int fd);
void unwatch(int wd);

// Watches a reader starts (ahead.h) on a directory it reads, for the walk to take over
// when it enters the directory. Threads: any. *news_before is the count of news read
// (read_news) before the watch started: a report of the watch after its start comes
// in a later one.
int watch_ahead(int fd, std::uint64_t& news_before);
// A watch started ahead that the walk did not take. Threads: any.
void unwatch_ahead(int wd);
// The walk takes over watch wd, started when the count of news read was news_before:
// whether it has not reported since (a report of a watch started ahead is kept for
// that question; lost reports count as reports of all).
bool take_watch(int wd, std::uint64_t news_before);

// What changed since last asked, in one question to the kernel: whether the host's
// mounts moved, the watches that reported (each once), and whether reports were lost
// (then every watch counts as reported). Each time it reads reports it counts one news
// read, after noting for each watch that reported which count that was.
struct host_news {
    bool mounts_moved = false;
    bool all_dirs = false;
    std::vector<int> dirs;
};
void read_news(host_news& out);

}  // namespace pc::drive::detail
