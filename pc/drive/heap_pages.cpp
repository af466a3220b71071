// The heap's pages made resident ahead of its blocks on the thread the kit keeps for
// it (threads/pages.h), so that the walk, which cuts the blocks, does not fault them in.
#include "pc/crt/heap.h"
#include "pc/drive/drive.h"
#include "pc/drive/threads/pages.h"

namespace pc::drive {

void lend_heap_a_thread() { heap::populate_with({detail::populate_soon, detail::populate_settle}); }

}  // namespace pc::drive
