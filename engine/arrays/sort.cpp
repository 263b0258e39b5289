/*
 * Builds the vector of subscripts that puts an array in ascending or descending order and leaves
 * the data itself where it is. sf_sort reads the arguments, fills the result with 0 to n-1 and has
 * it permuted in place, either on native keys or by calling a function written in the language.
 * The native path reduces complex elements to magnitudes and handles to ids, sets NaN keys aside
 * and sorts key and subscript pairs; strings are compared through their subscripts. The callback
 * path works on a private copy and reuses one set of cells for its comparisons. Both paths are
 * templates over the subscript width.
 */
#include "arrays/sort.h"

#include "arrays/routine_frame.h"
#include "arrays/sort_comparators.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/call_instructions.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "objects/heap.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tl {

const char* const kw_sort[] = {"compare_function", "count", "l64", "reverse", nullptr};

namespace {

// Each value is the position of its name in kw_sort, so the two lists have to change together.
enum : int32_t { KW_COMPARE_FUNCTION = 0, KW_COUNT = 1, KW_L64 = 2, KW_REVERSE = 3 };

// NaN keys go behind every other key, in subscript order; returns how many keys are not NaN.
template <class K, class I>
int64_t nan_keys_last(I* index, int64_t n, const K* key) {
    if constexpr (!std::is_floating_point_v<K>) {
        return n;
    } else {
        // With keys {NaN, 2, NaN, 1} and subscripts 0 1 2 3, the kept subscripts become 1 3, the
        // NaN ones 0 2 follow, and 2 is returned.
        std::vector<I> nans;
        int64_t kept = 0;
        for (int64_t i = 0; i < n; ++i) {
            // Compacting in place is possible because kept never exceeds i: a slot is overwritten
            // after it has been read.
            if (std::isnan(key[index[i]]))
                nans.push_back(index[i]);
            else
                index[kept++] = index[i];
        }
        for (size_t i = 0; i < nans.size(); ++i) index[kept + int64_t(i)] = nans[i];
        return kept;
    }
}

// A key beside its subscript: the sort moves both together, so comparisons read adjacent memory
// instead of chasing subscripts into the data.
template <class K, class I>
struct s_keyed {
    K key;
    I subscript;
};

template <class T, class I>
void sort_by_key(I* index, int64_t n, const typename sort_key<T>::type* key, bool reverse) {
    using K = typename sort_key<T>::type;
    // NaN compares false with everything and would break the strict weak order, so those keys stay
    // out of the sort. That also keeps them last when the order is reversed.
    const int64_t ordered = nan_keys_last(index, n, key);
    std::vector<s_keyed<K, I>> keyed(static_cast<size_t>(ordered));
    for (int64_t i = 0; i < ordered; ++i) keyed[size_t(i)] = {key[index[i]], index[i]};
    using E = s_keyed<K, I>;
    // Descending order swaps the operands instead of negating the answer, so equal keys still give
    // false both ways.
    if (reverse)
        sort_indices(keyed.data(), ordered, [](const E& a, const E& b) { return b.key < a.key; });
    else
        sort_indices(keyed.data(), ordered, [](const E& a, const E& b) { return a.key < b.key; });
    // The subscripts from `ordered` onward already hold the NaN tail and are not touched.
    for (int64_t i = 0; i < ordered; ++i) index[i] = keyed[size_t(i)].subscript;
}

template <class I>
void sort_strings(I* index, int64_t n, const c_string<32>* s, bool reverse) {
    // Strings get no key copies: each comparison follows both subscripts into the data, which must
    // stay unchanged until the sort ends.
    if (reverse)
        sort_indices(index, n, [s](I a, I b) { return s[b].compare(s[a]) < 0; });
    else
        sort_indices(index, n, [s](I a, I b) { return s[a].compare(s[b]) < 0; });
}

// The derived keys of complex and handle data, computed once.
struct s_key_scratch {
    // At most one of these is filled per sort, chosen by the element type, and it must outlive the
    // sort that reads it.
    std::vector<float> f4;
    std::vector<double> f8;
    std::vector<uint32_t> ids;
};

void fill_keys(const c_data& x, int64_t n, s_key_scratch& keys) {
    switch (x.type()) {
        case COMPLEX: {
            const auto* c = static_cast<const s_complex*>(x.address());
            keys.f4.resize(size_t(n));
            // The magnitude is worked out in double and rounded once, so 3+4i gives the key 5.
            // Elements of equal magnitude tie, whatever their phase.
            for (int64_t i = 0; i < n; ++i) keys.f4[size_t(i)] = float(std::hypot(double(c[i].re), double(c[i].im)));
            break;
        }
        case DCOMPLEX: {
            const auto* c = static_cast<const s_dcomplex*>(x.address());
            keys.f8.resize(size_t(n));
            for (int64_t i = 0; i < n; ++i) keys.f8[size_t(i)] = std::hypot(c[i].re, c[i].im);
            break;
        }
        default: {
            // Every type other than the two complex ones is read as heap handles here, so the
            // caller must pass no others.
            const auto* h = static_cast<const s_heap_handle*>(x.address());
            keys.ids.resize(size_t(n));
            for (int64_t i = 0; i < n; ++i) keys.ids[size_t(i)] = h[i].id;
        }
    }
}

template <class I>
void sort_plain(const c_data& x, int64_t n, I* index, bool reverse) {
    const void* data = x.address();
    s_key_scratch keys;
    switch (x.type()) {
#define TL_CASE(T) \
    case T::code: sort_by_key<T>(index, n, static_cast<const T::value*>(data), reverse); break;
        TL_CASE(u1) TL_CASE(i1) TL_CASE(u2) TL_CASE(i2) TL_CASE(u4) TL_CASE(i4) TL_CASE(f4) TL_CASE(f8)
        TL_CASE(u8) TL_CASE(i8)
#undef TL_CASE
        case COMPLEX:
            fill_keys(x, n, keys);
            sort_by_key<c4>(index, n, keys.f4.data(), reverse);
            break;
        case DCOMPLEX:
            fill_keys(x, n, keys);
            sort_by_key<c8>(index, n, keys.f8.data(), reverse);
            break;
        // Both handle types share one instantiation, since their keys are the same unsigned ids.
        case POINTER:
        case OBJREF:
            fill_keys(x, n, keys);
            sort_by_key<pointer>(index, n, keys.ids.data(), reverse);
            break;
        case STRING: sort_strings(index, n, static_cast<const c_string<32>*>(data), reverse); break;
        default: raise_error(E_INTERN);
    }
}

// The language-level compare function: f(A, B) < 0 (under /REVERSE > 0) puts A first. The
// function receives the elements themselves, of the array's own type.
struct s_sort_compare {
    // Borrowed from the array being sorted, which has to outlive the comparisons; stride counts
    // bytes, not elements.
    const uint8_t* data;
    c_machine* machine;
    int32_t function;
    int32_t reverse;
    int32_t type;
    int64_t stride;
    s_scoped_cell a, b, result, zero, answer;

