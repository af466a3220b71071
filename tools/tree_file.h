// put_file: one small file of a generated test or benchmark tree (bench/fat_tree.cpp,
// tools/dos/disktree.cpp), written whole and given a fixed modification time
// (1995-01-01), so that the same arguments always make the same tree.
#pragma once

#include <sys/types.h>
#include <utime.h>

#include <cstdio>
#include <string>

inline bool put_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const utimbuf t{788918400, 788918400};
    return std::fclose(f) == 0 && ok && ::utime(path.c_str(), &t) == 0;
}
