// The in-place median selection: fixed cases for each member and a check against a sorted copy
// over seeded buffers with many duplicates, every kind of hint and both EVEN states.
#include "arrays/median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tl::test {
namespace {

template <class T>
typename T::value select(std::vector<typename T::value> values, typename T::value hint, int32_t even) {
    using V = typename T::value;
    values.insert(values.begin(), std::numeric_limits<V>::lowest());
    values.push_back(std::numeric_limits<V>::max());
    median_select<T>(int64_t(values.size() - 2), values.data(), &hint, even);
    return hint;
}

TEST(MedianSelect, FixedCasesOfEachMember) {
    EXPECT_EQ(select<f4>({4, 1}, 0, 0), 4.0f);
    EXPECT_EQ(select<f4>({4, 1}, 0, 1), 2.5f);
    EXPECT_EQ(select<f4>({3, 1, 2}, 0, 0), 2.0f);
    EXPECT_EQ(select<f4>({4, 3, 2, 1}, 0, 1), 2.5f);
    EXPECT_EQ(select<f4>({1, 2, 9}, 0, 1), 2.0f);  // an odd count ignores EVEN
    EXPECT_EQ(select<u1>({4, 3, 2, 1}, 0, 1), 2);
    EXPECT_EQ(select<u1>({4, 1}, 0, 1), 2);
    EXPECT_EQ(select<u1>({255, 0, 255, 0, 255}, 0, 0), 255);  // beside equal sentinels
    EXPECT_EQ(select<i1>({-3, -2}, 0, 1), -2);              // truncated toward zero
    EXPECT_EQ(select<i1>({-3, -2, 5, 7}, 0, 1), 1);
    EXPECT_EQ(select<i1>({-128, 127, -128}, 0, 0), -128);
    EXPECT_EQ(select<f8>({5, 5, 5, 5}, 0, 1), 5.0);
    EXPECT_EQ(select<f8>({5, 5, 5, 5}, 9, 0), 5.0);
}

// The median of a sorted copy: rank k/2 + 1, or with EVEN the mean of the two middle values.
template <class T>
typename T::value reference(std::vector<typename T::value> v, int32_t even) {
    std::sort(v.begin(), v.end());
    const size_t k = v.size();
    if (even && k % 2 == 0) {
        const auto a = v[k / 2 - 1], b = v[k / 2];
        if constexpr (std::is_floating_point_v<typename T::value>)
            return (a + b) * typename T::value(0.5);
        else if constexpr (std::is_signed_v<typename T::value>)
            return typename T::value((int32_t(a) + int32_t(b)) / 2);
        else
            return typename T::value((int32_t(a) + int32_t(b)) >> 1);
    }
    return v[k / 2];
}

template <class T>
void check_against_sorted_copies(uint32_t seed) {
    using V = typename T::value;
    std::mt19937 random(seed);
    for (int round = 0; round < 400; ++round) {
        const size_t k = 1 + random() % 60;
        const int spread = 1 + int(random() % 12);  // few distinct values: many duplicates
        std::vector<V> v(k);
        for (auto& e : v) e = V(int(random() % unsigned(spread)) - (std::is_signed_v<V> ? spread / 2 : 0));
        const V sorted_median = reference<T>(v, 0);
        const V hints[] = {V(0), sorted_median, std::numeric_limits<V>::max(), std::numeric_limits<V>::lowest(),
                           v[0]};
        for (int32_t even = 0; even <= 1; ++even)
            for (V hint : hints)
                ASSERT_EQ(select<T>(v, hint, even), reference<T>(v, even))
                    << "k " << k << " even " << even << " round " << round;
    }
}

TEST(MedianSelect, AgreesWithASortedCopyForEveryHint) {
    check_against_sorted_copies<u1>(1);
    check_against_sorted_copies<i1>(2);
    check_against_sorted_copies<f4>(3);
    check_against_sorted_copies<f8>(4);
}

}  // namespace
}  // namespace tl::test