    bool operator()(int64_t i, int64_t j) {
        // The cells are emptied and rebuilt for each comparison, so nothing the function left in
        // them carries over to the next one.
        a.cell.undef();
        b.cell.undef();
        a.cell.make_scalar(type, 0, nullptr);
        b.cell.make_scalar(type, 0, nullptr);
        convert_element(type, data + i * stride, type, a.cell.address());
        convert_element(type, data + j * stride, type, b.cell.address());
        zero.cell.set_long(0);
        result.cell.undef();
        machine->call_function_2(function, a.cell, b.cell, result.cell);
        // Errors from these checks are reported against the function's result rather than an
        // argument of SORT.
        naming_text(function_result_text, [&] {
            check_true_scalar(result.cell, 0);
            check_pod(result.cell, 0);
        });
        // The answer is tested with the language's own comparison operators, so the function may
        // return any type they accept. An answer of zero puts neither element first.
        s_op_context& cx = op_context(machine);
        if (reverse)
            bin_gt(cx, result.cell, zero.cell, answer.cell, 1);
        else
            bin_lt(cx, result.cell, zero.cell, answer.cell, 1);
        return !answer.cell.is_zero();
    }
};

std::string compare_function_name(c_data& name_cell) {
    const c_string<32>* text = string_arg(name_cell, keyword_position(KW_COMPARE_FUNCTION));
    std::string upper(text->text(), text->length());
    // Folds ASCII letters by their codes, independent of the locale: "by_size" becomes "BY_SIZE".
    for (char& c : upper) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return upper;
}

int32_t compare_function_index(c_arg& arg, c_data& name_cell) {
    const std::string upper = compare_function_name(name_cell);
    // Only identifiers may reach the search for a routine file.
    if (!is_routine_identifier(upper.c_str(), uint32_t(upper.size())))
        raise_error_text(E_RESOLVE, ("function " + (upper.empty() ? std::string("''") : upper)).c_str());
    // Routines already known are tried first, and the resolver is asked when that finds nothing.
    // Index 0 means not found in both cases, and either hook may be absent.
    int32_t index = machine_hooks.find_routine ? machine_hooks.find_routine(arg.session, upper.c_str(), 2) : 0;
    if (index == 0 && machine_hooks.resolve_routine)
        index = machine_hooks.resolve_routine(arg.session, upper.c_str(), routine_kind_function, false);
    if (index == 0) raise_error_text(E_RESOLVE, ("function " + upper).c_str());
    return index;
}

template <class I>
void sort_with_function(c_arg& arg, const c_data& x, int64_t n, I* index, int32_t function, bool reverse) {
    s_sort_compare compare{};
    compare.data = static_cast<const uint8_t*>(x.address());
    compare.machine = arg.machine;
    compare.function = function;
    compare.reverse = reverse ? 1 : 0;
    compare.type = x.type();
    compare.stride = type_size(x.type());
    // The sort takes its predicate by value. Capturing by reference lets those copies share this
    // one object and its cells.
    sort_indices(index, n, [&compare](I i, I j) { return compare(int64_t(i), int64_t(j)); });
}

}  // namespace

