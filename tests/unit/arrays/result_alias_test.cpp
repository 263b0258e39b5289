/*
 * Runs REPLICATE and MAKE_ARRAY with one of their inputs stored in the cell that receives the
 * result. The frame then holds the same address twice, so making the result before reading the
 * input would lose the value.
 */
#include "arrays/replicate_routines.h"

#include "arrays/make_array_routines.h"
#include "arrays/routine_frame_util.h"
#include "core/cell_hooks.h"

namespace tl::test {
namespace {

struct ResultAliasTest : ArrayRoutineTest {
    // SetUp installs the cell hooks and this puts them back, so that later tests do not inherit
    // them.
    void TearDown() override { restore_cell_hooks(); }
};

// A value that is the routine's own result cell is read before the result is made.
TEST_F(ResultAliasTest, ReplicateOfTheResultCell) {
    s_test_frame f;
    f.result.set_string_cstr("abc");
    f.add(f.result);
    f.add_long(3);
    sf_replicate(f.frame());
    ASSERT_EQ(f.result.type(), STRING);
    ASSERT_EQ(f.result.n_elements(), 3);
    const auto* s = static_cast<const c_string<32>*>(f.result.address());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::string(s[i].text(), s[i].length()), "abc");
}

TEST_F(ResultAliasTest, MakeArrayValueAndStartOfTheResultCell) {
    // Slot numbers in the keyword frame of MAKE_ARRAY; they must match the routine's own numbering
    // and stay below the 23 slots created.
    constexpr int32_t kw_float = 6, kw_index = 8, kw_start = 16, kw_value = 22;
    {
        s_test_frame f(23);
        f.add_long(2);
        f.result.set_double(2.5);
        f.set_keyword(kw_value, f.result);
        f.keyword_long(kw_float, 1);
        sf_make_array(f.frame());
        EXPECT_EQ(f.result.type(), FLOAT);
        EXPECT_EQ(elements_of<float>(f.result), (std::vector<float>{2.5f, 2.5f}));
    }
    {
        s_test_frame f(23);
        f.add_long(3);
        f.result.set_long(4);
        f.set_keyword(kw_start, f.result);
        f.keyword_long(kw_index, 1);
        sf_make_array(f.frame());
        EXPECT_EQ(elements_of<float>(f.result), (std::vector<float>{4, 5, 6}));
    }
}

}  // namespace
}  // namespace tl::test
