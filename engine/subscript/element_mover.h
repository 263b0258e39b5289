// The record that every element mover of subscripting takes, the run kinds of the (at most two)
// dimensions a mover walks itself, the kernel tables, and the outer walk over the remaining
// dimensions that the read and write drivers share.
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_struct_desc;
class c_subscript;

struct gather_args {
    int32_t type;
    int32_t sub_kind;
    c_struct_desc* desc;
    int64_t elem_size;
    int32_t plain;
    void* target_at;  // writes: the indexed side
    void* result_at;  // reads: the contiguous side
    void* source_at;  // reads: the indexed side
    void* values_at;  // writes: the contiguous side, or the one value of a broadcast
    int64_t count1;
    int64_t step1;
    int64_t scale1;
    const int64_t* indices1;
    int64_t count2;
    int64_t step2;
    int64_t scale2;
    const int64_t* indices2;
};

// Run kinds of a run dimension.
enum e_run_kind : int32_t {
    RUN_NONE = 0,
    RUN_CONTIGUOUS = 1,
    RUN_STRIDED = 2,
    RUN_LIST_FIRST = 3,  // index list on dimension 0
    RUN_LIST_LATER = 4,  // index list on a later dimension
};

using mover_kernel = void (*)(const gather_args&);

// Kernel index 5 x k2 + k1. Null entries: index 0 (the drivers move one element themselves) and
// pairs that never occur.
inline constexpr int32_t mover_table_size = 25;
extern const mover_kernel gather_kernel_table[mover_table_size];
extern const mover_kernel scatter_kernel_table[mover_table_size];
// Broadcast entries (1,0) and (2,0) are the fill kernels.
extern const mover_kernel broadcast_kernel_table[mover_table_size];

// The members by pair, for callers that know their pair (the executor's fast paths).
template <int K1, int K2>
void gather_kernel(const gather_args& g);
template <int K1, int K2>
void scatter_kernel(const gather_args& g);
template <int K1, int K2>
void broadcast_kernel(const gather_args& g);

// One value into count1 contiguous elements, or count1 elements step1 elements apart.
void fill_elements(const gather_args& g);
void fill_elements_strided(const gather_args& g);

// The record's element description and run dimensions for a resolved list over the indexed array
// (the source of a read, the target of a write). Returns the kernel index 5 x k2 + k1.
int32_t setup_runs(const c_subscript& list, const c_data& indexed, gather_args& g);

// Sets the position vector (the list's extents) from the records' current positions; positions of
// index-list run dimensions become 0, since the kernel adds the list offsets.
void load_positions(c_subscript& list);
// Steps the dimensions above the highest run dimension; false when every dimension is done.
bool advance_positions(c_subscript& list);

}  // namespace tl
