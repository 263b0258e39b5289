// The 2-D and N-D CONVOL engines called directly: every type and mode against a reference that
// maps every footprint position through convol_index_nd, against the 1-D engine row by row and
// line by line, the listed arithmetic cases, the mode words that select nothing, and the split
// over the worker pool against one thread.
#include "image/convol_1d.h"
#include "image/convol_2d.h"
#include "image/convol_edges.h"
#include "image/convol_nd.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/tpool_plan.h"
#include "ops/op_context.h"

namespace tl {
namespace {

// Stricter than ==: 0.0 and -0.0 differ, and two NaNs match only with the same payload and sign.
template <class T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Bits equal, except that a NaN matches any NaN: which NaN an operation on two NaNs keeps hangs
// on the operand order the compiler picked, which differs between separately compiled loops.
template <class P>
bool same_value(P a, P b) {
    // The NaN exception applies only to floating types; without a NaN on either side the
    // comparison falls through to the bits, so the sign of a zero still counts.
    if constexpr (std::is_floating_point_v<P>)
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return same_bits(a, b);
}
template <class T>
bool same_result(const T& a, const T& b) {
    // Each part is judged alone, so a NaN in the real part does not excuse a wrong imaginary part.
    if constexpr (convol_is_complex<T>)
        return same_value(a.re, b.re) && same_value(a.im, b.im);
    else
        return same_value(a, b);
}

// One call of either engine: data extents, kernel extents (as many), values and pointers.
template <class T>
struct s_call {
    using A = convol_acc_t<T>;
    convol_flags flags = CONVOL_CENTER;
    std::vector<int64_t> extents;
    std::vector<int64_t> kernel_extents;
    std::vector<T> d;
    // Weights have the accumulator's type, not the data's: for uint8_t data they are int32_t,
    // which lets them be negative or far beyond 255.
    std::vector<A> w;
    convol_edge edge = CONVOL_EDGE_NONE;
    T invalid{};
    T missing{};
    T edge_constant{};
    // An empty optional reaches the engine as a null pointer, which is how an absent scale or bias
    // is told from a given one of any value.
    std::optional<A> scale;
    std::optional<A> bias;

    // The pointer leads into this object, so it holds only while the call lives and its scale is
    // not reset.
    const A* scale_ptr() const { return scale ? &*scale : nullptr; }
    const A* bias_ptr() const { return bias ? &*bias : nullptr; }

