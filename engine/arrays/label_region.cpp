/*
 * Labels connected nonzero elements. sf_label_region checks the argument, makes a zeroed result
 * and picks a label_any instance by element type and label width. In two dimensions a first pass
 * gives provisional labels and records in a c_label_equiv which of them touch; a second pass
 * replaces each by the final number of its class. One dimension needs a single pass. The scans
 * skip the border and read labels of neighbours already visited, so they depend on the result
 * starting at zero.
 */
#include "arrays/label_region.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/elem_types.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "ops/driver_helpers.h"

#include <limits>

namespace tl {

const char* const kw_label_region[] = {"all_neighbors", "eight", "ulong", nullptr};

namespace {

// A complex element counts when either part is nonzero; NaN compares unequal to zero and so counts
// too.
template <class E>
bool foreground(const E& x) {
    if constexpr (std::is_same_v<E, s_complex> || std::is_same_v<E, s_dcomplex>)
        return x.re != 0 || x.im != 0;
    else
        return x != 0;
}

// The next provisional label, refused before it would reach the width's last value.
template <class T>
T new_label(c_label_equiv<T>& table) {
    // Slot 0 stands for the background and must be pushed beforehand, so the size is the next free
    // label, 1 on the first call. With 16 bits the last label granted is 65534. The limit applies
    // to provisional labels, which can outnumber the final regions.
    const uint64_t next = table.parent.size();
    if (next >= uint64_t(std::numeric_limits<T>::max())) {
        if constexpr (sizeof(T) == 2) raise_error_text(E_TOOBIG, "use /ULONG");
        else raise_error_text(E_TOOBIG, "too many regions");
    }
    table.parent.push_back(T(next));
    return T(next);
}

template <class E, class T>
void label_region_1d(int64_t n, const E* data, T* labels) {
    c_label_equiv<T> runs;
    runs.parent.push_back(0);
    for (int64_t i = 1; i < n - 1; ++i) {
        if (!foreground(data[i])) continue;
        // A run is only ever continued from its left, so two labels never meet and no second pass
        // is needed: 0 5 5 0 7 0 gives 0 1 1 0 2 0.
        labels[i] = labels[i - 1] ? labels[i - 1] : new_label(runs);
    }
}

template <class E, class T>
void label_region_2d(c_label_equiv<T>& table, int64_t nx, int64_t ny, const E* data, T* labels, bool eight) {
    table.parent.reserve(size_t(nx * ny / 128 + 128));
    table.parent.push_back(0);
    for (int64_t y = 1; y < ny - 1; ++y)
        for (int64_t x = 1; x < nx - 1; ++x) {
            const int64_t i = x + y * nx;
            if (!foreground(data[i])) continue;
            if (!eight) {
                const T l = labels[i - 1], u = labels[i - nx];
                labels[i] = l && u ? table.unite(l, u) : (l ? table.find(l) : (u ? table.find(u) : new_label(table)));
                continue;
            }
            // These are the neighbours the scan has already passed; the other four link to this
            // element when their own turn comes.
            const T around[4] = {labels[i - 1], labels[i - 1 - nx], labels[i - nx], labels[i + 1 - nx]};
            T got[4];
            int k = 0;
            for (T v : around) {
                bool seen = v == 0;
                for (int j = 0; j < k && !seen; ++j) seen = got[j] == v;
                if (!seen) got[k++] = v;
            }
            switch (k) {
                case 0: labels[i] = new_label(table); break;
                case 1: labels[i] = table.find(got[0]); break;
                case 2: labels[i] = table.unite(got[0], got[1]); break;
                case 3: labels[i] = table.unite(table.unite(got[0], got[1]), got[2]); break;
                default: labels[i] = table.unite(table.unite(got[0], got[1]), table.unite(got[2], got[3])); break;
            }
        }
    // Zero marks a class that has no number yet. If provisional labels 1 and 2 were united and 3
    // stayed apart, the regions become 1 and 2, without a gap.
    table.final_label.assign(table.parent.size(), 0);
    T number = 1;
    for (int64_t y = 1; y < ny - 1; ++y)
        for (int64_t x = 1; x < nx - 1; ++x) {
            T& l = labels[x + y * nx];
            if (!l) continue;
            const T r = table.find(l);
            if (!table.final_label[r]) table.final_label[r] = number++;
            l = table.final_label[r];
        }
}

template <class E, class T>
void label_any(const c_dims& d, const void* data, void* labels, bool eight) {
    const auto* e = static_cast<const E*>(data);
    auto* t = static_cast<T*>(labels);
    if (d.n_dims == 1) {
        label_region_1d<E, T>(d.extent(0), e, t);
        return;
    }
    c_label_equiv<T> table;
    label_region_2d<E, T>(table, d.extent(0), d.extent(1), e, t, eight);
}

using label_fn = void (*)(const c_dims&, const void*, void*, bool);
// The order must follow the numeric type codes, because a.type() indexes both tables directly.
#define TL_LABEL_TYPES(X, T)                                                                                 \
    X(uint8_t, T) X(int8_t, T) X(uint16_t, T) X(int16_t, T) X(uint32_t, T) X(int32_t, T) X(float, T)       \
        X(double, T) X(uint64_t, T) X(int64_t, T) X(s_complex, T) X(s_dcomplex, T)
#define TL_LABEL_ROW(E, T) &label_any<E, T>,
constexpr label_fn label_16[12] = {TL_LABEL_TYPES(TL_LABEL_ROW, uint16_t)};
constexpr label_fn label_32[12] = {TL_LABEL_TYPES(TL_LABEL_ROW, uint32_t)};
#undef TL_LABEL_TYPES
#undef TL_LABEL_ROW

}  // namespace

void sf_label_region(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_LABEL_REGION");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    int32_t eight = 0, wide = 0;
    if (arg.keywords) {
        keyword_flag(keyword_slot(arg, 1), eight);
        keyword_flag(keyword_slot(arg, 0), eight);
        keyword_flag(keyword_slot(arg, 2), wide);
    }
    s_scoped_cell own;
    // When the result is the argument's own cell, remaking it would destroy the source before it
    // is read, so the labels are built aside and moved in at the end.
    c_data& result = arg.result == &a ? own.cell : *arg.result;
    result.make_array(wide ? ULONG : UINT, *a.dims, false);
    if (a.dims->n_dims > 2) raise_error(E_NEVER);
    (wide ? label_32 : label_16)[a.type()](*a.dims, a.address(), result.address(), eight != 0);
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
