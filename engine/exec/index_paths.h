// Direct element paths for the subscript shapes that need no general subscript list: one index
// array into any array, an index array in one dimension of a two-dimensional array with '*' in the
// other, and an array stored from a scalar position. Every index is clamped into the indexed
// range (negative to 0, past the end to the last element); index arrays of any numeric type are
// converted to 64-bit positions a block at a time. Sizes and ranges are checked before anything is
// stored. The value passed for a store is converted to the target's type first when it differs
// (the caller has checked that the two types may be combined).
#pragma once

#include <cstdint>

namespace tl {

class c_data;

namespace index_paths {

// result[k] = source[index[k]]; the result must already hold at least as many elements of the
// source's type as there are indices (else E_SIZE).
void gather_by_index(const c_data& source, const c_data& index, c_data& result);
// target[index[k]] = source[k]; E_SIZE when the source has fewer elements than there are indices,
// extra source elements are ignored.
void scatter_by_index(c_data& target, const c_data& index, const c_data& source);
// target[index[k]] = scalar for every k.
void scatter_scalar_by_index(c_data& target, const c_data& index, const c_data& scalar);

// A two-dimensional array A of P x Q (a vector counts as P x 1, a scalar as 1 x 1) and an index
// array idx of m indices. Columns are A[*, idx[k]] (runs of P elements, indices clamped to Q),
// rows A[idx[k], *] (Q elements P apart, indices clamped to P). The read forms make the result:
// P x m for columns, m x Q for rows.
void read_columns_by_index(const c_data& a, const c_data& index, c_data& result);
void read_rows_by_index(const c_data& a, const c_data& index, c_data& result);
// The value V is shaped like the read result (P x m, m x Q); E_SIZE when it has fewer elements.
void write_columns_by_index(c_data& a, const c_data& index, const c_data& value);
void write_rows_by_index(c_data& a, const c_data& index, const c_data& value);
void fill_columns_by_index(c_data& a, const c_data& index, const c_data& scalar);
void fill_rows_by_index(c_data& a, const c_data& index, const c_data& scalar);

// The source's elements into the target from element `position` on (resolved like a scalar
// subscript, E_RANGE outside), converted to the target's type; E_RANGE when the run would pass
// the end of the target.
void store_run_at(c_data& target, int64_t position, const c_data& source);

}  // namespace index_paths
}  // namespace tl
