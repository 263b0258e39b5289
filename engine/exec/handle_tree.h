// The tree of numbered handles behind the HANDLE_* routines: each handle holds one value, has at
// most one parent and an ordered list of children.
#pragma once

#include "core/data_cell_traits.h"
#include "core/seg_vector.h"
#include "core/vector.h"

#include <cstdint>
#include <cstring>

namespace tl {

struct s_handle {
    c_data value;
    s_handle* parent;
    s_handle* first_child;
    s_handle* last_child;
    s_handle* prev_sibling;
    s_handle* next_sibling;
    s_handle* free_link;
    s_handle* hash_next;  // chain of the number hash
    int64_t number;       // the number the language sees; 0 while free
    uint32_t slot;
    uint32_t child_count;
};

template <>
struct object_traits<s_handle> {
    static void construct(s_handle* h) {
        std::memset(static_cast<void*>(h), 0, sizeof *h);
        h->value.init();
    }
    static void assign(s_handle& dst, const s_handle& src) = delete;
    static void release(s_handle& h) { h.value.release(); }
};

// Where a handle goes relative to another: top level, first child, last child, sibling before.
enum e_handle_place : int32_t {
    HANDLE_TOP = 0,
    HANDLE_FIRST_CHILD = 1,
    HANDLE_LAST_CHILD = 2,
    HANDLE_BEFORE = 3,
};

// What handle_info reports per handle.
enum e_handle_info : int32_t {
    HANDLE_INFO_FIRST_CHILD = 0,
    HANDLE_INFO_CHILD_COUNT = 1,
    HANDLE_INFO_PARENT = 2,
    HANDLE_INFO_NEXT_SIBLING = 3,
};

struct c_handle_table {
    c_seg_vector<s_handle> records;  // indexed by slot; records never move, slot 0 is never used
    s_handle* free_list = nullptr;
    int64_t next_number = 1;
    c_vector<s_handle*> buckets;  // number hash; the count of buckets is a power of two
    uint32_t live = 0;

    void init();
    void destroy();
    s_handle* record(uint32_t slot) { return &records.at(slot); }
    s_handle* find_record(int64_t number) const;

    // Hash bookkeeping; reserve_one grows the buckets before a record is taken.
    void reserve_one();
    void hash_insert(s_handle* h);
    void hash_remove(s_handle* h);
};

// Slot of a live handle number, 0 when the number is not live.
uint32_t handle_table_find(const c_handle_table& table, int64_t number);
// A new handle placed relative to handle `relative` (unused for HANDLE_TOP); its value is undefined.
s_handle* handle_create(c_handle_table& table, int64_t relative, int32_t mode);
// Frees a handle and first all its descendants. The caller unlinks it from its parent first.
void handle_free(c_handle_table& table, s_handle* record);
// For each of n numbers, the first child's number, the child count, the parent's number or the
// next sibling's number (0 where there is none). A number that is 0 or not live raises E_INVHND.
void handle_info(const c_handle_table& table, int64_t n, const int64_t* numbers, int64_t* out, int32_t mode);
// Moves a handle with its subtree to a place relative to `target`.
void handle_move(c_handle_table& table, int64_t moved, int64_t target, int32_t mode);
void handle_link(s_handle* record, s_handle* target, int32_t mode);
void handle_unlink(s_handle* parent, s_handle* record);

}  // namespace tl
