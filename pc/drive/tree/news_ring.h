// A ring of the kernel's (io_uring) used as a flag the kernel raises: a poll armed on
// the table of mounts and one on the queue of watch reports. The change that makes
// either ready wakes its poll inside the changing system call, and the wake-up marks
// the ring's shared flags before that call returns; so a look at two words of shared
// memory tells that nothing changed, without asking the kernel.
//
// The ring's work waits for its maker to ask (deferred task work), so it must be asked
// on the thread that made it, and never in a forked child (the ring is memory shared
// with the parent). The walk's thread alone makes, asks and lets go of it.
#pragma once

namespace pc::drive::detail {

// Makes the ring and arms both polls (a negative queue is left out): false when the
// kernel offers no ring here (missing, disabled, refused), or when this is a forked
// child. The polls see every change since each descriptor was opened.
bool open_news_ring(int mounts, int queue);
// Lets go of it (a forked child forgets it: the parent's still).
void close_news_ring();

// Whether the ring is open and may be asked on this thread.
bool news_ring_here();

// Whether either poll may have fired: false only when neither has. No system call.
bool news_ring_stirred();

// Runs the polls' wake-ups and takes their results: whether the table of mounts
// changed, whether the queue has reports. False when the ring failed (then closed).
bool take_news_ring(bool& mounts, bool& reports);
// Arms again the polls taken, once what they reported was read: one armed on a ready
// descriptor fires at once, so nothing that came meanwhile is missed. False when the
// ring failed (then closed).
bool rearm_news_ring();

}  // namespace pc::drive::detail