    // The engine by the number of dimensions; `sentinel` fills the result first.
    std::vector<T> run(T sentinel = T{}) const {
        // Outputs the engine does not write keep the sentinel, which is how the tests see that a
        // mode word selected nothing.
        std::vector<T> r(d.size(), sentinel);
        const int32_t n = int32_t(extents.size());
        // Exactly two extents select the 2-D engine; any other count goes to the N-D one, so
        // adding a trailing extent of 1 switches engines for the same data.
        if (n == 2) {
            convol_2d<T>(flags, extents[0], extents[1], kernel_extents[0], kernel_extents[1], d.data(), w.data(),
                         r.data(), invalid, missing, edge_constant, scale_ptr(), bias_ptr(), edge);
            return r;
        }
        // The N-D engine takes extents and strides in one array: {4, 3, 3, 2} becomes {4, 3, 3, 2,
        // 1, 4, 12, 36}.
        std::vector<int64_t> shape(extents);
        int64_t stride = 1;
        for (int64_t e : extents) {
            shape.push_back(stride);
            stride *= e;
        }
        // Five slots of n entries each. The filler -7 is no valid extent or count, so an engine
        // that relied on zeroed scratch would not get it here; the first two entries carry the
        // element counts of data and kernel in.
        std::vector<int64_t> scratch(size_t(5 * n), -7);
        scratch[0] = int64_t(d.size());
        scratch[1] = int64_t(w.size());
        // Padded extents live in slot 4, where the engine must leave them.
        std::copy(kernel_extents.begin(), kernel_extents.end(), scratch.begin() + 4 * n);
        // The kernel extents passed here point into the same scratch block the engine may write,
        // so overwriting slot 4 would change its own input; the loop after the call checks that it
        // did not.
        convol_nd<T>(flags, n, shape.data(), scratch.data() + 4 * n, scratch.data(), d.data(), w.data(), r.data(),
                     invalid, missing, edge_constant, scale_ptr(), bias_ptr(), edge);
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(scratch[size_t(4 * n + i)], kernel_extents[size_t(i)]);
        return r;
    }
};

// Every output from its coordinates, every kernel position mapped through convol_index_nd.
template <class T, convol_mode M>
void reference_kernel(const s_call<T>& c, std::vector<T>& r) {
    const int32_t n = int32_t(c.extents.size());
    std::vector<int64_t> shape(c.extents), out(static_cast<size_t>(n)), kp(static_cast<size_t>(n)), p(static_cast<size_t>(n));
    int64_t stride = 1;
    for (int64_t e : c.extents) {
        shape.push_back(stride);
        stride *= e;
    }
    s_convol_acc<T> acc = s_convol_acc<T>::set_up(c.scale_ptr(), c.bias_ptr(), c.invalid, c.missing);
    // The value for an output whose footprint leaves the data under CONVOL_EDGE_NONE. It comes
    // from the bias alone, without the scale.
    const T fill = convol_fill_value<T>(c.bias_ptr());
    s_convol_terms<T, M> o{acc};
    for (int64_t i = 0; i < int64_t(c.d.size()); ++i) {
        // Splits the linear index with the first dimension running fastest: for extents {7, 6}, i
        // = 9 gives coordinates 2 and 1.
        for (int64_t rest = i, d = 0; d < n; ++d) {
            out[size_t(d)] = rest % c.extents[size_t(d)];
            rest /= c.extents[size_t(d)];
        }
        bool border = false;
        o.begin();
        // A single outside position settles the output, so the remaining weights are not visited.
        for (int64_t j = 0; j < int64_t(c.w.size()) && !border; ++j) {
            for (int64_t rest = j, d = 0; d < n; ++d) {
                kp[size_t(d)] = rest % c.kernel_extents[size_t(d)];
                rest /= c.kernel_extents[size_t(d)];
                // Centred, the kernel runs forwards from half its extent below the output: extent
                // 3 covers -1 to +1, extent 4 covers -2 to +1. Aligned, it runs backwards from the
                // output, so extent 3 covers 0, -1 and -2.
                p[size_t(d)] = (c.flags & CONVOL_CENTER) ? out[size_t(d)] + kp[size_t(d)] - c.kernel_extents[size_t(d)] / 2
                                                          : out[size_t(d)] - kp[size_t(d)];
            }
            // The one mapping for every edge code; only CONVOL_EDGE_NONE answers with
            // convol_outside, the others give a data index or a marker that stands for a value.
            const int64_t at = convol_index_nd(c.edge, n, p.data(), shape.data());
            if (at == convol_outside) {
                border = true;
                break;
            }
            // What is left after the data index and the constant marker is the zero marker, hence
            // T{}. Substituted values pass through the same term call as data, so the invalid and
            // NaN tests can refuse them as well.
            o.term(at >= 0 ? c.d[size_t(at)] : at == convol_outside_constant ? c.edge_constant : T{}, c.w[size_t(j)]);
        }
        // Terms gathered before the outside position was met are dropped; o.end is not called for
        // a border output.
        if (border)
            r[size_t(i)] = fill;
        else
            o.end(&r[size_t(i)]);
    }
}

template <class T>
std::vector<T> reference(const s_call<T>& c, T sentinel = T{}) {
    // Starts from the same sentinel as run, so that a mode that writes nothing still compares
    // equal.
    std::vector<T> r(c.d.size(), sentinel);
    // The mode is a template argument of reference_kernel, so the runtime flags are turned into
    // one instantiation here; TL_CONVOL_MODES supplies a case for each mode that computes
    // something.
    switch (convol_mode_of(c.flags)) {
#define TL_REFERENCE_CASE(name) \
    case convol_mode::name: reference_kernel<T, convol_mode::name>(c, r); break;
        TL_CONVOL_MODES(TL_REFERENCE_CASE)
#undef TL_REFERENCE_CASE
    case convol_mode::none: break;
    }
    return r;
}

// Small values, so that the INVALID value (2) turns up; the floating types also get NaN and
// infinities, the integer types their extremes now and then.
template <class T>
T sample(std::mt19937_64& rng) {
    // About one draw in 40 hits each special value tested below; the rest fall into a narrow
    // range.
    const int64_t pick = int64_t(rng() % 40);
    if constexpr (std::is_floating_point_v<T>) {
        if (pick == 0) return std::numeric_limits<T>::quiet_NaN();
        if (pick == 1) return std::numeric_limits<T>::infinity();
        if (pick == 2) return -std::numeric_limits<T>::infinity();
        // Gives -1.5 to 3 in steps of 0.75, which are exact in binary, so rounding enters only
        // through the engine's own arithmetic.
        return T(pick % 7 - 2) * T(0.75);
    } else if constexpr (convol_is_complex<T>) {
        using P = decltype(T{}.re);
        // The braces guarantee that the real part is drawn before the imaginary one, which keeps
        // the sequence the same for every compiler.
        return T{sample<P>(rng), P(int64_t(rng() % 5) - 2)};
    } else {
        if (pick == 0) return std::numeric_limits<T>::max();
        if (pick == 1) return std::numeric_limits<T>::min();
        // Signed types get -2 to 4 and unsigned ones 0 to 6, so no negative number is converted to
        // an unsigned type.
        return T(pick % 7 - (std::is_signed_v<T> ? 2 : 0));
    }
}

template <class A>
A weight(std::mt19937_64& rng) {
    if constexpr (convol_is_complex<A>) {
        using P = decltype(A{}.re);
        return A{P(int64_t(rng() % 7) - 3), P(int64_t(rng() % 3) - 1)};
    } else {
        // The range is -3 to 5. It includes zero and negative weights, and as scale and bias are
        // drawn here too, they can be zero or negative as well.
        return A(int64_t(rng() % 9) - 3);
    }
}

// The INVALID value of the random tests. A complex element matches only with both parts equal, so
// the imaginary part must be 0.
template <class T>
T two() {
    if constexpr (convol_is_complex<T>)
        return T{2, 0};
    else
        return T(2);
}

// std::to_string prints the 8-bit types as numbers, not characters. It shows six decimals, so two
// floating values that differ in their last bits can look alike in a failure message.
template <class T>
std::string show(const std::vector<T>& v, size_t i) {
    if constexpr (convol_is_complex<T>)
        return "(" + std::to_string(v[i].re) + ", " + std::to_string(v[i].im) + ")";
    else
        return std::to_string(v[i]);
}

// bitwise: NaN bits too (the same loops on both sides); else NaN matches NaN.
template <class T>
void expect_same(const std::vector<T>& got, const std::vector<T>& want, const std::string& what,
                 bool bitwise = false) {
    // A failed ASSERT leaves only this function, not the calling test, so the caller goes on with
    // its next combination.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        if (!(bitwise ? same_bits(got[i], want[i]) : same_result(got[i], want[i]))) {
            // Reports the first difference and stops, because one broken loop would otherwise
            // print a line for nearly every element.
            ADD_FAILURE() << what << " [" << i << "] " << show(got, i) << " want " << show(want, i);
            return;
        }
}

// The words below 16 that select a mode. 8 and 9 are left out, as they select nothing;
// ModeWordsThatSelectNothingWriteNothing covers them.
inline constexpr convol_flags every_mode_word[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15};

// Both vectors have the same length, first dimension first, and the first one runs fastest in
// memory.
struct s_layout {
    std::vector<int64_t> extents;
    std::vector<int64_t> kernel_extents;
};

// Every mode word and edge code of one layout, the scale and bias both given and absent.
template <class T>
void compare_with_reference(const s_layout& layout, uint64_t seed) {
    using A = convol_acc_t<T>;
    // The generator's sequence is fixed by the standard and reduced with %, not with a library
    // distribution, so a seed gives the same draws everywhere and a failure can be repeated.
    std::mt19937_64 rng(seed);
    s_call<T> c;
    c.extents = layout.extents;
    c.kernel_extents = layout.kernel_extents;
    int64_t n = 1, k = 1;
    for (int64_t e : c.extents) n *= e;
    for (int64_t e : c.kernel_extents) k *= e;
    for (int64_t i = 0; i < n; ++i) c.d.push_back(sample<T>(rng));
    for (int64_t i = 0; i < k; ++i) c.w.push_back(weight<A>(rng));
    c.invalid = two<T>();
    c.missing = sample<T>(rng);
    // The edge constant equals the INVALID value here, so under CONVOL_EDGE_CONSTANT the outside
    // positions are refused by the modes that test for it.
    c.edge_constant = two<T>();
    for (convol_flags flags : every_mode_word)
        for (convol_edge edge = CONVOL_EDGE_NONE; edge <= CONVOL_EDGE_ZERO; ++edge)
            for (int scaled = 0; scaled < 2; ++scaled) {
                // Data and weights stay the same through all 14 * 6 * 2 = 168 combinations of a
                // layout. Only the scale and bias are drawn anew, so changing the order of these
                // loops changes which values a combination gets.
                c.flags = flags;
                c.edge = edge;
                c.scale = scaled ? std::optional<A>(weight<A>(rng)) : std::nullopt;
                c.bias = scaled ? std::optional<A>(weight<A>(rng)) : std::nullopt;
                std::string what = "dims";
                for (size_t d = 0; d < c.extents.size(); ++d)
                    what += " " + std::to_string(c.extents[d]) + "/" + std::to_string(c.kernel_extents[d]);
                what += " flags " + std::to_string(flags) + " edge " + std::to_string(edge) +
                        (scaled ? " scaled" : "");
                // Both sides start from T{}, so an output left unwritten by the engine shows up
                // unless the wanted value is T{} itself.
                expect_same(c.run(), reference(c), what);
            }
}

// The kernels include even and odd extents and some as long as the data. With extent 7 on 7
// columns, centred, only column 3 has its whole footprint inside; with 8 on 7 none has, so without
// an edge rule every output is border.
const std::vector<s_layout> layouts_2d = {
    {{7, 6}, {1, 1}}, {{7, 6}, {3, 3}}, {{7, 6}, {4, 2}}, {{7, 6}, {5, 3}}, {{7, 6}, {2, 5}},
    {{7, 6}, {7, 6}}, {{7, 6}, {8, 1}}, {{1, 1}, {1, 1}}, {{1, 4}, {1, 3}}, {{5, 1}, {4, 1}},
    {{9, 5}, {6, 4}}, {{2, 2}, {3, 3}},  // the last one longer than the data each way
};
// Three to five dimensions, with kernels that are 1 in some dimensions and longer in others, so
// the border can come from any one dimension or from several at once.
const std::vector<s_layout> layouts_nd = {
    {{5, 4, 3}, {3, 1, 1}}, {{5, 4, 3}, {2, 2, 2}}, {{5, 4, 3}, {3, 3, 3}}, {{5, 4, 3}, {5, 4, 3}},
    {{5, 4, 3}, {4, 1, 2}}, {{5, 4, 3}, {1, 4, 1}}, {{1, 1, 1}, {1, 1, 1}}, {{4, 3, 3, 2}, {3, 2, 2, 2}},
    {{4, 3, 3, 2}, {1, 1, 1, 1}}, {{4, 3, 3, 2}, {4, 3, 3, 2}}, {{3, 2, 2, 2, 2}, {2, 1, 2, 1, 2}},
    {{5, 4, 3}, {6, 1, 4}},  // one longer than the data, which the engines accept too
};

template <class T>
void compare_all_layouts() {
    // The seed runs on across both lists, so inserting a 2-D layout changes the random data of
    // every layout after it, the N-D ones included.
    uint64_t seed = 1;
    for (const s_layout& layout : layouts_2d) compare_with_reference<T>(layout, seed++);
    for (const s_layout& layout : layouts_nd) compare_with_reference<T>(layout, seed++);
}

TEST(ConvolMulti, EveryTypeAndModeMatchesTheMappedReference) {
    compare_all_layouts<uint8_t>();
    compare_all_layouts<int8_t>();
    compare_all_layouts<uint16_t>();
    compare_all_layouts<int16_t>();
    compare_all_layouts<uint32_t>();
    compare_all_layouts<int32_t>();
    compare_all_layouts<float>();
    compare_all_layouts<double>();
    compare_all_layouts<uint64_t>();
    compare_all_layouts<int64_t>();
    compare_all_layouts<s_complex>();
    compare_all_layouts<s_dcomplex>();
}

// Rows longer than a block of the interior loops, so that blocks meet inside a row.
TEST(ConvolMulti, LongRowsMatchTheMappedReference) {
    compare_with_reference<float>({{1030, 3}, {5, 3}}, 11);
    compare_with_reference<int32_t>({{1030, 2}, {4, 2}}, 12);
    compare_with_reference<double>({{1030, 2, 2}, {5, 1, 2}}, 13);
    compare_with_reference<uint8_t>({{600, 2, 2}, {2, 2, 2}}, 14);
}

// More dimensions than the positions kept on a part's stack: one thread, the caller's scratch.
TEST(ConvolMulti, TwentyFiveDimensions) {
    // Only dimensions 0, 3 and 24 are longer than 1, which keeps the data at 12 elements and the
    // kernel at 4 weights, while the kernel still reaches into the last dimension.
    std::vector<int64_t> extents(25, 1), kernel(25, 1);
    extents[0] = 3;
    extents[3] = 2;
    extents[24] = 2;
    kernel[0] = 2;
    kernel[24] = 2;
    compare_with_reference<double>({extents, kernel}, 21);
    compare_with_reference<int16_t>({extents, kernel}, 22);
}

// 2-D data with a k x 1 kernel are the 1-D engine row by row; 3-D data with k x 1 x 1 line by line.
template <class T>
void compare_with_1d(const std::vector<int64_t>& extents, uint64_t seed) {
    using A = convol_acc_t<T>;
    std::mt19937_64 rng(seed);
    const int64_t nx = extents[0];
    int64_t n = 1;
    for (int64_t e : extents) n *= e;
    // Covers kernels from one weight up to the whole row, with new data, weights, scale and bias
    // for each extent.
    for (int64_t k = 1; k <= nx; ++k) {
        s_call<T> c;
        c.extents = extents;
        c.kernel_extents = std::vector<int64_t>(extents.size(), 1);
        // The kernel extends along the first dimension only, so no output depends on a
        // neighbouring line and each line can be computed alone.
        c.kernel_extents[0] = k;
        for (int64_t i = 0; i < n; ++i) c.d.push_back(sample<T>(rng));
        for (int64_t i = 0; i < k; ++i) c.w.push_back(weight<A>(rng));
        c.invalid = two<T>();
        c.missing = sample<T>(rng);
        c.edge_constant = sample<T>(rng);
        c.scale = weight<A>(rng);
        c.bias = weight<A>(rng);
        for (convol_flags flags : every_mode_word)
            for (convol_edge edge = CONVOL_EDGE_NONE; edge <= CONVOL_EDGE_ZERO; ++edge) {
                c.flags = flags;
                c.edge = edge;
                const std::vector<T> got = c.run();
                std::vector<T> want(static_cast<size_t>(n));
                // The first dimension is contiguous, so line number `line` starts at line * nx and
                // there are n / nx of them, whatever the number of dimensions.
                for (int64_t line = 0; line < n / nx; ++line)
                    convol_1d<T>(flags, nx, k, c.d.data() + line * nx, c.w.data(), want.data() + line * nx, c.invalid,
                                 c.missing, c.edge_constant, c.scale_ptr(), c.bias_ptr(), edge);
                expect_same(got, want,
                            "k " + std::to_string(k) + " flags " + std::to_string(flags) + " edge " +
                                std::to_string(edge));
            }
    }
}

// The two-extent calls check the 2-D engine and the three-extent ones the N-D engine, since run
// chooses by that count.
TEST(ConvolMulti, RowsAndLinesMatchTheOneDimensionalEngine) {
    compare_with_1d<double>({9, 4}, 31);
    compare_with_1d<float>({6, 3, 2}, 32);
    compare_with_1d<uint8_t>({7, 3}, 33);
    compare_with_1d<int32_t>({5, 2, 3}, 34);
    compare_with_1d<s_complex>({5, 3}, 35);
    compare_with_1d<uint64_t>({4, 2, 2}, 36);
}

// ---------------------------------------------------------------------------------------------
// Arithmetic through the dispatchers

TEST(ConvolMulti, OneByOneKernelArithmetic) {
    {
        s_call<uint8_t> c;
        c.extents = {1, 1};
        c.kernel_extents = {1, 1};
        c.d = {255};
        c.w = {16777216};
        EXPECT_EQ(c.run()[0], 0);  // the product wraps to -16777216 before the clamp
    }
    {
        s_call<int8_t> c;
        c.extents = {1, 1};
        c.kernel_extents = {1, 1};
        c.d = {-7};
        c.w = {1};
        c.scale = 2;
        // -7 / 2 is cut towards zero to -3; rounding down would give -4.
        EXPECT_EQ(c.run()[0], -3);
    }
    {
        s_call<int16_t> c;
        c.extents = {2, 1};
        c.kernel_extents = {1, 1};
        // The products are 40000 and -40000. They fit the wider accumulator and are limited to the
        // int16_t range only when stored.
        c.d = {20000, -20000};
        c.w = {2};
        EXPECT_EQ(c.run(), (std::vector<int16_t>{32767, -32768}));
    }
    {
        s_call<uint32_t> c;
        c.extents = {3, 1};
        c.kernel_extents = {3, 1};
        c.d = {7, 4294967290u, 9};
        c.w = {0, 1, 0};
        c.scale = 2;
        EXPECT_EQ(c.run()[1], 4294967293u);  // -6 / 2 = -3, stored as its bits
    }
    {
        s_call<float> c;
        c.extents = {3, 1};
        c.kernel_extents = {3, 1};
        // 16777216 is 2^24, where floats are 2 apart: adding 1 rounds back to 2^24 both times. A
        // sum kept in double would reach 16777218, which a float can hold, so the test tells the
        // two apart.
        c.d = {16777216.0f, 1, 1};
        c.w = {1, 1, 1};
        EXPECT_EQ(c.run()[1], 16777216.0f);  // each addition rounded to single precision
    }
    {
        s_call<int32_t> c;  // the 32-bit sum wraps before the division
        c.extents = {2, 1, 1};
        c.kernel_extents = {2, 1, 1};
        // Aligned, output 1 reads elements 1 and 0, and 2^30 + 2^30 = 2^31 wraps to the lowest
        // int32_t.
        c.flags = 0;
        c.d = {1 << 30, 1 << 30};
        c.w = {1, 1};
        EXPECT_EQ(c.run()[1], std::numeric_limits<int32_t>::min());
    }
}

// One row of the table below, filled by position, so the order of the fields matters. An empty {}
// for scale or bias means it is not given, and name appears in each failure message.
struct s_value_case {
    const char* name;
    convol_flags flags;
    std::vector<int64_t> extents, kernel_extents;
    std::vector<double> d, w;
    convol_edge edge;
    double invalid, missing, edge_constant;
    std::optional<double> scale, bias;
    std::vector<double> want;
};

TEST(ConvolMulti, ListedCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The value at column x, row y is 1 + x + 5 * y, so nine unit weights around an element sum to
    // nine times that element: around 7 the sum is 63, and with scale 10 and bias 1.5 the result
    // is 7.8.
    const std::vector<double> d55 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    const std::vector<double> ones9(9, 1.0);
    // In the norm_invalid case, output 0 reads 9, 9, 2 with weights 0, 1, -3, so it is (9 - 6)
    // over 0 + 1 + 3 = 4. Output 1 loses its 7 and the weight -3 with it, leaving 2 / 1. In the
    // NaN case, output 0 keeps 1 * 10 + 3 * 100 = 310. In the even-extent case, output 2 reads
    // elements 0 to 3, so it is 10 + 7 = 17.
    const std::vector<s_value_case> cases = {
        {"centred, no edge keyword: the ring takes the bias", CONVOL_CENTER, {5, 5}, {3, 3}, d55, ones9,
         CONVOL_EDGE_NONE, 0, 0, 0, 10.0, 1.5,
         {1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 7.8, 8.7, 9.6, 1.5, 1.5, 12.3, 13.2, 14.1, 1.5, 1.5, 16.8, 17.7, 18.6,
          1.5, 1.5, 1.5, 1.5, 1.5, 1.5}},
        {"aligned, no edge keyword: rows and columns 0 and 1", 0, {5, 5}, {3, 3}, d55, ones9, CONVOL_EDGE_NONE, 0,
         0, 0, {}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 63, 72, 81, 0, 0, 108, 117, 126, 0, 0, 153, 162, 171}},
        {"wrap reads the far column and row", CONVOL_CENTER, {3, 3}, {3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {1, 0, 0, 0, 0, 0, 0, 0, 0}, CONVOL_EDGE_WRAP, 0, 0, 0, {}, {}, {9, 7, 8, 3, 1, 2, 6, 4, 5}},
        {"aligned truncate: data(0,0) times every weight", 0, {2, 2}, {2, 2}, {3, 5, 7, 11}, {1, 2, 4, 8},
         CONVOL_EDGE_TRUNCATE, 0, 0, 0, {}, {}, {3 * 15, 5 + 3 * 2 + 5 * 4 + 3 * 8, 7 + 7 * 2 + 3 * 4 + 3 * 8,
                                                 11 + 7 * 2 + 5 * 4 + 3 * 8}},
        {"norm_invalid on DOUBLE drops the invalid weight", CONVOL_CENTER | CONVOL_INVALID | CONVOL_NORMALIZE, {3, 1},
         {3, 1}, {9, 2, 7}, {0, 1, -3}, CONVOL_EDGE_TRUNCATE, 7, 0, 0, {}, {}, {(9 - 6) / 4.0, 2, 0}},
        {"invalid: a footprint of invalid values only is MISSING", CONVOL_CENTER | CONVOL_INVALID, {3, 1}, {3, 1},
         {2, 2, 2}, {1, 1, 1}, CONVOL_EDGE_TRUNCATE, 2, -9, 0, {}, {}, {-9, -9, -9}},
        {"invalid under EDGE_ZERO: outside zeros count", CONVOL_CENTER | CONVOL_INVALID, {3, 1}, {3, 1}, {2, 2, 2},
         {1, 1, 1}, CONVOL_EDGE_ZERO, 2, -9, 0, {}, 4.0, {4, -9, 4}},
        {"invalid 0 under EDGE_ZERO: the zeros are refused too", CONVOL_CENTER | CONVOL_INVALID, {3, 1}, {3, 1},
         {0, 0, 0}, {1, 1, 1}, CONVOL_EDGE_ZERO, 0, -9, 0, {}, {}, {-9, -9, -9}},
        {"invalid border output without an edge keyword is the bias", CONVOL_CENTER | CONVOL_INVALID, {3, 1},
         {3, 1}, {2, 2, 2}, {1, 1, 1}, CONVOL_EDGE_NONE, 2, -9, 0, {}, 4.0, {4, -9, 4}},
        {"nan: a NaN edge constant is refused like NaN data", CONVOL_CENTER | CONVOL_NAN, {2, 1}, {3, 1}, {1, 3},
         {1, 10, 100}, CONVOL_EDGE_CONSTANT, 0, -1, nan, {}, {}, {310, 31}},
        {"plain NaN propagates whatever its weight", CONVOL_CENTER, {3, 1}, {3, 1}, {1, nan, 3}, {1, 0, 1},
         CONVOL_EDGE_TRUNCATE, 0, -1, 0, {}, {}, {nan, nan, nan}},
        {"border value is the bias, not divided by the scale", CONVOL_CENTER, {3, 1}, {3, 1}, {1, 2, 3}, {1, 1, 1},
         CONVOL_EDGE_NONE, 0, 0, 0, 10.0, 2.5, {2.5, 2.5 + 0.6, 2.5}},
        {"kernel extent equal to the data's under wrap sees every element once", CONVOL_CENTER, {4, 2, 1}, {4, 1, 1},
         {1, 2, 3, 4, 10, 20, 30, 40}, {1, 1, 1, 1}, CONVOL_EDGE_WRAP, 0, 0, 0, {}, {}, {10, 10, 10, 10, 100, 100, 100, 100}},
        {"N-D orientation, centred", CONVOL_CENTER, {5, 1, 1}, {3, 1, 1}, {1, 10, 100, 1000, 10000}, {1, 2, 3},
         CONVOL_EDGE_ZERO, 0, 0, 0, {}, {}, {1 * 0 + 2 * 1 + 3 * 10, 1 + 20 + 300, 10 + 200 + 3000, 100 + 2000 + 30000, 1000 + 20000}},
        {"N-D orientation, aligned", 0, {5, 1, 1}, {3, 1, 1}, {1, 10, 100, 1000, 10000}, {1, 2, 3}, CONVOL_EDGE_ZERO, 0,
         0, 0, {}, {}, {1, 10 + 2, 100 + 20 + 3, 1000 + 200 + 30, 10000 + 2000 + 300}},
        {"N-D even extent: the border without an edge keyword", CONVOL_CENTER, {5, 1, 1}, {4, 1, 1},
         {1, 2, 3, 4, 5}, {1, 1, 1, 1}, CONVOL_EDGE_NONE, 0, 0, 0, {}, 7.0, {7, 7, 17, 21, 7}},
    };
    for (const s_value_case& t : cases) {
        s_call<double> c;
        c.flags = t.flags;
        c.extents = t.extents;
        c.kernel_extents = t.kernel_extents;
        c.d = t.d;
        c.w = t.w;
        c.edge = t.edge;
        c.invalid = t.invalid;
        c.missing = t.missing;
        c.edge_constant = t.edge_constant;
        c.scale = t.scale;
        c.bias = t.bias;
        const std::vector<double> got = c.run();
        ASSERT_EQ(got.size(), t.want.size()) << t.name;
        for (size_t i = 0; i < got.size(); ++i) {
            // A NaN compares unequal to itself, so it needs its own check. Other values may differ
            // by a few units in the last place, because wants such as 7.8 are decimal literals and
            // not the engine's own sums.
            if (std::isnan(t.want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << t.name << " [" << i << "]";
            else
                EXPECT_DOUBLE_EQ(got[i], t.want[i]) << t.name << " [" << i << "]";
        }
    }
}

TEST(ConvolMulti, IntegerBordersAndNormalisedBiases) {
    {
        s_call<uint8_t> c;  // the bias clamped for the border: 300 -> 255
        c.extents = {3, 3};
        c.kernel_extents = {3, 3};
        c.d = std::vector<uint8_t>(9, 1);
        c.w = std::vector<int32_t>(9, 1);
        c.bias = 300;
        EXPECT_EQ(c.run()[0], 255);
        c.bias = -5;
        EXPECT_EQ(c.run()[0], 0);
        // Output 4 is the only one with its full footprint inside: 9 - 5 = 4. The bias is added
        // unclamped there; clamping it to 0 first would give 9.
        EXPECT_EQ(c.run()[4], 4);
    }
    {
        s_call<int8_t> c;
        c.extents = {3, 1, 3};
        c.kernel_extents = {3, 1, 1};
        c.d = std::vector<int8_t>(9, 1);
        c.w = {1, 1, 1};
        c.bias = 200;
        EXPECT_EQ(c.run()[0], 127);
        EXPECT_EQ(c.run()[1], 127);  // 3 + 200 saturates too
    }
    {
        s_call<uint8_t> c;  // (255 div 4) x 2 = 126; weights -100, 200, -100: (255 div 400) x 200 = 0
        c.flags = CONVOL_CENTER | CONVOL_INVALID | CONVOL_NORMALIZE;
        c.extents = {3, 1};
        c.kernel_extents = {3, 1};
        c.d = {10, 20, 30};
        c.w = {-1, 2, -1};
        c.invalid = 255;
        // The weighted sum -10 + 40 - 30 is 0, so the output shows the derived bias alone: 255 div
        // 4 is 63, times the 2 of the negative weights.
        EXPECT_EQ(c.run()[1], 126);
        c.w = {-100, 200, -100};
        EXPECT_EQ(c.run()[1], 0);
    }
    {
        s_call<uint16_t> c;  // scale 4, bias (65535 div 4) x 1, 200 div 4 + 16383
        c.flags = CONVOL_CENTER | CONVOL_INVALID | CONVOL_NORMALIZE;
        c.extents = {2, 2, 2};
        c.kernel_extents = {2, 2, 1};
        c.d = std::vector<uint16_t>(8, 100);
        c.w = {-1, 1, 1, 1};
        c.invalid = 7;
        c.edge = CONVOL_EDGE_TRUNCATE;
        // Output 3 is at (1, 1, 0), and its 2 x 2 footprint reaches back to (0, 0, 0), all inside.
        // The sum 100 * (-1 + 1 + 1 + 1) = 200 over 4 gives 50, plus 16383.
        EXPECT_EQ(c.run()[3], 16433);
    }
    {
        s_call<s_complex> c;  // only both parts equal the INVALID value refuse an element
        c.flags = CONVOL_CENTER | CONVOL_INVALID;
        c.extents = {2, 1};
        c.kernel_extents = {1, 1};
        // The first element shares only its real part with the INVALID value and is kept; the
        // second matches in both parts, and with a single weight nothing is left, so its output is
        // MISSING.
        c.d = {{2, 5}, {2, 0}};
        c.w = {{1, 0}};
        c.invalid = {2, 0};
        c.missing = {-1, -1};
        const std::vector<s_complex> r = c.run();
        EXPECT_TRUE(r[0].re == 2 && r[0].im == 5);
        EXPECT_TRUE(r[1].re == -1 && r[1].im == -1);
    }
}

TEST(ConvolMulti, ModeWordsThatSelectNothingWriteNothing) {
    s_call<float> c2;
    c2.extents = {4, 3};
    c2.kernel_extents = {3, 3};
    c2.d = std::vector<float>(12, 1);
    c2.w = std::vector<float>(9, 1);
    s_call<float> c3 = c2;
    // The same 12 values and 9 weights with a third extent of 1, so the N-D engine is tested on
    // the same words.
    c3.extents = {4, 3, 1};
    c3.kernel_extents = {3, 3, 1};
    // Besides 8 and 9, these are words with bits set above the low four. Such bits are not masked
    // away: 17 must not act like 1.
    for (convol_flags flags : {8u, 9u, 16u, 17u, 255u, 0x80000000u, 0xffffffffu}) {
        c2.flags = c3.flags = flags;
        // With all-one inputs and no bias, any output a mode wrote would be 0 or positive, so a
        // surviving -4 proves that nothing was stored.
        EXPECT_EQ(c2.run(-4.0f), std::vector<float>(12, -4.0f)) << flags;
        EXPECT_EQ(c3.run(-4.0f), std::vector<float>(12, -4.0f)) << flags;
    }
}

// ---------------------------------------------------------------------------------------------
// The worker pool

template <class T>
void compare_threads(const std::vector<int64_t>& extents, const std::vector<int64_t>& kernel_extents) {
    using A = convol_acc_t<T>;
    std::mt19937_64 rng(41);
    s_call<T> c;
    c.extents = extents;
    c.kernel_extents = kernel_extents;
    int64_t n = 1, k = 1;
    for (int64_t e : extents) n *= e;
    for (int64_t e : kernel_extents) k *= e;
    // Without enough work the engine might not split at all, and the comparison would then say
    // nothing about the pool.
    ASSERT_GE(n * k, convol_thread_min_work * 3 / 2);  // three parts at least
    for (int64_t i = 0; i < n; ++i) c.d.push_back(sample<T>(rng));
    for (int64_t i = 0; i < k; ++i) c.w.push_back(weight<A>(rng));
    c.invalid = two<T>();
    // Kept so that the setting can be put back after each pair of runs, before the results are
    // compared.
    const int32_t threads = tpool_threads_in_use();
    for (convol_flags flags : {1u, 0u, 3u, 13u})
        for (convol_edge edge : {CONVOL_EDGE_NONE, CONVOL_EDGE_MIRROR}) {
            c.flags = flags;
            c.edge = edge;
            tpool_set_threads_in_use(1);
            const std::vector<T> one = c.run();
            tpool_set_threads_in_use(8);
            const std::vector<T> many = c.run();
            tpool_set_threads_in_use(threads);
            // Both runs go through the same compiled loops, so even NaN bits must agree; how the
            // rows are shared out may not show in the result.
            expect_same(many, one, "flags " + std::to_string(flags) + " edge " + std::to_string(edge), true);
        }
}

TEST(ConvolMulti, SplitOverThePoolMatchesOneThreadBitForBit) {
    tpool_set_threads_in_use(8);
    (void)default_op_context();
    c_tpool* pool = default_op_context().pool;
    // Stops the test before the null pointer would be used on the next line.
    ASSERT_NE(pool, nullptr);
    // With a single worker, the two thread settings could end up running the same way and the
    // comparison would prove little.
    ASSERT_GT(pool->worker_count(), 1);
    // The sizes multiply to several million terms each: 900 * 300 outputs times 25 weights is 6.75
    // million. The last two calls use three and four dimensions, so the split of the N-D engine is
    // compared as well.
    compare_threads<float>({900, 300}, {5, 5});
    compare_threads<double>({301, 800}, {4, 7});
    compare_threads<int32_t>({500, 900}, {3, 5});
    compare_threads<s_complex>({300, 900}, {5, 5});
    compare_threads<float>({90, 80, 40}, {3, 3, 3});
    compare_threads<uint8_t>({60, 50, 20, 4}, {3, 3, 3, 2});
}

}  // namespace
}  // namespace tl
