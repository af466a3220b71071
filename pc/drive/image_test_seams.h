// Test seams of the image drive: the mounted volume itself, for test entries and
// fuzz targets that cut changes short or compare it with the core's own. No normal run
// reaches for it.
#pragma once
#include "pc/fat/fat.h"

namespace pc::drive::image {

// The volume that mount took.
fat::volume& volume();

}  // namespace pc::drive::image
