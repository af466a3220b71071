// Two small sets that one naming of a directory (names.cpp) keeps on the side, each
// open addressing over a power of two of slots at least twice what it may hold, in a
// vector its caller keeps between namings: the next N of each alias stem, and the
// hashes of the DOS names it has given.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/drive/tree/alias.h"
#include "pc/drive/tree/nametable.h"

namespace pc::drive::detail {

// Per stem, every N below next is known taken: a shortcut for big directories, where
// many names share a stem.
// Threads: its naming's.
class next_alias {
public:
    struct slot {
        alias_stem stem;
        std::uint32_t next = 0;  // 0 for a free slot
    };
    next_alias(std::vector<slot>& slots, std::size_t stems) : slots_(slots) {
        slots_.assign(std::bit_ceil(std::max<std::size_t>(stems * 2, 2)), {});
    }
    // The stem's next N, 1 for a stem not seen before.
    std::uint32_t& of(const alias_stem& stem) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = dir_names::hash_of(stem.bytes()) & mask;
        while (slots_[i].next && slots_[i].stem.bytes() != stem.bytes()) i = (i + 1) & mask;
        if (!slots_[i].next) slots_[i] = {stem, 1};
        return slots_[i].next;
    }

private:
    std::vector<slot>& slots_;
};

// The DOS names one naming gives, by hash, to tell most names free without searching
// the table: when the table held no names before, all it holds are given here. A slot
// holds hash | 1, so that 0 marks it free (a few more names are searched for).
// Threads: its naming's.
class given_names {
public:
    given_names(std::vector<std::uint32_t>& slots, const dir_names& t, std::size_t names)
        : slots_(slots), all_(t.size() == 0) {
        slots_.assign(all_ ? std::bit_ceil(std::max<std::size_t>(names * 2, 2)) : 0, 0);
    }
    bool taken(dir_names& t, std::string_view dos, std::uint32_t hash) const {
        return (!all_ || maybe(hash)) && t.find_dos(dos, hash);
    }
    void add(std::uint32_t hash) {
        if (!all_) return;
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = hash | 1;
    }

private:
    bool maybe(std::uint32_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask; slots_[i]; i = (i + 1) & mask)
            if (slots_[i] == (hash | 1)) return true;
        return false;
    }

    std::vector<std::uint32_t>& slots_;
    const bool all_;  // the table holds only names given here
};

}  // namespace pc::drive::detail
