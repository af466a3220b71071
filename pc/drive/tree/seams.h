// Points inside the drive's operations where a test can act as another process would,
// at the moment the drive is most exposed to it. Empty in every normal run.
#pragma once
#include <functional>

namespace pc::drive::detail {

// Called by rename once the source and the target directory are looked up, just
// before the host rename.
extern std::function<void()> before_rename;

}  // namespace pc::drive::detail
