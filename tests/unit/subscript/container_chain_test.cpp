// LIST and HASH subscripts through the subscript engine: the element chains of reads and writes
// and the subscript lists of the bracket methods.
#include "objects/container_test_util.h"
#include "subscript/subscript_test_util.h"

namespace tl::test {
namespace {

using subscript_test::make_longs;
using subscript_test::numbers;

// One subscript list serves all calls of a test; read() and write() rebuild it each time. The
// values are passed as pointers, so the caller's cells must live until the call returns.
struct ContainerChain : ContainerTest {
    c_subscript list;

    void TearDown() override {
        // The list still holds a pointer to its last container, so it is reset before the base
        // fixture cleans up.
        list.reset();
        ContainerTest::TearDown();
    }

    // source[values...] read as the executor reads a container (chain allowed).
    void read(c_data& source, std::vector<c_data*> values, c_data& out) {
        list.build_from_values(uint32_t(values.size()), values.data());
        list.source = &source;
        list.subscript_read(out, 0);
    }
    void write(c_data& target, std::vector<c_data*> values, c_data& value) {
        list.build_from_values(uint32_t(values.size()), values.data());
        list.source = &target;
        list.subscript_write(value, 0);
    }
    // l = LIST(1, [1, 2, 3]).
    c_data& sample_list() {
        c_data& l = list_of({1});
        c_data array;
        make_longs(array, {3}, {1, 2, 3});
        // The local array is undefined straight after the append, yet the tests go on to read 1,
        // 2, 3 from the list: the element does not depend on the local cell.
        list_of_value(l)->append(array, 0);
        array.undef();
        return l;
    }
};

// Returns the cell it was given, so a subscript can be set and passed in one expression. Using the
// same cell again overwrites its earlier number.
c_data& number(c_data& c, int32_t v) {
    c.set_long(v);
    return c;
}

TEST_F(ContainerChain, ListElementsAndFurtherSubscripts) {
    c_data& l = sample_list();
    c_data i, j, out;
    // The first subscript picks element 1, the array [1, 2, 3], and the second one indexes that
    // array at 2, giving 3. The -1 below counts from the end, which in a list of two is element 1
    // again.
    read(l, {&number(i, 1), &number(j, 2)}, out);
    EXPECT_EQ(numbers(out), (std::vector<int64_t>{3}));
    read(l, {&number(i, -1)}, out);
    EXPECT_EQ(numbers(out), (std::vector<int64_t>{1, 2, 3}));
    // Writing through the chain changes the array inside the list.
    c_data nine;
    write(l, {&number(i, 1), &number(j, 0)}, number(nine, 9));
    read(l, {&number(i, 1)}, out);
    EXPECT_EQ(numbers(out), (std::vector<int64_t>{9, 2, 3}));
    // Several elements cannot be subscripted further; one index array element can.
    c_data pair;
    make_longs(pair, {2}, {0, 1});
    EXPECT_EQ(raised_code([&] { read(l, {&pair, &number(j, 0)}, out); }), E_NOMULTI);
    EXPECT_EQ(raised_code([&] { write(l, {&pair, &number(j, 0)}, nine); }), E_NOMULTI);
    c_data clamped;
    // An index array is clamped where a scalar is not. [5] becomes 1, the last of two elements,
    // and subscript 2 then finds 3 in [9, 2, 3]. The scalar 2 further down raises E_RANGE.
    make_longs(clamped, {1}, {5});
    read(l, {&clamped, &number(j, 2)}, out);
    EXPECT_EQ(numbers(out), (std::vector<int64_t>{3}));
    EXPECT_EQ(raised_code([&] { read(l, {&number(i, 2)}, out); }), E_RANGE);
    pair.undef();
    clamped.undef();
    out.undef();
}

TEST_F(ContainerChain, HashKeysAndNestedTables) {
    c_data& h = hash_of({{"a", 5}});
    c_data key, key2, out, one;
    key.set_string_cstr("a");
    read(h, {&key}, out);
    EXPECT_EQ(numbers(out), (std::vector<int64_t>{5}));
    // A missing key raises an error on reading, and its text must contain the key so that the user
    // can see which one failed.
    key.set_string_cstr("zz");
    try {
        read(h, {&key}, out);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOKEY);
        EXPECT_NE(std::string(e.text).find("zz"), std::string::npos);
    }
    // h['n', 'b'] = 1 without 'n' makes a nested table of the same kind.
    key.set_string_cstr("n");
    key2.set_string_cstr("b");
    write(h, {&key, &key2}, number(one, 1));
    read(h, {&key, &key2}, out);
    EXPECT_EQ(numbers(out), (std::vector<int64_t>{1}));
    c_data& nested = cell();
    read(h, {&key}, nested);
    EXPECT_NE(hash_of_value(nested), nullptr);
    // Ranges and index arrays are no keys.
    c_data keys;
    // Both strings are existing keys, so E_NOMULTI can only come from giving an array where one
    // key is needed.
    subscript_test::make_strings(keys, {"a", "n"});
    EXPECT_EQ(raised_code([&] { read(h, {&keys}, out); }), E_NOMULTI);
    EXPECT_EQ(raised_code([&] { write(h, {&keys}, one); }), E_NOMULTI);
    key.undef();
    key2.undef();
    keys.undef();
    out.undef();
}

TEST_F(ContainerChain, BooleanReachedThroughAChainKeepsZeroAndOne) {
    c_data& l = list_of({});
    c_data flags;
    flags.make_vector_typed(BYTE, c_data::SUBKIND_BOOLEAN, nullptr, 3, false);
    list_of_value(l)->append(flags, 0);
    flags.undef();
    c_data i, j, five, out;
    // The 5 is stored as a truth value, not as a number: element 1 of the boolean vector becomes
    // 1. Reading the whole element back must still give a boolean vector, here 0, 1, 0.
    write(l, {&number(i, 0), &number(j, 1)}, number(five, 5));
    read(l, {&number(i, 0)}, out);
    EXPECT_TRUE(out.is_boolean());
    EXPECT_EQ(numbers(out), (std::vector<int64_t>{0, 1, 0}));
    out.undef();
}

TEST_F(ContainerChain, BracketMethodSubscriptLists) {
    struct s_case {
        std::vector<int32_t> triple;
        int32_t kind;
    };
    // Each triple is start, end and stride. With a positive stride, an end of -1 means up to the
    // last element, and a stride of 1 is left out of the kind, so {0, -1, 1} is just SUB_FROM. {3,
    // 0, -1} counts down to 0 and needs all three parts.
    const s_case cases[] = {
        {{0, -1, 1}, SUB_FROM}, {{1, 3, 1}, SUB_FROM_TO}, {{0, -1, 2}, SUB_FROM_STRIDE}, {{3, 0, -1}, SUB_FROM_TO_STRIDE}};
    c_data is_range;
    is_range.set_long(1);
    for (const s_case& c : cases) {
        c_data range;
        make_longs(range, {3}, c.triple);
        c_data* values[] = {&range};
        list.build_from_ranges(1, is_range, values);
        EXPECT_EQ(list.count, 1u);
        EXPECT_EQ(list.dims[0].kind, c.kind);
        EXPECT_EQ(list.dims[0].start, c.triple[0]);
        list.reset();
        range.undef();
    }
    c_data pair, scalar;
    // A subscript flagged as a range must be an array of exactly three numbers. Two numbers raise
    // E_SIZE, and a scalar raises E_ARRAY.
    make_longs(pair, {2}, {0, 2});
    c_data* pair_values[] = {&pair};
    EXPECT_EQ(raised_code([&] { list.build_from_ranges(1, is_range, pair_values); }), E_SIZE);
    c_data* scalar_values[] = {&number(scalar, 0)};
    EXPECT_EQ(raised_code([&] { list.build_from_ranges(1, is_range, scalar_values); }), E_ARRAY);
    // More flags than subscripts: only the subscripts given are used.
    c_data flags;
    make_longs(flags, {2}, {0, 0});
    list.build_from_ranges(1, flags, scalar_values);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.scalars, 1);
    list.reset();
    // Read through the engine: l[0:*] of a three-element list is a new LIST.
    c_data& l = list_of({4, 5, 6});
    c_data all;
    make_longs(all, {3}, {0, -1, 1});
    c_data* all_values[] = {&all};
    list.build_from_ranges(1, is_range, all_values);
    list.source = &l;
    c_data& out = cell();
    list.subscript_read(out, 0);
    // Has to stop the test on failure, because the next line uses the pointer.
    ASSERT_NE(list_of_value(out), nullptr);
    EXPECT_EQ(list_of_value(out)->count, 3);
    pair.undef();
    flags.undef();
    all.undef();
}

}  // namespace
}  // namespace tl::test
