// The pool of found nodes, sorted chunk by chunk as the walk goes, and the merge of its
// chunks that relinks the catalogue once.
//
// A name is at most 13 bytes with its NUL, so two 64-bit keys hold all of it (the bytes
// after the NUL are zero): comparing the keys as unsigned numbers is comparing the
// names byte by byte. The low 16 bits of the second key are below every name byte; they
// carry a node's place in its chunk (a 16-bit build) or a distinct name's number while
// the chunk is sorted, and the chunk's number in the merge, so no two keys are ever
// equal and the order of equal names is the order found without a stable sort.
//
// Invariant: pool[0..count) are the pooled nodes in found order, except that every
// whole chunk of chunk_size before sorted_to is in catalogue order within itself.
// A pooled node is kept as its 32-bit distance from a base near the first node's
// address, so the pool costs four bytes a file; a node out of that reach ends the
// pool, and it and every later node are left to the linked merge. Nothing here
// allocates: the pool and its scratch are fixed tables. The merge that links the list
// has every node's key in hand, in order, so it finds the runs of equal names too:
// after it the nodes are never read in order again while they are in the cache. The
// groups made from those runs are the last memory the run takes, at its peak: so the
// sort's tables are given back to the machine before the merge, and the pool as the
// merge passes it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/order.h"
#include "pc/crt/heap.h"

namespace vardolin {

namespace {

// A 16-bit machine's data segment holds a few thousand nodes at most: small tables
// (3 KB) serve it, and the linked merge sorts whatever lies beyond them. Here they
// reach 8M files; only what is used of them becomes resident, 4 bytes a file.
constexpr bool roomy = sizeof(void*) >= 8;
constexpr std::size_t chunk_size = roomy ? std::size_t{1} << 15 : 64;
constexpr std::size_t max_chunks = roomy ? 256 : 8;
constexpr std::size_t capacity = chunk_size * max_chunks;
static_assert(chunk_size <= 0x10000 && max_chunks <= 0x10000);

// Page-aligned here, so a stretch of it that the merge has passed is whole pages.
alignas(roomy ? 4096 : 4) std::uint32_t pool[capacity];
std::uintptr_t base = 0;
std::size_t room = capacity;
std::size_t limit = capacity;  // room, or fewer once a node was out of reach
constexpr std::uintptr_t reach = 0xFFFFFFFFu;
std::size_t count = 0;
std::size_t sorted_to = 0;
const file_node* pool_list = nullptr;  // the sentinel the pool belongs to
file_node* pooled_after = nullptr;
file_node* pooled_last = nullptr;      // the last node pooled, in found order

file_node* node_at(std::size_t i) { return reinterpret_cast<file_node*>(base + pool[i]); }

struct key {
    std::uint64_t hi, lo;
};

bool operator<(const key& a, const key& b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }

// Whether two keys are of the same name, whatever their low 16 bits.
bool same_name(const key& a, const key& b) { return a.hi == b.hi && (a.lo ^ b.lo) >> 16 == 0; }

// A big-endian word of eight name bytes from p, as the machine holds them.
std::uint64_t word_at(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

// The name's key, its 16 low bits zero: the 14 bytes of the field as two words. A
// pooled node was filled by add_file, which copies the name into a zero-filled node, so
// every byte from the NUL on is zero already.
key key_of(const file_node* n) {
    static_assert(sizeof n->name == 14);
    return {word_at(n->name), word_at(n->name + 6) << 16};  // bytes 8-13 on top of lo
}

key scratch[chunk_size];
[[maybe_unused]] key spare[roomy ? chunk_size : 1];  // a 16-bit build sorts without it
std::uint32_t gathered[chunk_size];

constexpr int name_bytes = 14;  // the bytes of a key that come from the name
constexpr std::size_t small_group = 64;

// The first byte in which some key of a[0, n) differs from a[0]; 16 when none does.
[[maybe_unused]] int first_difference(const key* a, std::size_t n) {
    std::uint64_t hi = 0, lo = 0;
    for (std::size_t i = 1; i < n; ++i) {
        hi |= a[i].hi ^ a[0].hi;
        lo |= a[i].lo ^ a[0].lo;
    }
    if (hi != 0) return __builtin_clzll(hi) / 8;
    return lo != 0 ? 8 + __builtin_clzll(lo) / 8 : 16;
}

// Sorts the n keys at src, which agree before byte d and are all distinct, into home:
// src itself, or the same place in the other table (other), which is src's scratch.
// The keys are spread by byte d into other, then each group by the next byte back into
// src, and so on: far fewer mispredicted branches than comparing, and a group is copied
// home only once it is in order. Spreading keeps the order a group comes in, and the
// chunk comes in found order, so a group whose names agree throughout is in order; a
// run of bytes all its keys share is passed over at once. Small groups are left to
// std::sort.
[[maybe_unused]] void spread(key* src, key* other, bool home_is_src, std::size_t n, int d) {
    std::uint32_t count[256];
    for (;;) {
        if (n <= small_group) {
            std::sort(src, src + n);
            break;
        }
        if (d >= name_bytes) break;  // the same name throughout: in found order
        const std::uint64_t key::*word = d < 8 ? &key::hi : &key::lo;
        const int shift = d < 8 ? 56 - 8 * d : 120 - 8 * d;
        std::memset(count, 0, sizeof count);
        for (std::size_t i = 0; i < n; ++i) ++count[(src[i].*word >> shift) & 0xFF];
        if (count[(src[0].*word >> shift) & 0xFF] == n) {
            d = first_difference(src, n);  // one group: on to the first byte that splits it
            continue;
        }
        std::uint32_t at[256];
        std::uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            at[b] = sum;
            sum += count[b];
        }
        for (std::size_t i = 0; i < n; ++i) other[at[(src[i].*word >> shift) & 0xFF]++] = src[i];
        std::size_t from = 0;
        for (int b = 0; b < 256; ++b) {
            if (count[b] > 1)
                spread(other + from, src + from, !home_is_src, count[b], d + 1);
            else if (count[b] == 1 && home_is_src)
                src[from] = other[from];
            from += count[b];
        }
        return;
    }
    if (!home_is_src) std::memcpy(other, src, n * sizeof *src);
}

// The distinct names of a chunk, found through an open-addressed table twice the size
// of a chunk: a slot holds a name's number plus one, 0 when free. Each pooled node's
// name number, and per name first its count of nodes, then where its next node goes.
constexpr int slot_bits = roomy ? 16 : 1;
static_assert(std::size_t{1} << slot_bits >= 2 * chunk_size || !roomy);
[[maybe_unused]] std::uint16_t slot_of[std::size_t{1} << slot_bits];
[[maybe_unused]] std::uint16_t name_of[roomy ? chunk_size : 1];
[[maybe_unused]] std::uint32_t place[roomy ? chunk_size : 1];

[[maybe_unused]] std::size_t slot_for(const key& k) {
    const std::uint64_t h = (k.hi * 0x9E3779B97F4A7C15ull ^ k.lo) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h >> (64 - slot_bits));
}

// The chunk's distinct names into scratch, numbered in the order first found, and each
// node's number into name_of; the count of names returned.
[[maybe_unused]] std::size_t distinct_names(std::size_t from, std::size_t n) {
    constexpr std::size_t mask = (std::size_t{1} << slot_bits) - 1;
    std::memset(slot_of, 0, sizeof slot_of);
    std::size_t names = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const key k = key_of(node_at(from + i));
        std::size_t s = slot_for(k);
        std::size_t name;
        for (;; s = (s + 1) & mask) {
            if (slot_of[s] == 0) {
                name = names++;
                slot_of[s] = static_cast<std::uint16_t>(names);
                scratch[name] = k;
                place[name] = 0;
                break;
            }
            const key& seen = scratch[slot_of[s] - 1];
            if (seen.hi == k.hi && seen.lo == k.lo) {
                name = slot_of[s] - 1u;
                break;
            }
        }
        name_of[i] = static_cast<std::uint16_t>(name);
        ++place[name];
    }
    return names;
}

