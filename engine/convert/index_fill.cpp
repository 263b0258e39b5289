/*
 * Fills arrays with arithmetic sequences: plain indices, start plus multiples of an increment, or
 * the range between two values. The entry points at the end convert their operands into slots on
 * their own stack, gather pointers to them in an s_index_sequence and call run_generator. That
 * looks up the kernel for the element type in indgen_table and runs it through fill_pool, or on
 * the calling thread when no pool is set. A kernel finds the sequence in args->extra and computes
 * in the element's own arithmetic, or in double when use_double is set. The slots must hold
 * exactly the type the kernel will load, because nothing records it.
 */
#include "convert/index_fill.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "convert/convert_drivers.h"
#include "convert/default_formats.h"
#include "convert/elem_types.h"
#include "convert/float_conversions.h"
#include "convert/number_to_text.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/tpool.h"

namespace tl {
namespace {

// Shared by every fill and replaced through set_index_fill_pool; while it is null, run_generator
// calls the kernel directly.
c_tpool* fill_pool = nullptr;

constexpr int64_t long_max = 2147483647;  // a count above this needs 64-bit texts

// ---- element values ----

template <class T>
typename T::value from_index(int64_t k) {
    // LONG64 is split off because convert_from_wide takes only targets that differ from its
    // source.
    if constexpr (std::is_same_v<T, i8>)
        return k;
    else
        return convert_from_wide<i8, T>(k);  // integers wrap; complex: (k, 0)
}

// Integers truncated toward zero (NaN and out-of-range values by the engine's rule, never by an
// undefined cast); complex: (v, 0).
template <class T>
typename T::value from_double(double v) {
    if constexpr (std::is_same_v<T, f8>)
        return v;
    else
        return convert_from_wide<f8, T>(v);
}

template <class V>
V load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class C>
C complex_mul(const C& a, const C& b) {
    return C{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// One value of a sequence in the element type's own arithmetic: integers in 64-bit unsigned
// arithmetic (wrapping, so the result cut to the width is the width's modular value).
template <class T>
struct s_own_sequence {
    using V = typename T::value;
    // base is the value at the part's first index k0, so at() takes indices counted from the start
    // of the part.
    V base{}, step{};
    int32_t direction = INDEX_STEP;

    s_own_sequence(const s_index_sequence& seq, int64_t k0) : direction(*seq.direction) {
        const V start = load<V>(seq.start);
        step = load<V>(seq.increment);
        if constexpr (is_integer_tag<T>) {
            // Signed values are sign-extended to 64 bits before the unsigned arithmetic, so
            // negative starts and steps work modulo 2^64 and the final cast keeps the low bits.
            base = static_cast<V>(static_cast<uint64_t>(k0) * static_cast<uint64_t>(step) +
                                  static_cast<uint64_t>(start));
        } else if constexpr (is_complex_tag<T>) {
            using P = decltype(V{}.re);
            const V b = complex_mul(V{static_cast<P>(k0), 0}, step);
            base = V{b.re + start.re, b.im + start.im};
        } else {
            base = static_cast<V>(static_cast<V>(k0) * step + start);
        }
    }

    // Each value comes from base directly, not from its predecessor, so rounding errors do not
    // build up. INDEX_UP and INDEX_DOWN save the multiplication and ignore step. With BYTE, base
    // 250 and step 4, index 3 gives 262, stored as 6.
    V at(int64_t i) const {
        if constexpr (is_integer_tag<T>) {
            const uint64_t b = static_cast<uint64_t>(base), u = static_cast<uint64_t>(i);
            if (direction == INDEX_UP) return static_cast<V>(b + u);
            if (direction == INDEX_DOWN) return static_cast<V>(b - u);
            return static_cast<V>(b + u * static_cast<uint64_t>(step));
        } else if constexpr (is_complex_tag<T>) {
            using P = decltype(V{}.re);
            const P pi = static_cast<P>(i);
            // Counting by one moves the real part alone; a general step below may move both parts.
            if (direction == INDEX_UP) return V{base.re + pi, base.im};
            if (direction == INDEX_DOWN) return V{base.re - pi, base.im};
            const V d = complex_mul(V{pi, 0}, step);
            return V{base.re + d.re, base.im + d.im};
        } else {
            const V vi = static_cast<V>(i);
            if (direction == INDEX_UP) return static_cast<V>(base + vi);
            if (direction == INDEX_DOWN) return static_cast<V>(base - vi);
            return static_cast<V>(base + vi * step);
        }
    }
};

// The same in double precision.
struct s_double_sequence {
    double base, step;
    int32_t direction;

    // base loads the increment itself because members are initialized in declaration order and
    // step has no value yet. Both operands must have been stored as DOUBLE, whatever the array's
    // type.
    s_double_sequence(const s_index_sequence& seq, int64_t k0)
        : base(static_cast<double>(k0) * load<double>(seq.increment) + load<double>(seq.start)),
          step(load<double>(seq.increment)),
          direction(*seq.direction) {}

    double at(int64_t i) const {
        const double di = static_cast<double>(i);
        if (direction == INDEX_UP) return base + di;
        if (direction == INDEX_DOWN) return base - di;
        return base + di * step;
    }
};

// Null when extra is 0, which the kernels take as a request for plain indices.
const s_index_sequence* sequence_of(const kernel_args* args) {
    return reinterpret_cast<const s_index_sequence*>(static_cast<uintptr_t>(args->extra));
}

template <class T>
void indgen_numeric(const kernel_args* args) {
    using V = typename T::value;
    // result must point at the part's own first element: the store offset starts at 0 while the
    // values start at index k0.
    auto* out = static_cast<unsigned char*>(args->result);
    const int64_t n = args->count, k0 = args->first;
    auto store = [&](int64_t i, V v) { std::memcpy(out + i * int64_t(sizeof(V)), &v, sizeof v); };
    const s_index_sequence* seq = sequence_of(args);
    if (!seq) {
        for (int64_t i = 0; i < n; ++i) store(i, from_index<T>(k0 + i));
    } else if (*seq->use_double) {
        // The sum is formed in double and only then converted, so a fractional step survives in an
        // integer array: start 0.5 and step 0.5 give 0.5, 1.0, 1.5, 2.0, stored as 0, 1, 1, 2.
        const s_double_sequence s(*seq, k0);
        for (int64_t i = 0; i < n; ++i) store(i, from_double<T>(s.at(i)));
    } else {
        const s_own_sequence<T> s(*seq, k0);
        for (int64_t i = 0; i < n; ++i) store(i, s.at(i));
    }
}

// Adds one to a right-justified decimal numeral in place; false when the numeral has no room
// left to grow (the caller then writes the number afresh).
bool increment_numeral(char* text, uint32_t length) {
    // Works from the last digit leftward, carrying past each 9: "  99" becomes "  90", then "
    // 00", then " 100". The numeral must not be negative, since a minus sign also sorts below '0'
    // and would be overwritten as if it were padding.
    for (uint32_t j = length; j-- > 0;) {
        const char c = text[j];
        if (c >= '0' && c <= '8') {
            text[j] = char(c + 1);
            return true;
        }
        if (c == '9') {
            text[j] = '0';
            continue;
        }
        if (c < '0') {  // a padding blank
            text[j] = '1';
            return true;
        }
        return false;
    }
    // Every digit was a 9 and has already been turned into 0, so the caller must discard the text.
    return false;
}

}  // namespace

void indgen_string(const kernel_args* args) {
    auto* out = static_cast<c_string<32>*>(args->result);
    const int64_t n = args->count, k0 = args->first;
    // The flag picks the field of the default LONG64 item over that of LONG; the values are 64-bit
    // or double either way.
    const bool wide = args->a && *static_cast<const uint8_t*>(args->a) != 0;
    const s_format_item& item = default_format_items[wide ? LONG64 : LONG];
    const s_index_sequence* seq = sequence_of(args);
    if (seq && *seq->use_double) {
        // Texts count by repeated addition, so SINDGEN(11, INCREMENT=0.1) ends just below 1.
        const s_double_sequence s(*seq, k0);
        // The running sum is deliberately unlike s.at(i): ten additions of 0.1 give
        // 0.9999999999999999, where 10 * 0.1 gives 1.0. Replacing it with at() would change the
        // texts.
        double v = s.at(0);
        for (int64_t i = 0; i < n; ++i) {
            format_element<f8>(&v, out[i], item);
            v = s.direction == INDEX_STEP ? v + s.step : s.at(i + 1);
        }
        return;
    }
    if (seq) {
        // Without use_double the operands of a string sequence are read as LONG64, so callers must
        // store them in that type.
        const s_own_sequence<i8> s(*seq, k0);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t v = s.at(i);
            format_element<i8>(&v, out[i], item);
        }
        return;
    }
    // out[0] is written before the loop, so an empty part has to leave here.
    if (n <= 0) return;
    format_element<i8>(&k0, out[0], item);
    // Later texts count up from the first in place, keeping its field width.
    char numeral[64];
    uint32_t length = out[0].length();
    // Length 0 switches the in-place counting off, and each later text is then formatted from its
    // index.
    if (length >= sizeof numeral) length = 0;  // never for the default items
    std::memcpy(numeral, out[0].text(), length);
    for (int64_t i = 1; i < n; ++i) {
        if (length > 0 && increment_numeral(numeral, length)) {
            out[i].assign(numeral, length);
        } else {
            // The numeral ran out of room, so it is written afresh from the index, and counting
            // goes on from the new text with its new length.
            const int64_t k = k0 + i;
            format_element<i8>(&k, out[i], item);
            length = out[i].length() < sizeof numeral ? out[i].length() : 0;
            std::memcpy(numeral, out[i].text(), length);
        }
    }
}

// Indexed by type code, so the order must follow the codes. Null marks types that cannot be
// generated; callers test for it and raise E_NEVER.
const element_kernel indgen_table[type_table_size] = {
    indgen_numeric<u1>, indgen_numeric<i1>, indgen_numeric<u2>, indgen_numeric<i2>, indgen_numeric<u4>,
    indgen_numeric<i4>, indgen_numeric<f4>, indgen_numeric<f8>, indgen_numeric<u8>, indgen_numeric<i8>,
    indgen_numeric<c4>, indgen_numeric<c8>, indgen_string,      nullptr,            nullptr,
    nullptr,            nullptr,
};

// Returns the former pool so that a caller can put it back. Ownership stays with the caller.
c_tpool* set_index_fill_pool(c_tpool* pool) {
    c_tpool* previous = fill_pool;
    fill_pool = pool;
    return previous;
}

namespace {

// Runs a generator over n elements as one single-part job.
void run_generator(int32_t type, void* elements, int64_t n, bool wide, const s_index_sequence* seq) {
    const element_kernel kernel = type >= 0 && type < type_table_size ? indgen_table[type] : nullptr;
    if (!kernel) raise_error(E_NEVER);
    // The flag, the step and the job live in this frame, and seq in the caller's, so the job must
    // be finished when tpool_submit returns.
    uint8_t wide_flag = wide ? 1 : 0;
    s_kernel_step step{};
    step.base_a = &wide_flag;
    step.base_result = elements;
    // Stride 0 keeps the operand on the single flag byte whatever element a part starts at.
    step.stride_a = 0;
    step.stride_result = type_size(type);
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = kernel;
    step.extra = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(seq));
    s_worker_job job{};
    job.count = n;
    job.element_size = static_cast<uint32_t>(type_size(type));
    job.step_count = 1;
    job.parts = 0;
    job.steps = &step;
    if (fill_pool) {
        tpool_submit(*fill_pool, job);
        return;
    }
    if (n <= 0) return;
    // Without a pool, the arguments describe one part that covers the whole array from index 0.
    kernel_args args{};
    args.count = n;
    args.first = 0;
    args.a = step.base_a;
    args.result = step.base_result;
    args.extra = step.extra;
    args.job = &job;
    kernel(&args);
}

// Follows one level of reference; a reference without a target stands for itself.
c_data& followed(c_data& cell) { return cell.is_ref() && cell.target ? *cell.target : cell; }

// The first element of a value converted to `type`, stored at out (room for 16 bytes).
void value_as(c_data& cell, int32_t type, void* out) {
    c_data& v = followed(cell);
    if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
    convert_element(v.type(), v.address(), type, out);
}

// Both limits count as inside, and NaN compares false, so it does not ask for the wide field.
bool outside_long(double v) { return v < -2147483648.0 || v > 2147483647.0; }

// Room for one element of any numeric type.
struct alignas(16) s_value_slot {
    unsigned char bytes[16];
};

// ---- range counts ----

struct s_range_plan {
    // May be zero or negative when the range is empty; make_range rejects that before allocating.
    int64_t count;
    int32_t direction;
};

// Integer types: the difference and the increment are read as signed numbers (unsigned increments
// in their width, so a converted -1 counts down); differences of types up to 32 bits are exact.
template <class T>
s_range_plan integer_range(const void* first, const void* last, void* increment, bool given) {
    using V = typename T::value;
    using S = std::make_signed_t<V>;
    const V f = load<V>(first), l = load<V>(last);
    if (given) {
        const V c = load<V>(increment);
        // The step must not be zero, which make_range checks, as it divides below. For BYTE 10 to
        // 4 by -2 the increment is stored as 254 and read back as -2; the difference -6 gives
        // quotient 3, hence four values: 10, 8, 6, 4.
        const int64_t step = static_cast<S>(c);
        int64_t diff;
        if constexpr (sizeof(V) < 8)
            diff = int64_t(l) - int64_t(f);
        else
            diff = static_cast<int64_t>(static_cast<uint64_t>(l) - static_cast<uint64_t>(f));
        // This one quotient, 2^63, does not fit in 64 signed bits, and the division would be
        // undefined.
        if (step == -1 && diff == INT64_MIN) raise_error(E_TOOMANY);
        const int64_t q = diff / step;
        if (q == INT64_MAX) raise_error(E_TOOMANY);
        return {q + 1, INDEX_STEP};
    }
    const V one = 1;
    // The sequence constructors load the increment even when counting by one, so the slot has to
    // be filled.
    std::memcpy(increment, &one, sizeof one);
    // Subtracting the smaller from the larger in unsigned arithmetic gives the true distance even
    // across zero: SBYTE -3 to 2 gives 5, hence six values. The limit leaves room for the 1 added
    // afterwards.
    const uint64_t span = l < f ? uint64_t(f) - uint64_t(l) : uint64_t(l) - uint64_t(f);
    if (span >= uint64_t(INT64_MAX)) raise_error(E_TOOMANY);
    return {int64_t(span) + 1, l < f ? INDEX_DOWN : INDEX_UP};
}

// g truncated toward zero; at most 0 for NaN and values below 1.
int64_t range_count(double g) {
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(g >= 1)) return 0;
    // The literal rounds to 2^63 as a double, the first value the cast cannot hold; infinity is
    // caught here too.
    if (g >= 9223372036854775807.0) raise_error(E_TOOMANY);
    return static_cast<int64_t>(g);
}

template <class T>
s_range_plan real_range(const void* first, const void* last, void* increment, bool given) {
    using V = typename T::value;
    const V f = load<V>(first), l = load<V>(last);
    if (given) {
        const V c = load<V>(increment);
        // Computed in the element's own precision, so FLOAT and DOUBLE may round to different
        // counts. From 0 to 1 by 0.3 gives about 4.33, hence four values; an increment pointing
        // away from last gives less than 1 and so a count of 0.
        const V g = static_cast<V>(static_cast<V>(l - f) / c + V(1));
        return {range_count(static_cast<double>(g)), INDEX_STEP};
    }
    const V one = 1;
    std::memcpy(increment, &one, sizeof one);
    // From 2.5 to 0 the distance plus one is 3.5, hence three values counting down: 2.5, 1.5, 0.5.
    // Equal ends give one value.
    const V g = static_cast<V>(std::fabs(static_cast<V>(l - f)) + V(1));
    return {range_count(static_cast<double>(g)), l >= f ? INDEX_UP : INDEX_DOWN};
}

s_range_plan plan_range(int32_t type, const void* first, const void* last, void* increment, bool given) {
    switch (type) {
    case BYTE: return integer_range<u1>(first, last, increment, given);
    case SBYTE: return integer_range<i1>(first, last, increment, given);
    case UINT: return integer_range<u2>(first, last, increment, given);
    case INT: return integer_range<i2>(first, last, increment, given);
    case ULONG: return integer_range<u4>(first, last, increment, given);
    case LONG: return integer_range<i4>(first, last, increment, given);
    case ULONG64: return integer_range<u8>(first, last, increment, given);
    case LONG64: return integer_range<i8>(first, last, increment, given);
    case FLOAT: return real_range<f4>(first, last, increment, given);
    case DOUBLE: return real_range<f8>(first, last, increment, given);
    default: raise_error(E_ARRSIZE);
    }
}

bool slot_is_zero(int32_t type, const s_value_slot& slot) {
    switch (type) {
    // Compared as numbers because -0.0 is zero too, yet has its sign bit set and would fail the
    // byte test.
    case FLOAT: return load<float>(slot.bytes) == 0;
    case DOUBLE: return load<double>(slot.bytes) == 0;
    default: {
        const int32_t size = type_size(type);
        for (int32_t i = 0; i < size; ++i)
            if (slot.bytes[i] != 0) return false;
        return true;
    }
    }
}

}  // namespace

