// The pool of found nodes, sorted chunk by chunk as the walk goes, and the merge of its
// chunks that relinks the catalogue once.
//
// A name is at most 13 bytes with its NUL, so two 64-bit keys hold all of it (bytes
// after the NUL taken as zero): comparing the keys as unsigned numbers is comparing the
// names byte by byte. The low 16 bits of the second key are below every name byte; they
// carry a node's place in its chunk while the chunk is sorted, and the chunk's number
// in the merge, so no two keys are ever equal and the order of equal names is the
// order found without a stable sort.
//
// Invariant: pool[0..count) are the pooled nodes in found order, except that every
// whole chunk of chunk_size before sorted_to is in catalogue order within itself.
// A pooled node is kept as its 32-bit distance from a base near the first node's
// address, so the pool costs four bytes a file; a node out of that reach ends the
// pool, and it and every later node are left to the linked merge. Nothing here
// allocates: the pool and its scratch are fixed tables.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "scan/order.h"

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

std::uint32_t pool[capacity];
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

// The name's key, its 16 low bits zero.
key key_of(const file_node* n) {
    unsigned char b[16] = {};
    std::memcpy(b, n->name, strnlen(n->name, sizeof n->name));
    key k{0, 0};
    for (int i = 0; i < 8; ++i) k.hi = k.hi << 8 | b[i];
    for (int i = 8; i < 14; ++i) k.lo = k.lo << 8 | b[i];
    k.lo <<= 16;
    return k;
}

key scratch[chunk_size];
[[maybe_unused]] key spare[roomy ? chunk_size : 1];  // a 16-bit build sorts without it
std::uint32_t gathered[chunk_size];

// Byte d of a key, from the most significant.
unsigned byte_of(const key& k, int d) {
    return static_cast<unsigned>((d < 8 ? k.hi >> (56 - 8 * d) : k.lo >> (120 - 8 * d)) & 0xFF);
}

// Sorts a[0, n), whose keys agree before byte d and are all distinct, spreading them by
// byte d into spare and back, then each group by the next byte: far fewer mispredicted
// branches than comparing. Small groups, and the bytes that only number the nodes, are
// left to std::sort.
[[maybe_unused]] void spread(key* a, key* tmp, std::size_t n, int d) {
    while (n > 64 && d < 14) {
        std::uint32_t count[256] = {};
        for (std::size_t i = 0; i < n; ++i) ++count[byte_of(a[i], d)];
        if (count[byte_of(a[0], d)] == n) {  // one group: on to the next byte
            ++d;
            continue;
        }
        std::uint32_t at[256];
        std::uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            at[b] = sum;
            sum += count[b];
        }
        for (std::size_t i = 0; i < n; ++i) tmp[at[byte_of(a[i], d)]++] = a[i];
        std::memcpy(a, tmp, n * sizeof *a);
        std::size_t from = 0;
        for (int b = 0; b < 256; ++b) {
            if (count[b] > 1) spread(a + from, tmp + from, count[b], d + 1);
            from += count[b];
        }
        return;
    }
    std::sort(a, a + n);
}

// Sorts pool[from, from + n) in catalogue order, equal names as found.
void sort_chunk(std::size_t from, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        scratch[i] = key_of(node_at(from + i));
        scratch[i].lo |= i;
    }
    if constexpr (roomy)
        spread(scratch, spare, n, 0);
    else
        std::sort(scratch, scratch + n);  // a few dozen keys, and a small stack
    for (std::size_t i = 0; i < n; ++i) gathered[i] = pool[from + (scratch[i].lo & 0xFFFF)];
    std::memcpy(pool + from, gathered, n * sizeof pool[0]);
}

// One chunk's place in the merge, which goes from the greatest node down: the key of
// its next node (the chunk's number in the low bits), where that node stands and where
// the chunk begins.
struct head {
    key k;
    std::size_t at, begin;
};

// Nodes of a chunk are read this far ahead, so the misses on them overlap.
constexpr std::size_t lead = 8;

void load(head& h, std::size_t chunk) {
    if (h.at >= h.begin + lead) __builtin_prefetch(node_at(h.at - lead));
    h.k = key_of(node_at(h.at));
    h.k.lo |= chunk;
}

// A binary max-heap of chunk heads, by key.
head heads[max_chunks];
std::uint16_t heap[max_chunks];

void sift_down(std::size_t i, std::size_t size) {
    const std::uint16_t top = heap[i];
    for (;;) {
        std::size_t c = 2 * i + 1;
        if (c >= size) break;
        if (c + 1 < size && heads[heap[c]].k < heads[heap[c + 1]].k) ++c;
        if (!(heads[top].k < heads[heap[c]].k)) break;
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

// The list is built from its end, each node linked in front of the one taken before:
// so the nodes touched last, the ones most likely still in the cache, are the first,
// where the next reader of the catalogue starts.
node_run order_take() {
    if (count > sorted_to) sort_chunk(sorted_to, count - sorted_to);
    const std::size_t chunks = (count + chunk_size - 1) / chunk_size;
    std::size_t size = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        heads[c].begin = c * chunk_size;
        heads[c].at = std::min(count, heads[c].begin + chunk_size) - 1;
        load(heads[c], c);
        heap[size++] = static_cast<std::uint16_t>(c);
    }
    for (std::size_t i = size / 2; i-- > 0;) sift_down(i, size);

    file_node* first = nullptr;
    file_node* last = nullptr;
    while (size > 0) {
        head& h = heads[heap[0]];
        file_node* n = node_at(h.at);
        n->next = first;
        first = n;
        if (last == nullptr) last = n;
        if (h.at > h.begin) {
            --h.at;
            load(h, heap[0]);
        } else {
            heap[0] = heap[--size];
        }
        sift_down(0, size);
    }
    order_drop();
    return {first, last};
}

}  // namespace vardolin