// Sorts pool[from, from + n) in catalogue order, equal names as found. Most names of a
// drive come again and again: only the distinct ones are sorted (they are all unequal,
// so their numbers in the low bits never decide), then every node goes to the place of
// its name in found order.
void sort_chunk(std::size_t from, std::size_t n) {
    if constexpr (roomy) {
        const std::size_t names = distinct_names(from, n);
        for (std::size_t j = 0; j < names; ++j) scratch[j].lo |= j;
        spread(scratch, spare, true, names, 0);
        std::uint32_t at = 0;
        for (std::size_t r = 0; r < names; ++r) {
            std::uint32_t& p = place[scratch[r].lo & 0xFFFF];
            const std::uint32_t nodes = p;
            p = at;
            at += nodes;
        }
        for (std::size_t i = 0; i < n; ++i) gathered[place[name_of[i]]++] = pool[from + i];
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            scratch[i] = key_of(node_at(from + i));
            scratch[i].lo |= i;
        }
        std::sort(scratch, scratch + n);  // a few dozen keys, and a small stack
        for (std::size_t i = 0; i < n; ++i) gathered[i] = pool[from + (scratch[i].lo & 0xFFFF)];
    }
    std::memcpy(pool + from, gathered, n * sizeof pool[0]);
}

// The last chunk is sorted: the tables of the sort go back to the machine before the
// merge makes the groups, whose memory they would add to at the peak.
void forget_sorting() {
    if constexpr (roomy) {
        pc::discard(scratch, sizeof scratch);
        pc::discard(spare, sizeof spare);
        pc::discard(gathered, sizeof gathered);
        pc::discard(slot_of, sizeof slot_of);
        pc::discard(name_of, sizeof name_of);
        pc::discard(place, sizeof place);
    }
}