void fill_indices(c_data& array) {
    const int64_t n = array.n_elements();
    run_generator(array.type(), array.address(), n, n > long_max, nullptr);
}

void fill_indices_start_step(c_data& array, c_data& start, c_data& increment) {
    const int32_t type = array.type();
    // Tested before the type is used as a conversion target for the operands.
    if (type < 0 || type >= type_table_size || !indgen_table[type]) raise_error(E_NEVER);
    const int64_t n = array.n_elements();
    bool wide = n > long_max;
    const uint32_t real_bits = TYPE_FLOATING | TYPE_COMPLEX;
    const bool real_operand = type_has(followed(start).type(), real_bits) ||
                              type_has(followed(increment).type(), real_bits);
    s_value_slot s{}, d{};
    uint8_t use_double = 0;
    if (!real_operand) {
        // Strings count in LONG64, the type indgen_string loads when use_double is 0.
        const int32_t as = type == STRING ? LONG64 : type;
        value_as(start, as, s.bytes);
        value_as(increment, as, d.bytes);
        if (type == STRING && n > 0) {
            // The 12-character field, unless a value would not fit in it (it would print as
            // asterisks).
            const int64_t s8 = load<int64_t>(s.bytes), d8 = load<int64_t>(d.bytes);
            // The last value, in unsigned arithmetic so that overflow wraps instead of being
            // undefined. The sequence is linear, so testing both ends is enough unless it wraps.
            // Start 99999999990 with step 10 and two elements ends at 100000000000, which needs
            // the wide field.
            const uint64_t end = uint64_t(s8) + uint64_t(n - 1) * uint64_t(d8);
            const int64_t e8 = static_cast<int64_t>(end);
            constexpr int64_t lowest = -9999999999LL, highest = 99999999999LL;
            wide = wide || s8 < lowest || s8 > highest || e8 < lowest || e8 > highest;
        }
    } else if (type_has(type, TYPE_INTEGER) || type == STRING) {
        // Converting a step such as 0.5 to the integer type first would lose its fraction, so
        // these sequences are computed in double.
        use_double = 1;
        value_as(start, DOUBLE, s.bytes);
        value_as(increment, DOUBLE, d.bytes);
        const double s8 = load<double>(s.bytes), d8 = load<double>(d.bytes);
        wide = wide || outside_long(s8) || outside_long(s8 + static_cast<double>(n - 1) * d8);
    } else {
        // Floating and complex arrays take the operands in their own type, so DOUBLE operands are
        // narrowed before a FLOAT array is computed.
        value_as(start, type, s.bytes);
        value_as(increment, type, d.bytes);
    }
    // The increment is explicit, so the general form applies; a zero increment is accepted here
    // and repeats the start value.
    const int32_t direction = INDEX_STEP;
    const s_index_sequence seq{s.bytes, d.bytes, &direction, &use_double};
    run_generator(type, array.address(), n, wide, &seq);
}

