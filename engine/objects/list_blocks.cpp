// The chunked form of c_list: a chain of 992-slot blocks with a cursor on the block found last.
#include "objects/container_list.h"

#include "core/error.h"
#include "core/memory.h"

#include <cstdlib>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tl {

namespace {

// A block's live elements are the n consecutive slots starting at first, with free slots on either
// side of them. The inserts, takes and merges below all rely on first + n staying at or below 992.
constexpr int64_t slots = list_block_slots;
constexpr int64_t half = list_block_half;

// Blocks of emptied lists wait here for the next ones, so that a long list made again and again
// does not take fresh pages from the system each time (main thread only, as the lists are).
struct s_spare_blocks {
    s_list_block* top = nullptr;
    int64_t count = 0;
};
// Once this many blocks are waiting, further freed blocks go back to the system.
constexpr int64_t spare_block_limit = 2048;

s_spare_blocks& spare_blocks() {
    static s_spare_blocks spare;
    return spare;
}

s_list_block* new_block() {
    s_spare_blocks& spare = spare_blocks();
    s_list_block* b = spare.top;
    if (b) {
        spare.top = b->next;
        --spare.count;
    } else {
        b = static_cast<s_list_block*>(std::malloc(sizeof(s_list_block)));
        if (!b) {
            list_block_cache_flush();
            b = static_cast<s_list_block*>(std::malloc(sizeof(s_list_block)));
        }
        if (!b) raise_error_number(E_OOM, int64_t(sizeof(s_list_block)));
    }
    // A reused block still holds old handles in its slots, so first and n alone say what is live.
    // Starting in the middle lets an empty block grow either way without a shift.
    b->first = half;
    b->n = 0;
    b->prev = b->next = nullptr;
    return b;
}

// A block's elements moved so that they start at slot to.
void shift_to(s_list_block* b, int64_t to) {
    if (to == b->first) return;
    std::memmove(static_cast<void*>(b->slots + to), b->slots + b->first, size_t(b->n) * sizeof(s_heap_handle));
    b->first = to;
}

// A new block after b takes b's last 496 elements at slots 248 to 743.
s_list_block* split_after(s_list_block* b) {
    s_list_block* nb = new_block();
    nb->first = half / 2;
    nb->n = half;
    std::memcpy(static_cast<void*>(nb->slots + nb->first), b->slots + b->first + (b->n - half),
                size_t(half) * sizeof(s_heap_handle));
    b->n -= half;
    nb->prev = b;
    nb->next = b->next;
    if (b->next) b->next->prev = nb;
    b->next = nb;
    return nb;
}

// A new block before b takes b's first 496 elements at slots 248 to 743.
s_list_block* split_before(s_list_block* b) {
    s_list_block* nb = new_block();
    nb->first = half / 2;
    nb->n = half;
    std::memcpy(static_cast<void*>(nb->slots + nb->first), b->slots + b->first, size_t(half) * sizeof(s_heap_handle));
    b->first += half;
    b->n -= half;
    nb->next = b;
    nb->prev = b->prev;
    if (b->prev) b->prev->next = nb;
    b->prev = nb;
    return nb;
}

}  // namespace

void list_block_free(s_list_block* b) {
    s_spare_blocks& spare = spare_blocks();
    if (spare.count >= spare_block_limit) {
        std::free(b);
        return;
    }
    b->next = spare.top;
    spare.top = b;
    ++spare.count;
}

void list_block_cache_flush() {
    s_spare_blocks& spare = spare_blocks();
    while (spare.top) {
        s_list_block* next = spare.top->next;
        std::free(spare.top);
        spare.top = next;
    }
    spare.count = 0;
}

void c_list::raise_changed() { raise_error(E_CHANGED); }

void c_list::convert_to_chunks() {
    s_list_block* last = nullptr;
    for (int64_t at = 0; at < count; at += list_chunk_fill) {
        s_list_block* b = new_block();
        b->first = list_chunk_first;
        b->n = std::min(list_chunk_fill, count - at);
        // The last block takes whatever remains, so it may hold fewer elements than the others.
        std::memcpy(static_cast<void*>(b->slots + b->first), array + first + at, size_t(b->n) * sizeof(s_heap_handle));
        b->prev = last;
        if (last) last->next = b;
        else head = b;
        last = b;
    }
    tail = last;
    cursor = nullptr;
    cursor_first = 0;
    mem_free(array);
    array = nullptr;
    first = end = capacity = 0;
    chunked = 1;
}

void c_list::free_blocks() {
    for (s_list_block* b = head; b;) {
        // The link is read first because list_block_free overwrites it with the spare chain's
        // link.
        s_list_block* next = b->next;
        list_block_free(b);
        b = next;
    }
    head = tail = cursor = nullptr;
    cursor_first = 0;
}

// Needs 0 <= p < count, since the walks have no end check. With count 3000, p 1400 and the cursor
// on a full block starting at 992, the cursor is 408 away against 1400 from the head, so the walk
// starts there and gives offset 408.
s_list_block* c_list::locate(int64_t p, int64_t& offset) {
    // From the nearer end, or from the cursor when it is nearer still.
    const bool from_head = p < count - p;
    const int64_t distance = from_head ? p : count - p;
    s_list_block* b;
    int64_t at;
    if (cursor && std::llabs(p - cursor_first) < distance) {
        b = cursor;
        at = cursor_first;
        if (p > cursor_first) {
            while (p >= at + b->n) {
                at += b->n;
                b = b->next;
            }
        } else {
            while (p < at) {
                b = b->prev;
                at -= b->n;
            }
        }
    } else if (from_head) {
        b = head;
        at = 0;
        while (p >= at + b->n) {
            at += b->n;
            b = b->next;
        }
    } else {
        b = tail;
        at = count - b->n;
        while (p < at) {
            b = b->prev;
            at -= b->n;
        }
    }
    cursor = b;
    cursor_first = at;
    offset = p - at;
    return b;
}

