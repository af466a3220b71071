// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "main/main.h"
namespace vardolin {
int main(int) { return 0; }
void show_title() {}
}  // namespace vardolin
