#include "exec/index_paths.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "subscript/subscript_cells.h"
#include "subscript/subscript_list.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tl::index_paths {

namespace {

using subscript_detail::s_type_desc;

constexpr int64_t position_block = 1024;  // index elements converted at a time

// Element movers, one per kind of element, so the inner loops test no types: plain elements are
// raw bytes of their width, the others (texts, instances, handles) go through the counted copier.
template <size_t W>
struct s_raw_mover {
    int64_t size() const { return int64_t(W); }
    void one(const char* from, char* to) const { std::memcpy(to, from, W); }
    void run(const char* from, char* to, int64_t n) const { std::memmove(to, from, size_t(n) * W); }
};

struct s_counted_mover {
    s_type_desc t;
    int64_t size() const { return t.size; }
    void one(const char* from, char* to) const {
        if (from != to) copy_elements(t.type, t.desc, 1, t.size, from, to);
    }
    void run(const char* from, char* to, int64_t n) const {
        if (from != to) copy_elements(t.type, t.desc, n, t.size, from, to);
    }
};

template <class F>
void with_mover(const s_type_desc& t, F&& f) {
    if (type_has(t.type, TYPE_PLAIN)) {
        switch (t.size) {
        case 1: f(s_raw_mover<1>{}); return;
        case 2: f(s_raw_mover<2>{}); return;
        case 4: f(s_raw_mover<4>{}); return;
        case 8: f(s_raw_mover<8>{}); return;
        case 16: f(s_raw_mover<16>{}); return;
        default: break;
        }
    }
    f(s_counted_mover{t});
}

const char* bytes_of(const c_data& c) { return static_cast<const char*>(c.address()); }
char* bytes_of(c_data& c) { return static_cast<char*>(c.address()); }

// Calls f(k, position) for every index, its position clamped into 0 .. n-1. LONG64 indices are read
// in place, two at a time; other types are converted a block at a time, or all at once when the
// index array's elements are about to be overwritten (`whole`).
template <class F>
void for_each_position(const c_data& index, int64_t n, bool whole, F&& f) {
    const int64_t m = index.n_elements();
    if (m == 0) return;
    if (n <= 0) raise_error(E_RANGE);
    const int32_t t = index.type();
    if (t == LONG64 && !whole) {
        const int64_t* p = static_cast<const int64_t*>(index.address());
        int64_t k = 0;
        for (; k + 1 < m; k += 2) {
            f(k, clamp_index(p[k], n));
            f(k + 1, clamp_index(p[k + 1], n));
        }
        if (k < m) f(k, clamp_index(p[k], n));
        return;
    }
    if (!index.is_defined()) raise_error(E_UNDEF);
    const int64_t size = type_size(t);
    const int64_t chunk = whole ? m : std::min(m, position_block);
    std::vector<int64_t> positions(static_cast<size_t>(chunk));
    for (int64_t first = 0; first < m; first += chunk) {
        const int64_t c = std::min(chunk, m - first);
        index_clamp(c, uint32_t(t), bytes_of(index) + first * size, positions.data(), n);
        for (int64_t k = 0; k < c; ++k) f(first + k, positions[size_t(k)]);
    }
}

// Every position of an index array at once.
std::vector<int64_t> all_positions(const c_data& index, int64_t n) {
    std::vector<int64_t> positions(size_t(index.n_elements()));
    for_each_position(index, n, true, [&](int64_t k, int64_t p) { positions[size_t(k)] = p; });
    return positions;
}

bool same_type(const s_type_desc& a, const s_type_desc& b) {
    return a.type == b.type && a.desc == b.desc && a.sub == b.sub;
}

// The value in the target's element type: the value itself when it has that type and shares no
// storage with the target, else a converted copy in `work`.
const c_data& in_target_type(const c_data& target, const c_data& value, s_scoped_cell& work) {
    const s_type_desc t(target), v(value);
    const bool shares = value.address() == target.address();
    if (same_type(t, v) && !shares) return value;
    c_data& c = work.cell;
    if (!value.is_array()) {
        c.make_scalar(t.type, t.sub, t.desc);
        convert_element_typed(v.type, v.sub, v.desc, t.type, t.sub, t.desc, value.address(), c.address());
        return c;
    }
    if (t.type == STRUCT)
        c.set_struct_array_like(t.desc, *value.dims);
    else
        c.make_array_typed(t.type, t.sub, nullptr, *value.dims, false);
    convert_elements_typed(value.n_elements(), v.type, v.sub, v.desc, t.type, t.sub, t.desc, value.address(),
                           c.address());
    return c;
}

bool index_in(const c_data& index, const c_data& target) { return index.address() == target.address(); }

// P x Q of a two-dimensional view.
int64_t extent_p(const c_data& a) { return a.is_array() ? a.dims->extent(0) : 1; }
int64_t extent_q(const c_data& a) { return a.is_array() && a.dims->n_dims > 1 ? a.dims->extent(1) : 1; }

void make_like(const c_data& a, int64_t first, int64_t second, c_data& result) {
    const s_type_desc t(a);
    const int64_t extents[2] = {first, second};
    const uint32_t n = count_without_trailing_ones(2, extents);
    if (t.type == STRUCT)
        result.set_struct_array_dims(t.desc, n, extents);
    else
        result.make_array_extents_typed(t.type, t.sub, nullptr, n, extents, false);
}

}  // namespace

// ---- one index array ----

void gather_by_index(const c_data& source, const c_data& index, c_data& result) {
    if (result.n_elements() < index.n_elements()) raise_error(E_SIZE);
    const char* from = bytes_of(source);
    char* to = bytes_of(result);
    const bool whole = index_in(index, result);
    with_mover(s_type_desc(source), [&](auto move) {
        const int64_t size = move.size();
        for_each_position(index, source.n_elements(), whole,
                          [&](int64_t k, int64_t p) { move.one(from + p * size, to + k * size); });
    });
}

