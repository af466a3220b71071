// The ring that flags news of the host (news_ring.h), over liburing.
//
// Why "no news" can be read from memory: a poll armed here sits on the descriptor's
// wait queue; the change that makes the descriptor ready (a report queued, a mount
// made or undone) wakes it inside the changing system call, and the wake-up queues the
// poll's work and sets IORING_SQ_TASKRUN in the shared flags before that call returns.
// With the work deferred, it runs only when the maker asks (io_uring_enter), which
// clears the flag before it takes the work: a wake-up meanwhile is either run then or
// raises the flag again. A poll armed on a descriptor already ready completes at once,
// into the completion queue. So: flag down and queue empty, no poll has fired.
//
// Without deferred work the kernel may run the polls' work at any return to user space
// (another task work of the thread's), and clears the flag only after running it: a
// wake-up in between would leave its work queued and the flag down. So only deferred
// work will do, and a kernel without it gets no ring here.
//
// State: the walk's thread's alone (it makes the ring, asks it and lets it go).
#include "pc/drive/tree/news_ring.h"

#include <liburing.h>
#include <poll.h>

#include <cerrno>
#include <cstdint>

#include "pc/drive/threads/fork.h"
#include "pc/drive/tree/test_seams.h"

namespace pc::drive::detail {

bool refuse_news_ring = false;

namespace {

// Each ring made gets a number, never reused, and its maker's thread keeps it: the
// thread that holds the open ring's number made it (a thread's id may be reused).
std::uint64_t rings_made = 0;
thread_local std::uint64_t made_here = 0;

// The polls, by tag: the table of mounts (marked on a change by POLLPRI|POLLERR) and
// the queue of reports (readable).
constexpr int polls = 2;
constexpr unsigned poll_events[polls] = {POLLPRI, POLLIN};

struct news_ring {
    io_uring ring{};
    bool open = false;
    std::uint64_t number = 0;  // rings_made when it was made
    int fd[polls] = {-1, -1};
    bool armed[polls] = {false, false};
};
news_ring& state() {
    static news_ring s;
    return s;
}

void shut(news_ring& s) {
    if (!s.open) return;
    if (!forked()) io_uring_queue_exit(&s.ring);  // a child's copy is the parent's ring
    s = news_ring{};
}

// Arms every poll not armed: false when the kernel took fewer than asked.
bool arm(news_ring& s) {
    int asked = 0;
    for (int tag = 0; tag < polls; ++tag) {
        if (s.fd[tag] < 0 || s.armed[tag]) continue;
        io_uring_sqe* sqe = io_uring_get_sqe(&s.ring);
        if (!sqe) return false;
        io_uring_prep_poll_add(sqe, s.fd[tag], poll_events[tag]);
        io_uring_sqe_set_data64(sqe, static_cast<std::uint64_t>(tag));
        s.armed[tag] = true;
        ++asked;
    }
    if (asked == 0) return true;
    int done;
    do done = io_uring_submit(&s.ring);
    while (done == -EINTR);
    return done == asked;
}

}  // namespace

bool open_news_ring(int mounts, int queue) {
    news_ring& s = state();
    shut(s);
    if (refuse_news_ring || forked() || mounts < 0) return false;
    io_uring_params p{};
    p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
    if (io_uring_queue_init_params(4, &s.ring, &p) != 0) return false;
    s.open = true;
    s.number = made_here = ++rings_made;
    s.fd[0] = mounts;
    s.fd[1] = queue;
    if (arm(s)) return true;
    shut(s);
    return false;
}

void close_news_ring() { shut(state()); }

bool news_ring_here() {
    const news_ring& s = state();
    return s.open && s.number == made_here && !forked();
}

bool news_ring_stirred() {
    news_ring& s = state();
    return (io_uring_smp_load_acquire(s.ring.sq.kflags) & IORING_SQ_TASKRUN) != 0 ||
           io_uring_cq_ready(&s.ring) != 0;
}

bool take_news_ring(bool& mounts, bool& reports) {
    mounts = reports = false;
    news_ring& s = state();
    int got;
    do got = io_uring_get_events(&s.ring);  // runs the wake-ups' work
    while (got == -EINTR);
    bool failed = got < 0;
    io_uring_cqe* cqe;
    unsigned head, seen = 0;
    io_uring_for_each_cqe(&s.ring, head, cqe) {
        ++seen;
        const std::uint64_t tag = cqe->user_data;
        if (tag >= polls) continue;
        s.armed[tag] = false;
        (tag == 0 ? mounts : reports) = true;
        if (cqe->res < 0) failed = true;  // the poll could not be armed: no flag to trust
    }
    io_uring_cq_advance(&s.ring, seen);
    if (failed) shut(s);
    return !failed;
}

bool rearm_news_ring() {
    news_ring& s = state();
    if (arm(s)) return true;
    shut(s);
    return false;
}

bool news_by_ring() { return news_ring_here(); }

}  // namespace pc::drive::detail
