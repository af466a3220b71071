// Directories the drive could not list during a run, for the one line the machine
// writes after it (tree.h: unread_report): how many, the first few by host path, and
// why. A directory that could not be listed is left out of whatever asked for it, so
// without this line a folder the user cannot read would vanish from the run unsaid.
#pragma once
#include "pc/drive/tree/dirs.h"

namespace pc::drive::detail {

// dir, the directory resolved last, could not be listed; host_errno says why. One that
// was gone meanwhile (ENOENT, ENOTDIR) is not noted: there was nothing left to read.
// Each directory counts once, however often it was asked for.
void note_unread(const dir_ref& dir, int host_errno);

// Forgets all noted (a new mount).
void forget_unread();

}  // namespace pc::drive::detail
