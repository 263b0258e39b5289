// The whole-array median kernel against the sentinel selection run as the kernel's contract
// states it (the passing values in their order, the first element as hint): bit for bit, signs of
// zero included, over sizes on both sides of the sampled path and data that defeats its sample.
#include "arrays/median.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// Expected value: keeps the finite elements in their order between a lowest and a highest sentinel
// and lets median_select overwrite the hint with the median.
template <class T>
typename T::value by_selection(const std::vector<typename T::value>& x, int32_t even) {
    using V = typename T::value;
    std::vector<V> buffer{std::numeric_limits<V>::lowest()};
    for (V v : x)
        if (std::isfinite(v)) buffer.push_back(v);
    // Counted while just the low sentinel is in the buffer, so k is the number of finite values;
    // with the high one added it would be one too large.
    const int64_t k = int64_t(buffer.size()) - 1;
    // With nothing finite the answer is the first element itself, so a NaN there comes back as
    // NaN.
    if (k == 0) return x[0];
    buffer.push_back(std::numeric_limits<V>::max());
    // A NaN or infinite first element is replaced by 0 as the hint.
    V hint = std::isfinite(x[0]) ? x[0] : V(0);
    median_select<T>(k, buffer.data(), &hint, even);
    return hint;
}

template <class T>
typename T::value by_kernel(const std::vector<typename T::value>& x, int32_t even) {
    using V = typename T::value;
    s_median_args record{};
    record.even = even;
    record.nan = 1;
    V out = V(7);
    kernel_args k{};
    k.count = int64_t(x.size());
    k.a = const_cast<V*>(x.data());
    k.b = &out;
    // The kernel gets its options through an integer that holds the address of record, which must
    // outlive the call.
    k.extra = reinterpret_cast<uint64_t>(&record);
    const int32_t type = std::is_same_v<V, float> ? 6 : 7;
    median_all_kernels[size_t(type)](&k);
    return out;
}

using maker = std::function<double(int64_t i, int64_t n)>;

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf_value = std::numeric_limits<double>::infinity();

// A maker gives element i of an n-element array as a double, later converted to the tested type.
// In the outlier kind, n = 131072 gives a step of 131072 / 16384 = 8, so every eighth element is
// 1e6 and the others stay within 0 to 96.
const struct {
    const char* name;
    maker make;
} data_kinds[] = {
    {"scattered", [](int64_t i, int64_t) { return std::fmod(double(i) * 0.6180339887498949, 1.0); }},
    {"few values", [](int64_t i, int64_t) { return double((i * 7919) % 5) - 2; }},
    {"NaN and infinities",
     [](int64_t i, int64_t) {
         return i % 3 == 0 ? nan_value : (i % 7 == 0 ? -inf_value : std::fmod(double(i) * 0.7548776662466927, 1.0));
     }},
    {"zeros of both signs",
     [](int64_t i, int64_t) { return i % 5 == 0 ? 1.5 : (i % 5 == 1 ? -1.5 : (i % 2 ? -0.0 : 0.0)); }},
    {"negative zeros only", [](int64_t i, int64_t) { return i % 3 == 0 ? -0.0 : (i % 3 == 1 ? 2.0 : -2.0); }},
    {"first element NaN", [](int64_t i, int64_t) { return i == 0 ? nan_value : double(i % 1000); }},
    {"ascending", [](int64_t i, int64_t) { return double(i); }},
    {"descending", [](int64_t i, int64_t n) { return double(n - i) * 0.25; }},
    // The sampled positions hold outliers, so the sample brackets the wrong values.
    {"sample on outliers",
     [](int64_t i, int64_t n) { return n >= 16384 && i % (n / 16384) == 0 ? 1e6 : double(i % 97); }},
    {"half and half", [](int64_t i, int64_t) { return (i * 7919) % 2 ? 3.0 : -3.0; }},
    {"all NaN", [](int64_t, int64_t) { return nan_value; }},
};

// Small odd and even counts, since EVEN matters for even ones alone, then 2^17 with both
// neighbours and larger sizes.
const int64_t sizes[] = {1, 2, 3, 4, 5, 6, 1000, 1001, 131071, 131072, 131073, 262145, 400000};

template <class T>
void check_every_case() {
    using V = typename T::value;
    for (const auto& kind : data_kinds)
        for (int64_t n : sizes) {
            std::vector<V> x(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i) x[size_t(i)] = V(kind.make(i, n));
            for (int32_t even = 0; even <= 1; ++even) {
                const V want = by_selection<T>(x, even), got = by_kernel<T>(x, even);
                // Bytes are compared because == would accept -0.0 for 0.0 and reject a NaN even
                // when both have the same bits.
                ASSERT_EQ(0, std::memcmp(&want, &got, sizeof(V)))
                    << kind.name << ", " << n << " values, even " << even << ": " << want << " and " << got;
            }
        }
}

TEST(MedianAll, MatchesTheSentinelSelectionBitForBit) {
    check_every_case<f4>();
    check_every_case<f8>();
}

}  // namespace
}  // namespace tl::test
