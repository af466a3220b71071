// The room's one fork rule (see ahead.h): a child forked once any thread of this room
// was started uses none of them and starts none; it reads nothing ahead, splits
// nothing and names beside nothing. Only this room's files include this.
#pragma once

namespace pc::drive::detail {

// Whether this process is such a child.
bool forked();

// Before the room starts its first thread: registers, once, what a fork does. Before
// it, reading ahead is held with no read under way, then the pool with no split under
// way, so that no thread of the room holds a lock of the C library or of the room;
// after it both are let go in the parent and in the child, and the child is marked.
void watch_forks();

// What the fork holds: defined by the reader (ahead.cpp) and the pool (pool.cpp).
void hold_reading();
void let_reading_go();
void hold_splits();
void let_splits_go();

}  // namespace pc::drive::detail
