// The SORT predicates: unsigned and signed keys, magnitudes, heap ids, NaN false both ways, and
// the same order from the LONG and LONG64 variants.
#include "arrays/sort_comparators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace tl {
namespace {

// Sorts subscripts, not keys: the list starts as 0 to n - 1 and the predicate looks the keys up
// through its own pointer, so the key vector must outlive the call. The predicate must be a
// consistent strict ordering, since std::sort requires one.
template <class I, class P>
std::vector<I> order(size_t n, P predicate) {
    std::vector<I> index(n);
    std::iota(index.begin(), index.end(), I(0));
    std::sort(index.begin(), index.end(), predicate);
    return index;
}

// Turns a subscript list back into keys. std::sort isn't stable, so the two 200s in the byte test
// may come out as subscripts 0, 2 or 2, 0; comparing keys accepts both.
template <class K, class I>
std::vector<K> keys_in(const std::vector<I>& index, const std::vector<K>& key) {
    std::vector<K> out;
    for (I i : index) out.push_back(key[size_t(i)]);
    return out;
}

TEST(SortComparators, BytesAscendAndDescendByValue) {
    const std::vector<uint8_t> key{200, 7, 200, 3};
    EXPECT_EQ(keys_in(order<int32_t>(4, sort_ascending<u1, int32_t>{key.data()}), key),
              (std::vector<uint8_t>{3, 7, 200, 200}));
    EXPECT_EQ(keys_in(order<int64_t>(4, sort_descending<u1, int64_t>{key.data()}), key),
              (std::vector<uint8_t>{200, 200, 7, 3}));
}

TEST(SortComparators, SignednessComesFromTheType) {
    const std::vector<int8_t> s{-1, 1};
    EXPECT_EQ(order<int32_t>(2, sort_ascending<i1, int32_t>{s.data()}), (std::vector<int32_t>{0, 1}));
    const std::vector<uint8_t> u{255, 1};  // the same bytes read as BYTE
    EXPECT_EQ(order<int32_t>(2, sort_ascending<u1, int32_t>{u.data()}), (std::vector<int32_t>{1, 0}));
    // Read as signed, 2^63 would be INT64_MIN and sort before 5; as unsigned it is the larger key,
    // so subscript 1 comes first.
    const std::vector<uint64_t> big{uint64_t(1) << 63, 5};
    EXPECT_EQ(order<int64_t>(2, sort_ascending<u8, int64_t>{big.data()}), (std::vector<int64_t>{1, 0}));
    const std::vector<int64_t> negative{INT64_MIN, 5};
    EXPECT_EQ(order<int64_t>(2, sort_ascending<i8, int64_t>{negative.data()}), (std::vector<int64_t>{0, 1}));
    // Heap ids compare unsigned; null (id 0) first.
    const std::vector<uint32_t> ids{0x80000000u, 0, 7};
    EXPECT_EQ(order<int32_t>(3, sort_ascending<pointer, int32_t>{ids.data()}), (std::vector<int32_t>{1, 2, 0}));
}

TEST(SortComparators, NanIsNeitherBeforeNorAfter) {
    const std::vector<double> key{2, std::numeric_limits<double>::quiet_NaN(), -0.0, 0.0};
    const sort_ascending<f8, int32_t> up{key.data()};
    const sort_descending<f8, int32_t> down{key.data()};
    // The predicates are called directly, because a NaN that ties with both 2 and 0.0 while those
    // two differ is no valid ordering for std::sort.
    for (int32_t other : {0, 2, 3}) {
        EXPECT_FALSE(up(1, other));
        EXPECT_FALSE(up(other, 1));
        EXPECT_FALSE(down(1, other));
        EXPECT_FALSE(down(other, 1));
    }
    EXPECT_FALSE(up(2, 3));  // -0.0 and +0.0 are equal
    EXPECT_FALSE(up(3, 2));
    const std::vector<float> moduli{5, 5, 1};  // of 3+4i, -5 and 1i
    // The complex predicate reads a run of precomputed float moduli, not complex values: 1 < 5
    // holds, while 5 against 5 is a tie.
    const sort_ascending<c4, int64_t> magnitudes{moduli.data()};
    EXPECT_TRUE(magnitudes(2, 0));
    EXPECT_FALSE(magnitudes(0, 1));
    const std::vector<double> f{3, 1, 2};
    EXPECT_TRUE(amoeba_vertex_less<f8>{f.data()}(1, 2));
}

TEST(SortComparators, LongAndLong64VariantsAgree) {
    std::vector<int32_t> key(1000);
    // 1009 is prime and doesn't divide 7919, so the first 1000 products leave different
    // remainders: the keys are distinct and lie between -500 and 508.
    for (size_t i = 0; i < key.size(); ++i) key[i] = int32_t((i * 7919) % 1009) - 500;
    const auto narrow = order<int32_t>(key.size(), sort_descending<i4, int32_t>{key.data()});
    const auto wide = order<int64_t>(key.size(), sort_descending<i4, int64_t>{key.data()});
    EXPECT_EQ(keys_in(narrow, key), keys_in(wide, key));
    const auto sorted = keys_in(narrow, key);
    // Read from the back, a descending list must ascend.
    EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend()));
}

}  // namespace
}  // namespace tl