void sf_sort(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_SORT");
    c_data& given = *arg.args[0];
    require_defined(given.flags, 1);
    if (given.type() == STRUCT) raise_error_arg(E_INVTYPE, 1);
    int64_t n = given.n_elements();
    bool l64 = false, reverse = false;
    int32_t function = 0;
    if (arg.keywords) {
        l64 = keyword_is_set(keyword_slot(arg, KW_L64));
        reverse = keyword_is_set(keyword_slot(arg, KW_REVERSE));
        c_data* count = keyword_slot(arg, KW_COUNT);
        // A count shortens the stretch that is sorted: with 10 elements and a count of 4, the
        // result orders elements 0 to 3 and ignores the rest. Zero, negative values and values of
        // n or more change nothing.
        if (count && is_defined(count)) {
            const int64_t c = to_i8(*count);
            if (c > 0 && c < n) n = c;
        }
        c_data* name = keyword_slot(arg, KW_COMPARE_FUNCTION);
        if (name && is_defined(name)) function = compare_function_index(arg, *name);
    }
    s_scoped_cell as_array, result;
    const c_data* x = &given;
    // A scalar is wrapped as a one-element array, so the code below has a single case to handle.
    if (!given.is_array()) {
        set_array_from_scalar(as_array.cell, given);
        x = &as_array.cell;
    } else if (function) {
        // The compare function may reassign or free the variable passed: the sort orders a copy
        // of its own, the array as it was passed.
        as_array.cell.assign(given);
        x = &as_array.cell;
    }
    // Kept from HEAP_GC while the compare function runs: the copy may hold the only references.
    c_heap_roots keep(function ? global_heap : nullptr);
    // Added whether or not the cell is in use; without a compare function the scope was given a
    // null heap.
    keep.add(&as_array.cell);
    // Tested after the count was applied, so a short stretch of a huge array still yields 32-bit
    // subscripts.
    const bool wide = l64 || n > int64_t(std::numeric_limits<int32_t>::max());
    result.cell.make_vector(wide ? LONG64 : LONG, n, true);
    auto run = [&](auto* index) {
        // The unary plus turns the element into a plain value, so decltype names the integer type
        // and not a reference to it.
        for (int64_t i = 0; i < n; ++i) index[i] = decltype(+index[0])(i);
        if (function)
            sort_with_function(arg, *x, n, index, function, reverse);
        else
            sort_plain(*x, n, index, reverse);
    };
    if (wide)
        run(static_cast<int64_t*>(result.cell.address()));
    else
        run(static_cast<int32_t*>(result.cell.address()));
    // The sort runs in a local cell, and arg.result changes here, once the order is complete.
    arg.result->move(result.cell);
}

}  // namespace tl
