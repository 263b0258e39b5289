/*
 * Checks how resolve turns written subscripts into positions, counts and extents for a given
 * source, without moving any elements. The tests build a list, set its source, call resolve(-1)
 * and read the dims entries; where runs matter, find_ranges follows, as it works on resolved dims.
 * Scalars outside the source raise an error, while index arrays are clamped to it. Lists are reset
 * before the next case uses a new one.
 */
#include "subscript/subscript_list.h"
#include "subscript_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tl {
namespace {

using namespace subscript_test;

struct s_resolve_case {
    const char* name;
    s_sub sub;
    int32_t error;
    // The kind after resolving, which can differ from the written one: [3:3] and [3:4:5] select
    // one element and become SUB_SCALAR, and [1:8:1] becomes a plain SUB_RANGE.
    int32_t kind;
    // The count is (end - first) / stride + 1 in whole numbers: [0:9:3] gives 9/3 + 1 = 4 and
    // [2:*:4] gives 7/4 + 1 = 2. In error rows these fields are unused zeros.
    int64_t first, end, stride, count;
};

TEST(SubscriptResolve, OneSubscriptOnATenElementVector) {
    // Negative numbers count from the end, so -1 is 9, -10 is 0 and -11 is out of range. A
    // reversed range without a stride is E_RANGE, but with a stride of the wrong sign it is
    // E_STRIDE. Text that is no number, such as 'abc', resolves to 0.
    const s_resolve_case cases[] = {
        {"[-1]", at(-1), 0, SUB_SCALAR, 9, 9, 1, 1},
        {"[-10]", at(-10), 0, SUB_SCALAR, 0, 0, 1, 1},
        {"[-11]", at(-11), E_RANGE, 0, 0, 0, 0, 0},
        {"[10]", at(10), E_RANGE, 0, 0, 0, 0, 0},
        {"[*]", all(), 0, SUB_RANGE, 0, 9, 1, 10},
        {"[2:-1]", range(2, -1), 0, SUB_RANGE, 2, 9, 1, 8},
        {"[5:2]", range(5, 2), E_RANGE, 0, 0, 0, 0, 0},
        {"[3:3]", range(3, 3), 0, SUB_SCALAR, 3, 3, 0, 1},
        {"[7:*]", from(7), 0, SUB_RANGE, 7, 9, 1, 3},
        {"[9:*]", from(9), 0, SUB_SCALAR, 9, 9, 0, 1},
        {"[0:9:3]", range_stride(0, 9, 3), 0, SUB_STRIDED, 0, 9, 3, 4},
        {"[9:0:-3]", range_stride(9, 0, -3), 0, SUB_STRIDED, 9, 0, -3, 4},
        {"[2:*:4]", from_stride(2, 4), 0, SUB_STRIDED, 2, 9, 4, 2},
        {"[1:8:1]", range_stride(1, 8, 1), 0, SUB_RANGE, 1, 8, 1, 8},
        {"[3:4:5]", range_stride(3, 4, 5), 0, SUB_SCALAR, 3, 3, 1, 1},
        {"[0:9:-1]", range_stride(0, 9, -1), E_STRIDE, 0, 0, 0, 0, 0},
        {"[9:0:1]", range_stride(9, 0, 1), E_STRIDE, 0, 0, 0, 0, 0},
        {"[0:9:0]", range_stride(0, 9, 0), E_STRIDE, 0, 0, 0, 0, 0},
        {"['3']", text_at("3"), 0, SUB_SCALAR, 3, 3, 1, 1},
        {"['abc']", text_at("abc"), 0, SUB_SCALAR, 0, 0, 1, 1},
        {"[[-5,3,20]]", idx({-5, 3, 20}), 0, SUB_INDEX_LIST, 0, 2, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c_data a;
        make_longs(a, {10});
        c_subscript list;
        s_built b;
        b.build(list, {c.sub});
        list.source = &a;
        EXPECT_EQ(error_code_of([&] { list.resolve(-1); }), c.error);
        if (!c.error) {
            const c_subscript_dim& d = list.dims[0];
            EXPECT_EQ(d.kind, c.kind);
            EXPECT_EQ(d.first, c.first);
            // The written start is replaced by the resolved one, so [-1] leaves 9 in both fields.
            EXPECT_EQ(d.start, c.first);
            EXPECT_EQ(d.end, c.end);
            EXPECT_EQ(d.stride, c.stride);
            EXPECT_EQ(d.count, c.count);
            // The entry after the last subscript holds the total number of elements, which for one
            // subscript is its count.
            EXPECT_EQ(list.extents[1], c.count);
        }
        list.reset();
        a.undef();
    }
}

TEST(SubscriptResolve, IndexArraysAreClampedPerType) {
    c_data a;
    make_longs(a, {10});
    struct s_case {
        const char* name;
        std::function<void(c_data&)> make;
        int32_t error;
        std::vector<int64_t> positions;
    };
    // Values are cut to whole numbers and clamped to 0..9: 1.9 gives 1, 1e300 gives 9 and NaN
    // gives 0. Negative entries become 0 and do not count from the end. Unsigned types must be
    // compared as unsigned, so a ULONG64 of all ones gives 9, and COMPLEX uses the real part
    // alone.
    const s_case cases[] = {
        {"LONG64", [](c_data& v) { v.make_vector(LONG64, 3, false); int64_t x[] = {-5, 3, 20}; std::memcpy(v.address(), x, 24); }, 0, {0, 3, 9}},
        {"DOUBLE", [](c_data& v) { v.make_vector(DOUBLE, 4, false); double x[] = {1.9, -0.5, NAN, 1e300}; std::memcpy(v.address(), x, 32); }, 0, {1, 0, 0, 9}},
        {"BYTE", [](c_data& v) { v.make_vector(BYTE, 2, false); uint8_t x[] = {255, 4}; std::memcpy(v.address(), x, 2); }, 0, {9, 4}},
        {"ULONG64", [](c_data& v) { v.make_vector(ULONG64, 1, false); uint64_t x = ~uint64_t(0); std::memcpy(v.address(), &x, 8); }, 0, {9}},
        {"COMPLEX", [](c_data& v) { v.make_vector(COMPLEX, 2, false); float x[] = {2.5f, 100.f, -3.f, 7.f}; std::memcpy(v.address(), x, 16); }, 0, {2, 0}},
        {"STRING", [](c_data& v) { make_strings(v, {"1", "2"}); }, E_NUM, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c_data v;
        c.make(v);
        c_subscript list;
        c_data* values[] = {&v};
        // Building accepts the string array too; E_NUM comes only from resolve, although a scalar
        // string is a valid subscript.
        list.build_from_values(1, values);
        list.source = &a;
        EXPECT_EQ(error_code_of([&] { list.resolve(-1); }), c.error);
        if (!c.error) {
            EXPECT_EQ(list.flags, SUBLIST_ALL_INDEX_ARRAYS);
            EXPECT_EQ(std::vector<int64_t>(list.dims[0].indices, list.dims[0].indices + c.positions.size()), c.positions);
        }
        list.reset();
        v.undef();
    }
    a.undef();
}

TEST(SubscriptResolve, ExtentsAndRunDimensions) {
    struct s_case {
        const char* name;
        std::vector<int64_t> shape;
        std::vector<s_sub> subs;
        int32_t error;
        // The first two subscripts that cover more than one element, or -1. Scalars are skipped,
        // so [1:2,0,*] has runs 0 and 2.
        int32_t run1, run2;
        // With a range or index array present these are the counts followed by their product: {2,
        // 1, 5, 10}. With scalars alone they are the positions followed by 1: [1,-2] on 3x4 gives
        // {1, 2, 1}.
        std::vector<int64_t> extents;  // count + 1 entries
    };
    // Dimensions beyond the rank count as one element, so [2,-1] on a vector is valid and [2,1] is
    // not. The index array [0,5] there is clamped but keeps its two entries, hence 10 * 2 = 20.
    const s_case cases[] = {
        {"[0,*] on 3x4", {3, 4}, {at(0), all()}, 0, 1, -1, {1, 4, 4}},
        {"[*,*] on 3x4", {3, 4}, {all(), all()}, 0, 0, 1, {3, 4, 12}},
        {"[1:2,0,*] on 3x4x5", {3, 4, 5}, {range(1, 2), at(0), all()}, 0, 0, 2, {2, 1, 5, 10}},
        {"[11] on 3x4", {3, 4}, {at(11)}, 0, -1, -1, {11, 1}},
        {"[12] on 3x4", {3, 4}, {at(12)}, E_RANGE, -1, -1, {}},
        {"[1,2] positions", {3, 4}, {at(1), at(-2)}, 0, -1, -1, {1, 2, 1}},
        {"[2,-1] beyond the rank", {10}, {at(2), at(-1)}, 0, -1, -1, {2, 0, 1}},
        {"[2,1] beyond the rank", {10}, {at(2), at(1)}, E_RANGE, -1, -1, {}},
        {"[*,[3,1]] on 3x4", {3, 4}, {all(), idx({3, 1})}, 0, 0, 1, {3, 2, 6}},
        {"[[0,5],*] beyond clamps", {10}, {all(), idx({0, 5})}, 0, 0, 1, {10, 2, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c_data a;
        make_longs(a, c.shape);
        c_subscript list;
        s_built b;
        b.build(list, c.subs);
        list.source = &a;
        EXPECT_EQ(error_code_of([&] { list.resolve(-1); }), c.error);
        if (!c.error) {
            list.find_ranges();
            EXPECT_EQ(list.run1, c.run1);
            EXPECT_EQ(list.run2, c.run2);
            EXPECT_EQ(std::vector<int64_t>(list.extents.data, list.extents.data + list.count + 1), c.extents);
        }
        list.reset();
        a.undef();
    }
}

TEST(SubscriptResolve, IndexArrayBeyondTheRankClampsToZero) {
    c_data a;
    make_longs(a, {10});
    c_subscript list;
    s_built b;
    // The vector has no second dimension, so 0 is its only position there; all three entries
    // become 0 and none is dropped.
    b.build(list, {all(), idx({0, 5, -2})});
    list.source = &a;
    list.resolve(-1);
    EXPECT_EQ(std::vector<int64_t>(list.dims[1].indices, list.dims[1].indices + 3), (std::vector<int64_t>{0, 0, 0}));
    list.reset();
    a.undef();
}

TEST(SubscriptResolve, StarOnOneElementAndScalarSources) {
    c_data one, x;
    make_longs(one, {1});
    x.set_long(5);
    // A one-element array and a scalar must resolve alike.
    for (c_data* source : {&one, &x}) {
        c_subscript list;
        s_built b;
        b.build(list, {all()});
        list.source = source;
        list.resolve(-1);
        // A star stays SUB_RANGE even for one element, with stride 0, whereas [9:*] on ten
        // elements turns into SUB_SCALAR.
        EXPECT_EQ(list.dims[0].kind, SUB_RANGE);
        EXPECT_EQ(list.dims[0].stride, 0);
        EXPECT_EQ(list.dims[0].count, 1);
        list.find_ranges();
        // One element leaves nothing to run over, so the range is not taken as a run dimension.
        EXPECT_EQ(list.run1, -1);
        list.reset();
    }
    one.undef();
}

TEST(SubscriptResolve, AssocSourceIsRefused) {
    c_data x;
    x.set_long(1);
    x.flags |= c_data::ASSOC;
    // The scalar bit is removed so that the cell presents itself as an associative value and not
    // as a plain LONG.
    x.flags &= ~c_data::SCALAR;
    c_subscript list;
    s_built b;
    b.build(list, {at(0)});
    list.source = &x;
    EXPECT_EQ(error_code_of([&] { list.resolve(-1); }), E_INTERN);
    list.reset();
}

}  // namespace
}  // namespace tl
