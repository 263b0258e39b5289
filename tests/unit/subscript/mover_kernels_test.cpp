/*
 * Tests the kernels that copy elements for subscripts: gather reads chosen elements into a result,
 * scatter writes a value to each chosen position, and broadcast and fill write one value to all of
 * them. Each test describes the work in a gather_args record, with a count and a step or index
 * list per dimension, and hands it to a kernel directly or through a kernel table. The heap hooks
 * are replaced by counters, so the tests can follow the references that copied handles add and
 * release.
 */
#include "core/cell_hooks.h"
#include "core/memory.h"
#include "subscript/element_mover.h"
#include "subscript_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tl {
namespace {

using namespace subscript_test;

// Net reference count by heap slot, kept by the two functions below in place of real heap objects.
// It is global because the hooks are plain functions, so SetUp has to clear it.
std::map<uint32_t, int> refs;
void count_add(s_heap_handle h) { ++refs[h.slot]; }
void count_release(s_heap_handle h) { --refs[h.slot]; }

struct ElementMovers : ::testing::Test {
    void SetUp() override {
        refs.clear();
        cell_hooks.heap_add_ref_pointer = count_add;
        cell_hooks.heap_add_ref_object = count_add;
        cell_hooks.heap_release_pointer = count_release;
        cell_hooks.heap_release_object = count_release;
    }
    void TearDown() override { restore_cell_hooks(); }
};

// Describes a run in one dimension. The second count is 1 so that the outer loop runs once; a test
// with two dimensions overwrites it. Everything not set here is zero or null, and each test fills
// in the addresses its kernel uses.
gather_args record(int32_t type, int64_t count1, int64_t step1 = 1) {
    gather_args g{};
    g.type = type;
    g.count1 = count1;
    g.step1 = step1;
    g.scale1 = 1;
    g.count2 = 1;
    return g;
}

// The inner run takes 3 elements in steps of 2, and the outer run repeats it 10 elements further
// on: 0, 2, 4 and then 10, 12, 14.
TEST_F(ElementMovers, GatherPairTwoTwo) {
    std::vector<int32_t> source(20), result(6, -1);
    for (int i = 0; i < 20; ++i) source[size_t(i)] = i;
    gather_args g = record(LONG, 3, 2);
    g.count2 = 2;
    g.step2 = 10;
    g.source_at = source.data();
    g.result_at = result.data();
    gather_kernel<2, 2>(g);
    EXPECT_EQ(result, (std::vector<int32_t>{0, 2, 4, 10, 12, 14}));
}

TEST_F(ElementMovers, EveryCountCopiesEachElementOnceInOrder) {
    // Table entries 1 to 3 cover the contiguous, strided and listed runs. The record carries both
    // step 1 and the list 0 to n-1, so the same one suits all three kernels. The result starts at
    // -1, so a write past n shows up.
    for (int64_t n : {0, 1, 3, 4, 5, 9}) {
        for (mover_kernel k : {gather_kernel_table[1], gather_kernel_table[2], gather_kernel_table[3]}) {
            std::vector<int16_t> source(20), result(12, -1);
            std::vector<int64_t> list;
            for (int i = 0; i < 20; ++i) source[size_t(i)] = int16_t(100 + i);
            for (int64_t j = 0; j < n; ++j) list.push_back(j);
            gather_args g = record(INT, n, 1);
            g.indices1 = list.data();
            g.source_at = source.data();
            g.result_at = result.data();
            k(g);
            for (int64_t j = 0; j < 12; ++j) EXPECT_EQ(result[size_t(j)], j < n ? 100 + j : -1) << n << " " << j;
        }
    }
}

TEST_F(ElementMovers, DownwardStrideReadsBackwards) {
    std::vector<double> source = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, result(4);
    gather_args g = record(DOUBLE, 4, -3);
    // The address is that of the first element read, not the start of the array. From 9 with step
    // -3 the kernel reads 9, 6, 3, 0.
    g.source_at = &source[9];
    g.result_at = result.data();
    gather_kernel<2, 0>(g);
    EXPECT_EQ(result, (std::vector<double>{9, 6, 3, 0}));
}

TEST_F(ElementMovers, ErrorsComeBeforeAnythingAndWhateverTheCounts) {
    // No address is set and one of the counts is 0, so the type check must come before any data
    // access and must not be skipped for an empty run.
    gather_args g = record(UNDEFINED, 0);
    EXPECT_EQ(error_code_of([&] { gather_kernel<1, 0>(g); }), E_UNDEF);
    EXPECT_EQ(error_code_of([&] { scatter_kernel<3, 0>(g); }), E_UNDEF);
    EXPECT_EQ(error_code_of([&] { fill_elements(g); }), E_UNDEF);
    g.type = STRUCT;
    g.count2 = 0;
    EXPECT_EQ(error_code_of([&] { gather_kernel<1, 2>(g); }), E_NEVER);
    EXPECT_EQ(error_code_of([&] { scatter_kernel<4, 4>(g); }), E_NEVER);
    EXPECT_EQ(error_code_of([&] { broadcast_kernel<3, 1>(g); }), E_NEVER);
    int32_t x = 5;
    g = record(17, 1);
    g.source_at = g.target_at = g.result_at = g.values_at = &x;
    EXPECT_EQ(error_code_of([&] { gather_kernel<1, 0>(g); }), 0);
    EXPECT_EQ(error_code_of([&] { fill_elements(g); }), 0);
}

TEST_F(ElementMovers, StringsGetTheirOwnCopies) {
    c_data s, r;
    make_strings(s, {"a", "b", "c"});
    r.make_vector(STRING, 3, false);
    const int64_t list[] = {2, 0, 2};
    gather_args g = record(STRING, 3);
    g.indices1 = list;
    g.source_at = s.address();
    g.result_at = r.address();
    gather_kernel<3, 0>(g);
    EXPECT_EQ(texts(r), (std::vector<std::string>{"c", "a", "c"}));
    // Elements 0 and 2 of the result were both read from source element 2. Changing one must
    // affect neither the other nor the source, which would fail if they shared text storage.
    static_cast<c_string<32>*>(r.address())[0].assign_cstr("zz");
    EXPECT_EQ(texts(r), (std::vector<std::string>{"zz", "a", "c"}));
    EXPECT_EQ(texts(s), (std::vector<std::string>{"a", "b", "c"}));
    s.undef();
    r.undef();
}

TEST_F(ElementMovers, ScatterRepeatedPositionsKeepTheLastValue) {
    std::vector<int32_t> target(3, 0), values = {10, 11, 12};
    // Position 2 is listed twice. It receives 10 first and 12 last, so writing in list order
    // leaves 12 there, while 11 goes to position 0.
    const int64_t list[] = {2, 0, 2};
    gather_args g = record(LONG, 3);
    g.indices1 = list;
    g.target_at = target.data();
    g.values_at = values.data();
    scatter_kernel<3, 0>(g);
    EXPECT_EQ(target, (std::vector<int32_t>{11, 0, 12}));
}

TEST_F(ElementMovers, FloatsMoveBitForBit) {
    // A NaN with a payload, a negative zero and 1.0. They are compared as bytes, because a
    // comparison as doubles would reject the equal NaN and would not notice a lost sign on the
    // zero.
    uint64_t bits[3] = {0x7ff8000000000123ull, 0x8000000000000000ull, 0x3ff0000000000000ull};
    uint64_t out[3] = {};
    gather_args g = record(DOUBLE, 3, 1);
    g.source_at = bits;
    g.result_at = out;
    gather_kernel<2, 0>(g);
    EXPECT_EQ(std::memcmp(bits, out, sizeof bits), 0);
}

TEST_F(ElementMovers, FillContiguousAndStrided) {
    // The start is the first element written. The strided fill with step 3 from 0 hits 0, 3, 6 and
    // 9, and with step -1 from 9 it hits 9, 8 and 7. A count of 0 must leave the target alone.
    const struct { mover_kernel k; int64_t n, step, start; std::vector<int16_t> expected; } cases[] = {
        {fill_elements, 0, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {fill_elements, 5, 1, 0, {7, 7, 7, 7, 7, 0, 0, 0, 0, 0}},
        {fill_elements, 3, 1, 2, {0, 0, 7, 7, 7, 0, 0, 0, 0, 0}},
        {fill_elements_strided, 4, 3, 0, {7, 0, 0, 7, 0, 0, 7, 0, 0, 7}},
        {fill_elements_strided, 3, -1, 9, {0, 0, 0, 0, 0, 0, 0, 7, 7, 7}},
        {fill_elements_strided, 10, 1, 0, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> target(10, 0);
        int16_t v = 7;
        gather_args g = record(INT, c.n, c.step);
        g.target_at = &target[size_t(c.start)];
        g.values_at = &v;
        c.k(g);
        EXPECT_EQ(target, c.expected);
    }
    // Seven bytes starting at an odd offset: a fill working in larger blocks must still leave the
    // bytes on both sides at 0.
    std::vector<uint8_t> bytes(9, 0);
    uint8_t b = 3;
    gather_args g = record(BYTE, 7);
    g.target_at = bytes.data() + 1;
    g.values_at = &b;
    fill_elements(g);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 3, 3, 3, 3, 3, 3, 3, 0}));
}

