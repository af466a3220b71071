// SCAFFOLD: placeholder body so the run sequence links; the browser's owner replaces it.
#include "browse/browse.h"
namespace vardolin {
void browse() {}
}  // namespace vardolin