void make_range(c_data& cell, int32_t type, c_data& first, c_data& last, c_data* increment) {
    // The range of a complex type is a vector of its real part type, and a STRING range is counted
    // in DOUBLE.
    int32_t element = type;
    if (type == COMPLEX) element = FLOAT;
    if (type == DCOMPLEX) element = DOUBLE;
    const int32_t arithmetic = element == STRING ? DOUBLE : element;
    if (!type_has(arithmetic, TYPE_ORDERED)) raise_error(E_ARRSIZE);
    s_value_slot f{}, l{}, c{};
    // The operands are copied into the slots before make_vector rebuilds cell; keep that order, as
    // cell might be one of them.
    value_as(first, arithmetic, f.bytes);
    value_as(last, arithmetic, l.bytes);
    if (increment) {
        value_as(*increment, arithmetic, c.bytes);
        // A zero increment would make integer_range divide by zero.
        if (slot_is_zero(arithmetic, c)) raise_error(E_INTERN);
    }
    const s_range_plan plan = plan_range(arithmetic, f.bytes, l.bytes, c.bytes, increment != nullptr);
    if (plan.count <= 0) raise_error(E_ARRSIZE);
    // Must agree with the arithmetic type above: for STRING the slots hold doubles, and
    // indgen_string would otherwise read their bits as LONG64.
    uint8_t use_double = element == STRING ? 1 : 0;
    cell.make_vector(element, plan.count, true);
    const s_index_sequence seq{f.bytes, c.bytes, &plan.direction, &use_double};
    run_generator(element, cell.address(), plan.count, plan.count > long_max, &seq);
}

}  // namespace tl
