// INT_TABULATED's point order: ascending X with NaN last under a strict comparison, equal
// neighbours refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/error.h"
#include "numerics/int_tabulated.h"

namespace tl {
namespace {

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();

TEST(TabulatedOrder, AscendingWithNaNLast) {
    const double x[] = {3, nan_d, 1, -nan_d, 2, 0};
    const std::vector<int64_t> order = tabulated_order(x, 6);
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ((std::vector<int64_t>(order.begin(), order.begin() + 4)), (std::vector<int64_t>{5, 2, 4, 0}));
    EXPECT_TRUE(std::isnan(x[order[4]]) && std::isnan(x[order[5]]));
}

// Many NaN keys among numbers: the order is still a permutation with every number first.
TEST(TabulatedOrder, ManyNaNKeysStayInBounds) {
    std::vector<float> x(5000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = i % 3 ? std::numeric_limits<float>::quiet_NaN() : float(i);
    const std::vector<int64_t> order = tabulated_order(x.data(), int64_t(x.size()));
    std::vector<bool> seen(x.size());
    for (size_t k = 0; k < order.size(); ++k) {
        ASSERT_TRUE(order[k] >= 0 && order[k] < int64_t(x.size()));
        seen[size_t(order[k])] = true;
        if (k > 0 && !std::isnan(x[size_t(order[k])])) {
            EXPECT_LT(x[size_t(order[k - 1])], x[size_t(order[k])]);
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), int64_t(x.size()));
}

TEST(TabulatedOrder, EqualNeighboursAreRefused) {
    const float x[] = {2, 1, 2};
    try {
        tabulated_order(x, 3);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
    }
}

}  // namespace
}  // namespace tl