TEST_F(ElementMovers, FillFromOneOfItsOwnElements) {
    c_data s;
    make_strings(s, {"first", "x", "y"});
    auto* e = static_cast<c_string<32>*>(s.address());
    gather_args g = record(STRING, 3);
    g.target_at = e;
    // The value is itself the first element to be filled, so assigning it to itself must not
    // destroy the text before the other two are written.
    g.values_at = &e[0];
    fill_elements(g);
    EXPECT_EQ(texts(s), (std::vector<std::string>{"first", "first", "first"}));
    s.undef();
}

TEST_F(ElementMovers, HandlesAreCounted) {
    // Four null handles, then P[[1,1,2]] = Q.
    s_heap_handle p[4] = {};
    s_heap_handle q = {7, 1};
    const int64_t list[] = {1, 1, 2};
    gather_args g = record(POINTER, 3);
    g.indices1 = list;
    g.target_at = p;
    g.values_at = &q;
    broadcast_kernel<3, 0>(g);
    // Three writes add three references. The second write to element 1 replaces the handle stored
    // by the first and releases one, which leaves 2, one for each element now holding the handle.
    EXPECT_EQ(refs[7], 2);
    EXPECT_EQ(p[1].slot, 7u);
    EXPECT_EQ(p[2].slot, 7u);
    EXPECT_EQ(p[0].id, 0u);
    // A fill of all four adds one per element and releases the two old ones.
    g = record(POINTER, 4);
    g.target_at = p;
    g.values_at = &q;
    fill_elements(g);
    EXPECT_EQ(refs[7], 4);
    // Reading element 1 three times adds three.
    s_heap_handle out[3] = {};
    const int64_t same[] = {1, 1, 1};
    g = record(POINTER, 3);
    g.indices1 = same;
    g.source_at = p;
    g.result_at = out;
    gather_kernel<3, 0>(g);
    EXPECT_EQ(refs[7], 7);
}

