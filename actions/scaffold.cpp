// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "actions/actions.h"
namespace vardolin {
void cmd_attribute(browser&) {}
void cmd_compare(browser&) {}
void cmd_delete(browser&) {}
void cmd_rename(browser&) {}
}  // namespace vardolin
