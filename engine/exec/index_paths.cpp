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

void read_columns_by_index(const c_data& a, const c_data& index, c_data& result) {
    const int64_t p_ext = extent_p(a), q_ext = extent_q(a);
    const std::vector<int64_t> columns = all_positions(index, q_ext);
    const int64_t m = int64_t(columns.size());
    make_like(a, p_ext, m, result);
    const char* from = bytes_of(a);
    char* to = bytes_of(result);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for (int64_t k = 0; k < m; ++k) move.run(from + columns[size_t(k)] * p_ext * size, to + k * p_ext * size, p_ext);
    });
}

void read_rows_by_index(const c_data& a, const c_data& index, c_data& result) {
    const int64_t p_ext = extent_p(a), q_ext = extent_q(a);
    const std::vector<int64_t> rows = all_positions(index, p_ext);
    const int64_t m = int64_t(rows.size());
    make_like(a, m, q_ext, result);
    const char* from = bytes_of(a);
    char* to = bytes_of(result);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for (int64_t k = 0; k < m; ++k)
            for (int64_t q = 0; q < q_ext; ++q)
                move.one(from + (rows[size_t(k)] + q * p_ext) * size, to + (k + q * m) * size);
    });
}

void write_columns_by_index(c_data& a, const c_data& index, const c_data& value) {
    const int64_t p_ext = extent_p(a), q_ext = extent_q(a);
    const std::vector<int64_t> columns = all_positions(index, q_ext);
    const int64_t m = int64_t(columns.size());
    if (value.n_elements() < p_ext * m) raise_error(E_SIZE);
    s_scoped_cell work;
    const char* from = bytes_of(in_target_type(a, value, work));
    char* to = bytes_of(a);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for (int64_t k = 0; k < m; ++k) move.run(from + k * p_ext * size, to + columns[size_t(k)] * p_ext * size, p_ext);
    });
}

void write_rows_by_index(c_data& a, const c_data& index, const c_data& value) {
    const int64_t p_ext = extent_p(a), q_ext = extent_q(a);
    const std::vector<int64_t> rows = all_positions(index, p_ext);
    const int64_t m = int64_t(rows.size());
    if (value.n_elements() < m * q_ext) raise_error(E_SIZE);
    s_scoped_cell work;
    const char* from = bytes_of(in_target_type(a, value, work));
    char* to = bytes_of(a);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for (int64_t k = 0; k < m; ++k)
            for (int64_t q = 0; q < q_ext; ++q)
                move.one(from + (k + q * m) * size, to + (rows[size_t(k)] + q * p_ext) * size);
    });
}

void fill_columns_by_index(c_data& a, const c_data& index, const c_data& scalar) {
    const int64_t p_ext = extent_p(a), q_ext = extent_q(a);
    const std::vector<int64_t> columns = all_positions(index, q_ext);
    s_scoped_cell work;
    const char* from = bytes_of(in_target_type(a, scalar, work));
    char* to = bytes_of(a);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for (const int64_t c : columns)
            for (int64_t e = 0; e < p_ext; ++e) move.one(from, to + (c * p_ext + e) * size);
    });
}

void fill_rows_by_index(c_data& a, const c_data& index, const c_data& scalar) {
    const int64_t p_ext = extent_p(a), q_ext = extent_q(a);
    const std::vector<int64_t> rows = all_positions(index, p_ext);
    s_scoped_cell work;
    const char* from = bytes_of(in_target_type(a, scalar, work));
    char* to = bytes_of(a);
    with_mover(s_type_desc(a), [&](auto move) {
        const int64_t size = move.size();
        for (const int64_t r : rows)
            for (int64_t q = 0; q < q_ext; ++q) move.one(from, to + (r + q * p_ext) * size);
    });
}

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
