// The kit's one fork rule: a child forked once any thread of the kit or of its users
// was started uses none of them and starts none; it reads nothing ahead, splits nothing
// and names beside nothing. Whoever starts threads registers here what a fork must hold
// and let go, so that no thread holds a lock of the C library or of its owner while the
// process forks.
#pragma once

namespace pc::drive::detail {

// Whether this process is a child forked since this, or around_forks, was first called
// (any thread may ask).
bool forked();

// Registers, once per owner and before it starts a thread: hold() runs just before a
// fork, in the order of registration, and returns with the owner's threads holding
// nothing (no work under way, its locks held by the forking thread); let_go() runs
// just after it, in the reverse order, in the parent and in the child (the child
// already marked forked). Called on the walk's thread; at most a few owners.
void around_forks(void (*hold)(), void (*let_go)());

}  // namespace pc::drive::detail