TEST_F(ElementMovers, BroadcastTwoRunDimensions) {
    // X = INTARR(6,3) & X[5:1:-2,[0,2]] = 9
    std::vector<int16_t> x(18, 0);
    const int64_t cols[] = {0, 2};
    int16_t v = 9;
    gather_args g = record(INT, 3, -2);
    g.count2 = 2;
    // A list entry in the second dimension is multiplied by the row length 6, so columns 0 and 2
    // start at offsets 0 and 12. Going down by 2 from 5 gives positions 5, 3, 1 and then 17, 15,
    // 13.
    g.scale2 = 6;
    g.indices2 = cols;
    g.target_at = &x[5];
    g.values_at = &v;
    // The table index combines both run kinds, with the first dimension as the units and the
    // second one counted in fives.
    broadcast_kernel_table[5 * RUN_LIST_LATER + RUN_STRIDED](g);
    const std::vector<int16_t> expected = {0, 9, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 9, 0, 9, 0, 9};
    EXPECT_EQ(x, expected);
}

TEST_F(ElementMovers, TablesPickTheFillsForOneRange) {
    // A single contiguous or strided range with one value needs no general broadcast, so these
    // entries must be the fill functions themselves.
    EXPECT_EQ(broadcast_kernel_table[1], &fill_elements);
    EXPECT_EQ(broadcast_kernel_table[2], &fill_elements_strided);
    // Multiples of 5 have kind 0 in the first dimension, which has no kernel, so these entries
    // must be null.
    for (int i : {0, 5, 10, 15, 20}) {
        EXPECT_EQ(gather_kernel_table[i], nullptr);
        EXPECT_EQ(scatter_kernel_table[i], nullptr);
    }
}

}  // namespace
}  // namespace tl
