// show_title: the screen that stands while the directories are read. Each line is
// printed where set_cursor has just put the cursor.
#include "main/main.h"
#include "sys/sys.h"
#include "pc/crt/stdio.h"

namespace vardolin {

void show_title() {
    clear_screen();
    set_cursor(2, 20);
    pc::printf("Vardolin Version 1.00\n");
    set_cursor(10, 20);
    pc::printf("Reading Directories\n");
    set_cursor(23, 5);
    pc::printf("Copyright (C) 2026 The Vardolin authors. MIT License.\n");
}

}  // namespace vardolin
