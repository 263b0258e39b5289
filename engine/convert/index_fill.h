// Arithmetic sequences in arrays: the per-type index generators (0, 1, 2, ... or
// START + k x INCREMENT), the two index fills and the range-array builder [first : last : step].
#pragma once

#include <cstdint>

#include "core/kernel_args.h"
#include "core/type_table.h"

namespace tl {

class c_data;
class c_tpool;
struct s_worker_job;

// Direction of a sequence: element i of a part is base + i, base - i, or base + i x INCREMENT.
enum e_index_direction : int32_t {
    INDEX_STEP = 0,
    INDEX_UP = 1,
    INDEX_DOWN = -1,
};

// START and INCREMENT are held in the element type, as DOUBLEs when use_double is set, or as
// LONG64s for a STRING result without use_double.
struct s_index_sequence {
    const void* start;
    const void* increment;
    const int32_t* direction;
    const uint8_t* use_double;
};

// Generator arguments (kernel_args): count and first (k0) of the part; result = the part's first
// element; a = pointer to the wide flag (uint8_t: STRING texts take 22 columns instead of 12);
// extra = address of an s_index_sequence, or 0 for plain indices.
void indgen_string(const kernel_args* args);

// Per type code: the twelve numeric generators, indgen_string, and null for STRUCT, POINTER,
// OBJREF and undefined.
extern const element_kernel indgen_table[type_table_size];

// Fills an array with the indices of its elements (no sequence).
void fill_indices(c_data& array);
// Fills an array with START + k x INCREMENT, in double precision for an integer or STRING array
// when START or INCREMENT is floating or complex.
void fill_indices_start_step(c_data& array, c_data& start, c_data& increment);
// Makes the cell the vector first, first + c, ... up to last (c = increment, or +-1 without
// one) of type `type` (complex types give their real type). E_INTERN for a zero increment,
// E_ARRSIZE for an empty or reversed range.
void make_range(c_data& cell, int32_t type, c_data& first, c_data& last, c_data* increment);

// The pool that runs the fills (the executor installs its own). Without one, the fill's single
// part runs directly on the calling thread, as the pool would run it. Returns the previous pool.
c_tpool* set_index_fill_pool(c_tpool* pool);

}  // namespace tl
