// CONVOL's front end called through an argument frame: the result cell may be either argument,
// and the position scratch of many dimensions is a heap block that every exit gives back.
#include "image/convol.h"

#include "arrays/routine_frame_util.h"
#include "core/cell_hooks.h"
#include "core/memory.h"
#include "core/type_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl::test {
namespace {

struct ConvolFrontTest : ArrayRoutineTest {
    void TearDown() override { restore_cell_hooks(); }
};

void fill_float(c_data& cell, const std::vector<int64_t>& extents, const std::vector<float>& values) {
    cell.make_array_extents(FLOAT, uint32_t(extents.size()), extents.data(), false);
    ASSERT_EQ(cell.n_elements(), int64_t(values.size()));
    float* p = static_cast<float*>(cell.address());
    for (size_t i = 0; i < values.size(); ++i) p[i] = values[i];
}

// The inputs are read whole before the result replaces one of them.
TEST_F(ConvolFrontTest, ResultCellMayBeEitherArgument) {
    for (int which = 0; which < 2; ++which) {
        s_test_frame f(11);
        c_data& data = f.cell();
        c_data& kernel = f.cell();
        fill_float(data, {3, 2}, {1, 2, 3, 4, 5, 6});
        fill_float(kernel, {3}, {1, 10, 100});
        f.add(data);
        f.add(kernel);
        c_arg& arg = f.frame();
        arg.result = which == 0 ? &data : &kernel;
        sf_convol(arg);
        const c_data& r = which == 0 ? data : kernel;
        EXPECT_EQ(extents_of(r), (std::vector<int64_t>{3, 2})) << which;
        EXPECT_EQ(elements_of<float>(r), (std::vector<float>{0, 321, 0, 0, 654, 0})) << which;
    }
}

// 24 dimensions keep the scratch in the routine's frame; 25 take one heap block more, given back
// on return; a call refused by the range check keeps nothing either.
TEST_F(ConvolFrontTest, ManyDimensionsTakeAndReturnAHeapScratch) {
    auto call = [](uint32_t n, int64_t kernel_extent) {
        s_test_frame f(11);
        std::vector<int64_t> extents(n, 1);
        extents[0] = 3;
        extents[n - 1] = 2;
        c_data& data = f.cell();
        fill_float(data, extents, {0, 1, 2, 3, 4, 5});
        c_data& kernel = f.cell();
        fill_float(kernel, {kernel_extent}, std::vector<float>(size_t(kernel_extent), 1.0f));
        f.add(data);
        f.add(kernel);
        const s_mem_stats before = mem_stats_read();
        const c_error e = raised([&] { sf_convol(f.frame()); });
        const bool made = e.code == 0;
        const std::vector<float> values = made ? elements_of<float>(f.result) : std::vector<float>{};
        f.result.undef();
        const s_mem_stats after = mem_stats_read();
        EXPECT_EQ(after.current_bytes, before.current_bytes) << n;
        return std::pair{after.allocations - before.allocations, values};
    };
    const auto [small_blocks, small_values] = call(24, 2);
    const auto [large_blocks, large_values] = call(25, 2);
    EXPECT_EQ(large_blocks, small_blocks + 1);
    EXPECT_EQ(small_values, (std::vector<float>{0, 1, 3, 0, 7, 9}));
    EXPECT_EQ(large_values, small_values);
    call(25, 4);  // E_RANGE: nothing kept
}

}  // namespace
}  // namespace tl::test
