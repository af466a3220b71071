// The run sequence and the title screen.
#pragma once

namespace vardolin {

int main(int argc);
void show_title();

}  // namespace vardolin
