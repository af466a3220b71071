// The host executable: starts the stand-in PC with the program's entry.
#include "main/main.h"
#include "pc/machine.h"

int main(int argc, char** argv) { return pc::run(argc, argv, vardolin::main); }
