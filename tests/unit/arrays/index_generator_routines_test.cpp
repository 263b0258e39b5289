#include "arrays/index_generator_routines.h"

#include "arrays/routine_frame_util.h"
#include "convert/elem_types.h"
#include "core/cell_hooks.h"

namespace tl::test {
namespace {

struct IndexGeneratorTest : ArrayRoutineTest {
    void TearDown() override { restore_cell_hooks(); }
};

constexpr int32_t increment_slot = 0, start_slot = 1;

// COMPLEX keyword values cannot be written in the language without COMPLEX().
TEST_F(IndexGeneratorTest, ComplexIncrementTurnsTheRamp) {
    s_test_frame f(2);
    f.add_long(2);
    c_data& d = f.cell();
    d.set_complex(0, 1);
    f.set_keyword(increment_slot, d);
    sf_cindgen(f.frame());
    ASSERT_EQ(f.result.type(), COMPLEX);
    const auto z = elements_of<s_complex>(f.result);
    EXPECT_EQ(z[0].re, 0.0f);
    EXPECT_EQ(z[0].im, 0.0f);
    EXPECT_EQ(z[1].re, 0.0f);
    EXPECT_EQ(z[1].im, 1.0f);
}

// START held by the result cell is read before the result is made.
TEST_F(IndexGeneratorTest, StartThatIsTheResultCell) {
    s_test_frame f(2);
    f.add_long(3);
    f.result.set_long(7);
    f.set_keyword(start_slot, f.result);
    sf_findgen(f.frame());
    EXPECT_EQ(elements_of<float>(f.result), (std::vector<float>{7, 8, 9}));
}

}  // namespace
}  // namespace tl::test
