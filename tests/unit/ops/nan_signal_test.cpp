// Quiet and signalling NaN tests: ordered comparisons and three-way compare raise FE_INVALID for a
// NaN, on the unrolled passes as on the tail; equality and truth tests stay quiet. MIN and MAX on
// NaN give the right operand.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <vector>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

// Runs a binary kernel over n elements with a NaN at the last position of a.
template <class T, class R>
bool binary_raises(const bin_op_table& table, int32_t type, int shape, int64_t n) {
    std::vector<T> a(size_t(n), T(1)), b(size_t(n), T(2));
    std::vector<R> r(static_cast<size_t>(n));
    a[size_t(n - 1)] = std::numeric_limits<T>::quiet_NaN();
    kernel_args k{};
    k.count = n;
    k.a = a.data();
    k.b = b.data();
    k.result = r.data();
    std::feclearexcept(FE_ALL_EXCEPT);
    table.at(type, type).kernels[size_t(shape)](&k);
    const bool raised = std::fetestexcept(FE_INVALID) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    return raised;
}

template <class T>
bool log_not_raises(int32_t type, int64_t n) {
    std::vector<T> a(size_t(n), T(1));
    std::vector<uint8_t> r(static_cast<size_t>(n));
    a[size_t(n - 1)] = std::numeric_limits<T>::quiet_NaN();
    kernel_args k{};
    k.count = n;
    k.a = a.data();
    k.b = r.data();
    std::feclearexcept(FE_ALL_EXCEPT);
    una_table_log_not.at(type).kernel()(&k);
    const bool raised = std::fetestexcept(FE_INVALID) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    return raised;
}

struct signal_case {
    const char* name;
    const bin_op_table* table;
    bool raises;
};

TEST(NanSignals, OrderedRaiseEqualityStaysQuiet) {
    const signal_case cases[] = {
        {"ge", &bin_table_ge, true}, {"gt", &bin_table_gt, true}, {"le", &bin_table_le, true},
        {"lt", &bin_table_lt, true}, {"eq", &bin_table_eq, false}, {"ne", &bin_table_ne, false},
    };
    for (const signal_case& c : cases)
        for (int64_t n : {1, 5, 8})
            for (int shape : {int(array_scalar), int(scalar_array), int(array_array)}) {
                if (shape == scalar_array) continue;  // the NaN sits in a, read once there
                EXPECT_EQ((binary_raises<float, uint8_t>(*c.table, FLOAT, shape, n)), c.raises)
                    << c.name << " FLOAT n=" << n << " shape " << shape;
                EXPECT_EQ((binary_raises<double, uint8_t>(*c.table, DOUBLE, shape, n)), c.raises)
                    << c.name << " DOUBLE n=" << n << " shape " << shape;
            }
}

TEST(NanSignals, ThreeWayCompareRaises) {
    for (int64_t n : {1, 5, 8}) {
        EXPECT_TRUE((binary_raises<float, int16_t>(bin_table_compare, FLOAT, array_array, n))) << n;
        EXPECT_TRUE((binary_raises<double, int16_t>(bin_table_compare, DOUBLE, array_scalar, n))) << n;
    }
}

TEST(NanSignals, TruthTestStaysQuiet) {
    for (int64_t n : {1, 5, 8}) {
        EXPECT_FALSE(log_not_raises<float>(FLOAT, n)) << n;
        EXPECT_FALSE(log_not_raises<double>(DOUBLE, n)) << n;
    }
}

// The decision for NaN: the comparison is false, so the right operand is taken, whichever side
// holds the NaN.
TEST(NanSignals, MinMaxOnNanTakeTheRightOperand) {
    const std::vector<bin_row<double, double, double>> rows = {{nan_d, 1, 1}, {1, nan_d, nan_d}, {nan_d, nan_d, nan_d}};
    check_bin_rows<f8, f8, f8>(bin_table_min, DOUBLE, DOUBLE, rows);
    check_bin_rows<f8, f8, f8>(bin_table_max, DOUBLE, DOUBLE, rows);
}

}  // namespace
}  // namespace tl::test