// The merge gives back what it has passed of a chunk, a stretch at a time; chunks are
// whole stretches, so each stretch is page-aligned.
constexpr std::size_t stretch = roomy ? 4096 : chunk_size;
static_assert(chunk_size % stretch == 0);

// One chunk's place in the merge, which goes from the least node up: the key of its
// next node (the chunk's number in the low bits), where that node stands and where
// the chunk ends.
struct head {
    key k;
    std::size_t at, end;
};

// Nodes of a chunk are read this far ahead, so the misses on them overlap.
constexpr std::size_t lead = 8;

void load(head& h, std::size_t chunk) {
    if (h.at + lead < h.end) __builtin_prefetch(node_at(h.at + lead));
    h.k = key_of(node_at(h.at));
    h.k.lo |= chunk;
}

// A binary min-heap of chunk heads, by key.
head heads[max_chunks];
std::uint16_t heap[max_chunks];

void sift_down(std::size_t i, std::size_t size) {
    const std::uint16_t top = heap[i];
    for (;;) {
        std::size_t c = 2 * i + 1;
        if (c >= size) break;
        if (c + 1 < size && heads[heap[c + 1]].k < heads[heap[c]].k) ++c;
        if (!(heads[heap[c]].k < heads[top].k)) break;
        heap[i] = heap[c];
        i = c;
    }
    heap[i] = top;
}

}  // namespace

void order_start(file_node* after) {
    count = sorted_to = 0;
    limit = room;
    pool_list = file_list;
    pooled_after = after;
    pooled_last = nullptr;
}

void order_drop() { order_start(nullptr); pool_list = nullptr; }

bool order_add(file_node* node) {
    if (count >= limit) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(node);
    if (count == 0) base = at > reach / 2 ? at - reach / 2 : 0;
    if (at < base || at - base > reach) {
        limit = count;  // the nodes pooled stay a prefix of those found
        return false;
    }
    pool[count++] = static_cast<std::uint32_t>(at - base);
    pooled_last = node;
    if (count - sorted_to == chunk_size) {
        sort_chunk(sorted_to, chunk_size);
        sorted_to = count;
    }
    return true;
}

std::size_t order_room(std::size_t nodes) {
    const std::size_t was = room;
    room = std::min(nodes, capacity);
    return was;
}

bool order_holds(const file_node* list) { return list != nullptr && list == pool_list; }

file_node* order_after() { return pooled_after; }

file_node* order_last() { return pooled_last; }

// Each node is linked behind the one taken before; a run of equal names is told of
// once the node after it is linked, or the list ends.
node_run order_take(repeat_fn on_repeat, void* to) {
    if constexpr (!order_tells_runs) on_repeat = nullptr;
    if (count > sorted_to) sort_chunk(sorted_to, count - sorted_to);
    forget_sorting();
    const std::size_t chunks = (count + chunk_size - 1) / chunk_size;
    std::size_t size = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        heads[c].at = c * chunk_size;
        heads[c].end = std::min(count, heads[c].at + chunk_size);
        load(heads[c], c);
        heap[size++] = static_cast<std::uint16_t>(c);
    }
    for (std::size_t i = size / 2; i-- > 0;) sift_down(i, size);

    file_node* first = nullptr;
    file_node** link = &first;
    file_node* n = nullptr;
    const file_node* run = nullptr;
    std::size_t run_size = 0;
    key run_key{};
    auto tell = [&] {
        if (run_size >= 2 && !on_repeat(run, run_size, to)) on_repeat = nullptr;
    };
    while (size > 0) {
        head& h = heads[heap[0]];
        n = node_at(h.at);
        *link = n;
        link = &n->next;
        if (on_repeat != nullptr) {
            if (run_size != 0 && same_name(h.k, run_key)) {
                ++run_size;
            } else {
                tell();
                run = n;
                run_size = 1;
                run_key = h.k;
            }
        }
        if (++h.at % stretch == 0 && roomy)
            pc::discard(&pool[h.at - stretch], sizeof pool[0] * stretch);
        if (h.at < h.end) {
            const key was = h.k;
            load(h, heap[0]);
            // The same name from the same chunk: the same key, still the least. (A
            // 16-bit build's few chunks gain less by it than its code costs.)
            if (roomy && h.k.hi == was.hi && h.k.lo == was.lo) continue;
        } else {
            heap[0] = heap[--size];
        }
        sift_down(0, size);
    }
    *link = nullptr;
    if (on_repeat != nullptr) tell();
    if constexpr (roomy) pc::discard(pool, sizeof pool[0] * count);
    order_drop();
    return {first, n};
}

}  // namespace vardolin