void c_list::chunk_insert(int64_t p, s_heap_handle h) {
    if (!head) head = tail = new_block();
    s_list_block* b;
    int64_t o = 0;
    if (p == 0) {
        b = head;
    } else if (p == count) {
        b = tail;
        o = b->n;
    } else {
        b = locate(p, o);
    }
    if (o == 0) {
        // To the front of the block.
        if (b->n == slots) {
            s_list_block* nb = split_before(b);
            if (head == b) head = nb;
            cursor = nullptr;
            b = nb;
        } else if (b->first == 0) {
            // The + 1 guarantees a free slot in front even for 991 elements, which move to slot 1.
            // With 600 elements the new start is 196.
            shift_to(b, (slots + 1 - b->n) / 2);
        }
        b->slots[--b->first] = h;
        ++b->n;
    } else if (o == b->n) {
        // To the back of the block.
        if (b->n == slots) {
            b = split_after(b);
            if (tail == b->prev) tail = b;
            cursor = nullptr;
        } else if (b->first + b->n == slots) {
            // The block is not full here, so first is at least 1 and halving it frees at least one
            // slot at the back.
            shift_to(b, b->first / 2);
        }
        b->slots[b->first + b->n] = h;
        ++b->n;
    } else {
        if (b->n == slots) {
            s_list_block* nb = split_after(b);
            if (tail == b) tail = nb;
            cursor = nullptr;
            // The new block holds the old offsets from 496 up, so offset 700 becomes 204 there.
            if (o >= half) {
                b = nb;
                o -= half;
            }
        }
        if (b->first > 0) {
            std::memmove(static_cast<void*>(b->slots + b->first - 1), b->slots + b->first, size_t(o) * sizeof(s_heap_handle));
            --b->first;
        } else {
            // With first at 0 and the block not full, the free room must be at the back, so the
            // later elements move up instead.
            s_heap_handle* at = b->slots + b->first + o;
            std::memmove(static_cast<void*>(at + 1), at, size_t(b->n - o) * sizeof(s_heap_handle));
        }
        b->slots[b->first + o] = h;
        ++b->n;
    }
    ++count;
    // An element added in an earlier block pushes the cursor's block one index up. An insert into
    // the cursor's own block leaves its start index as it was.
    if (cursor && cursor != b && p < cursor_first) ++cursor_first;
}

s_heap_handle c_list::chunk_take(int64_t p) {
    if (count == 0 || !head) raise_error_number(E_INVSIZE, count);
    s_list_block* b;
    s_heap_handle h;
    if (p == 0) {
        b = head;
        h = b->slots[b->first++];
    } else if (p == count - 1) {
        b = tail;
        h = b->slots[b->first + b->n - 1];
    } else {
        int64_t o = 0;
        b = locate(p, o);
        s_heap_handle* at = b->slots + b->first + o;
        h = *at;
        std::memmove(static_cast<void*>(at), at + 1, size_t(b->n - o - 1) * sizeof(s_heap_handle));
    }
    --b->n;
    --count;
    // This comes before balancing, which may free the cursor's block and clear the cursor.
    if (cursor && cursor != b && p < cursor_first) --cursor_first;
    chunk_balance(b);
    return h;
}

// Keeps blocks from staying sparse after a take, by merging with a neighbour or borrowing one
// element from it. A block with 496 or more elements, or the sole block, is left alone and the
// cursor stays valid.
void c_list::chunk_balance(s_list_block* b) {
    if (count == 0) {
        free_blocks();
        return;
    }
    if (b->n >= half || (b == head && b == tail)) return;
    // a and c become neighbours in list order, with b as c only when it is the last block.
    s_list_block* a = b->next ? b : b->prev;
    s_list_block* c = a->next;
    const int64_t sum = a->n + c->n;
    // A merged block has at most 991 elements, so the next insert into it needs no split.
    if (sum <= slots - 1) {
        // c merges into a.
        const int64_t to = (slots - sum) / 2;
        // Moving a down makes room for c behind it. With 495 and 400 elements, a moves to slot 48
        // if it starts later, and c lands at 543 to 942.
        if (to < a->first) shift_to(a, to);
        std::memcpy(static_cast<void*>(a->slots + a->first + a->n), c->slots + c->first, size_t(c->n) * sizeof(s_heap_handle));
        a->n = sum;
        a->next = c->next;
        if (c->next) c->next->prev = a;
        else tail = a;
        list_block_free(c);
    } else if (c->n < a->n) {
        // a's last element to the front of c.
        if (c->first == 0) shift_to(c, (slots + 1 - c->n) / 2);
        c->slots[--c->first] = a->slots[a->first + a->n - 1];
        --a->n;
        ++c->n;
    } else {
        // c's first element to the end of a.
        if (a->first + a->n == slots) {
            const int64_t f = a->first;
            // Halves the free space in front, rounding down: 495 elements starting at 497 move to
            // 248, which leaves 249 free slots at the back.
            shift_to(a, f - (f - 1) / 2 - 1);
        }
        a->slots[a->first + a->n] = c->slots[c->first++];
        ++a->n;
        --c->n;
    }
    // The cursor may point to the freed block, or its start index may have changed.
    cursor = nullptr;
}

}  // namespace tl
