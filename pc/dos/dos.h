// DOS as a whole: the drive it serves, its current directory, the disk transfer address,
// open handles and searches. INT 21h enters through pc::int21 (pc/regs.h).
#pragma once
#include <string>

namespace pc::dos {

// Power-on DOS state over the mounted drive: current directory the start directory,
// handles 5-19 free, no searches, the disk transfer address at a default block.
void reset();

// The start directory, a DOS path such as "\DOS\UTIL" ("\" for the root). False with a
// message when it does not name a directory of the drive.
bool set_start_dir(const std::string& dos_path, std::string& error);
// The start directory from the host's current directory: its DOS path when it lies inside
// the drive, else the root.
void start_from_host_cwd();

// The current directory as "\DOS\UTIL" ("\" for the root), for dumps and tests.
std::string current_dir();

// Redirections of the start-up (redirect.cpp). Name is a DOS path of the drive, or a
// DOS device (NUL, CON, ...) in any directory of it. 0, or the DOS error code with the
// stream left as it was.
int redirect_stdin(const std::string& dos_name);
int redirect_stdout(const std::string& dos_name, bool append);
// After the run: the redirected standard output closed (on an image, its entry written).
// False, with a message, when any of its bytes or its close could not be written.
bool close_redirections(std::string& error);

}  // namespace pc::dos
