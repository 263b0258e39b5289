// The executor calls SIZE, ISA and N_ELEMENTS with frames of its own: one positional value, no
// keyword slots, no executor or heap. The routines must answer from such a bare frame.
#include "system/value_query_routines.h"

#include "core/data_cell.h"
#include "exec/arg_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// The frame points at value and result once, so a test can change value and call again without
// rebuilding the frame.
struct BareFrame : ::testing::Test {
    c_data value, result;
    c_data* args[1] = {&value};
    c_arg frame{};

    void SetUp() override {
        frame.init();
        frame.n_args = 1;
        frame.args = args;
        frame.result = &result;
    }
    void TearDown() override {
        value.undef();
        result.undef();
    }
    // Reads the result as 32-bit integers without checking its type, so it suits only results of
    // that element type.
    std::vector<int32_t> longs() const {
        const auto* p = static_cast<const int32_t*>(result.address());
        return std::vector<int32_t>(p, p + result.n_elements());
    }
};

// The answer lists the number of dimensions, each dimension, the type code and the element count.
// A 3 by 4 FLOAT matrix gives 2, 3, 4, 4, 12, while a scalar has no dimension entries and gives
// just three numbers.
TEST_F(BareFrame, SizeVectors) {
    sf_size(frame);
    EXPECT_EQ(longs(), (std::vector<int32_t>{0, 0, 0}));
    value.set_int(5);
    sf_size(frame);
    EXPECT_EQ(longs(), (std::vector<int32_t>{0, 2, 1}));
    value.make_matrix(FLOAT, 3, 4, false);
    sf_size(frame);
    EXPECT_EQ(longs(), (std::vector<int32_t>{2, 3, 4, 4, 12}));
}

// Truth and count are separate answers: the pointer made from zeros counts as one element yet is
// not set, whereas undefined and null values give 0 for both.
TEST_F(BareFrame, IsaAndNElements) {
    const struct {
        void (*make)(c_data&);
        uint8_t isa;
        int32_t count;
    } cases[] = {
        {[](c_data& c) { c.undef(); }, 0, 0},
        {[](c_data& c) { c.set_null(); }, 0, 0},
        {[](c_data& c) { c.set_long(7); }, 1, 1},
        {[](c_data& c) { c.make_vector(BYTE, 6, false); }, 1, 6},
        {[](c_data& c) { c.set_pointer(0, 0); }, 0, 1},
    };
    for (const auto& k : cases) {
        k.make(value);
        sf_isa(frame);
        EXPECT_EQ(result.type(), BYTE);
        EXPECT_EQ(result.value.u1, k.isa);
        sf_n_elements(frame);
        EXPECT_EQ(result.type(), LONG);
        EXPECT_EQ(result.value.i4, k.count);
    }
}

// Boolean is only a subkind kept in the flags, and the type itself stays BYTE, which is the name
// reported. The flag is added after the value is set, with the other flag bits kept.
TEST_F(BareFrame, TypenameOfBooleanIsByte) {
    value.set_byte(1);
    value.flags |= c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT;
    sf_typename(frame);
    ASSERT_EQ(result.type(), STRING);
    EXPECT_EQ(std::string(result.string_object()->text(), result.string_object()->length()), "BYTE");
}

}  // namespace
}  // namespace tl::test
