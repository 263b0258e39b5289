/*
 * Checks fill_identity against a rule on the flat index, for real and complex element types, and
 * checks that sizes below one store nothing.
 */
#include "arrays/fill_identity.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace tl {
namespace {

template <typename T>
void expect_identity(int64_t n) {
    std::vector<T> buffer(size_t(n * n), T(7));  // earlier contents must all be overwritten
    fill_identity<T>(n, buffer.data());
    // The diagonal of an n by n block lies n + 1 apart: for n = 3 the ones sit at 0, 4 and 8.
    for (int64_t i = 0; i < n * n; ++i) EXPECT_EQ(buffer[size_t(i)], T(i % (n + 1) == 0 ? 1 : 0)) << "n " << n << " at " << i;
}

TEST(FillIdentity, EveryTypeAndSize) {
    for (int64_t n : {1, 2, 3, 5}) {
        expect_identity<float>(n);
        expect_identity<double>(n);
        expect_identity<std::complex<float>>(n);
        expect_identity<std::complex<double>>(n);
    }
}

TEST(FillIdentity, NothingWrittenBelowOne) {
    double sentinel = 7;
    fill_identity<double>(0, &sentinel);
    fill_identity<double>(-2, &sentinel);
    EXPECT_EQ(sentinel, 7);
}

}  // namespace
}  // namespace tl