void scatter_by_index(c_data& target, const c_data& index, const c_data& source) {
    if (source.n_elements() < index.n_elements()) raise_error(E_SIZE);
    s_scoped_cell work;
    const c_data& value = in_target_type(target, source, work);
    const char* from = bytes_of(value);
    char* to = bytes_of(target);
    const bool whole = index_in(index, target);
    with_mover(s_type_desc(target), [&](auto move) {
        const int64_t size = move.size();
        for_each_position(index, target.n_elements(), whole,
                          [&](int64_t k, int64_t p) { move.one(from + k * size, to + p * size); });
    });
}

void scatter_scalar_by_index(c_data& target, const c_data& index, const c_data& scalar) {
    s_scoped_cell work;
    const char* from = bytes_of(in_target_type(target, scalar, work));
    char* to = bytes_of(target);
    const bool whole = index_in(index, target);
    with_mover(s_type_desc(target), [&](auto move) {
        const int64_t size = move.size();
        for_each_position(index, target.n_elements(), whole,
                          [&](int64_t, int64_t p) { move.one(from, to + p * size); });
    });
}

// ---- an index array in one dimension of a two-dimensional array ----

namespace {

// The lines an index array selects in a P x Q view: columns (positions in Q) or rows (in P). The
// packed form of the lines is [P, m] for columns and [m, Q] for rows.
struct s_lines {
    int64_t p_ext, q_ext;
    std::vector<int64_t> at;
    int64_t m;
    s_lines(const c_data& a, const c_data& index, bool columns)
        : p_ext(extent_p(a)), q_ext(extent_q(a)), at(all_positions(index, columns ? q_ext : p_ext)),
          m(int64_t(at.size())) {}
};

using one_element = std::integral_constant<int64_t, 1>;

// Calls f(array_offset, packed_offset, count) for every run of the lines in order: a column is one
// run of P elements; a row's elements lie P apart, each a run of one (passed as a constant, so its
// move is a single element's).
template <bool Columns, class F>
void for_each_run(const s_lines& l, F&& f) {
    if constexpr (Columns) {
        for (int64_t k = 0; k < l.m; ++k) f(l.at[size_t(k)] * l.p_ext, k * l.p_ext, l.p_ext);
    } else {
        for (int64_t k = 0; k < l.m; ++k)
            for (int64_t q = 0; q < l.q_ext; ++q) f(l.at[size_t(k)] + q * l.p_ext, k + q * l.m, one_element{});
    }
}

template <class M>
void move_count(const M& move, const char* from, char* to, int64_t n) {
    move.run(from, to, n);
}
template <class M>
void move_count(const M& move, const char* from, char* to, one_element) {
    move.one(from, to);
}

template <bool Columns>
void read_lines(const c_data& a, const c_data& index, c_data& result) {
    const s_lines l(a, index, Columns);
    if constexpr (Columns)
        make_like(a, l.p_ext, l.m, result);
    else
        make_like(a, l.m, l.q_ext, result);
    const char* from = bytes_of(a);
    char* to = bytes_of(result);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for_each_run<Columns>(l, [&](int64_t at, int64_t packed, auto n) {
            move_count(move, from + at * size, to + packed * size, n);
        });
    });
}

template <bool Columns>
void write_lines(c_data& a, const c_data& index, const c_data& value) {
    const s_lines l(a, index, Columns);
    if (value.n_elements() < l.m * (Columns ? l.p_ext : l.q_ext)) raise_error(E_SIZE);
    s_scoped_cell work;
    const char* from = bytes_of(in_target_type(a, value, work));
    char* to = bytes_of(a);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for_each_run<Columns>(l, [&](int64_t at, int64_t packed, auto n) {
            move_count(move, from + packed * size, to + at * size, n);
        });
    });
}

template <bool Columns>
void fill_lines(c_data& a, const c_data& index, const c_data& scalar) {
    const s_lines l(a, index, Columns);
    s_scoped_cell work;
    const char* from = bytes_of(in_target_type(a, scalar, work));
    char* to = bytes_of(a);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for_each_run<Columns>(l, [&](int64_t at, int64_t, auto n) {
            for (int64_t e = 0; e < int64_t(n); ++e) move.one(from, to + (at + e) * size);
        });
    });
}

}  // namespace

void read_columns_by_index(const c_data& a, const c_data& index, c_data& result) { read_lines<true>(a, index, result); }
void read_rows_by_index(const c_data& a, const c_data& index, c_data& result) { read_lines<false>(a, index, result); }
void write_columns_by_index(c_data& a, const c_data& index, const c_data& value) { write_lines<true>(a, index, value); }
void write_rows_by_index(c_data& a, const c_data& index, const c_data& value) { write_lines<false>(a, index, value); }
void fill_columns_by_index(c_data& a, const c_data& index, const c_data& scalar) { fill_lines<true>(a, index, scalar); }
void fill_rows_by_index(c_data& a, const c_data& index, const c_data& scalar) { fill_lines<false>(a, index, scalar); }

// ---- an array stored from a scalar position ----

void store_run_at(c_data& target, int64_t position, const c_data& source) {
    const int64_t n = target.n_elements();
    const int64_t p = resolve_index(position, n);
    const int64_t count = source.n_elements();
    if (count > n - p) raise_error(E_RANGE);
    s_scoped_cell work;
    const char* from = bytes_of(in_target_type(target, source, work));
    char* to = bytes_of(target);
    with_mover(s_type_desc(target), [&](auto move) { move.run(from, to + p * move.size(), count); });
}

}  // namespace tl::index_paths
