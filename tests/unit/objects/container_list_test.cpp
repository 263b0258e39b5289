/*
 * Exercises c_list through its own methods: growth and positions, reading by index or range,
 * assignment, and adding the elements of arrays and lists. A test either builds a bare list with
 * create_unregistered and destroys it itself, or takes an object from list_of and reaches its
 * c_list through list_of_value. Elements are heap variables, so a pointer count of zero after
 * destroy or clear shows that none was left behind. long_cell makes the values going in, and
 * values_of reads them back in list order.
 */
#include "objects/container_test_util.h"

namespace tl::test {
namespace {

using ContainerList = ContainerTest;

std::vector<int64_t> values_of(c_list& l) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < l.count; ++i) out.push_back(to_i8(l.element_value(i)));
    return out;
}

// Refills the caller's cell and hands it back, so one cell can feed many calls. This relies on the
// list keeping its own copy: 1 to 33 appended through the same cell stay 33 separate values.
c_data& long_cell(c_data& c, int32_t v) {
    c.set_long(v);
    return c;
}

TEST_F(ContainerList, FlatGrowthAndInsertionOrder) {
    c_list* l = c_list::create_unregistered();
    c_data v;
    // The first array has 32 slots with the used ones centred, so 16 appends fit; the next
    // array has 32 + 16 + 32.
    l->append(long_cell(v, 1), 0);
    EXPECT_EQ(l->capacity, 32u);
    EXPECT_EQ(l->first, 16u);
    for (int32_t i = 2; i <= 16; ++i) l->append(long_cell(v, i), 0);
    EXPECT_EQ(l->capacity, 32u);
    // Slots 16 to 31 are in use, so the seventeenth element has no room behind them, although 16
    // slots in front are free.
    l->append(long_cell(v, 17), 0);
    EXPECT_EQ(l->capacity, 80u);
    EXPECT_EQ(l->first, 32u);
    for (int32_t i = 18; i <= 33; ++i) l->append(long_cell(v, i), 0);

    struct s_case {
        int64_t position;
        int32_t value;
        int64_t expect_at;
    };
    // The rows build on each other: the first three raise the count from 33 to 36, so the end
    // marker puts -4 at position 36.
    const s_case inserts[] = {{0, -1, 0}, {2, -2, 2}, {30, -3, 30}, {list_end_marker, -4, 36}};
    for (const s_case& c : inserts) {
        l->insert(long_cell(v, c.value), c.position, 0);
        EXPECT_EQ(to_i8(l->element_value(c.expect_at)), c.value) << c.position;
    }
    EXPECT_EQ(l->count, 37);
    EXPECT_EQ(raised_code([&] { l->insert(long_cell(v, 0), 38, 0); }), E_RANGE);
    // Unlike normalise, insert does not count -1 from the end, nor is -1 the end marker.
    EXPECT_EQ(raised_code([&] { l->insert(long_cell(v, 0), -1, 0); }), E_RANGE);

    // Removals at both ends and on both sides of the middle keep the order of the rest.
    for (int64_t p : {int64_t(36), int64_t(30), int64_t(2), int64_t(0)}) l->remove_at(p);
    // The inserted values went from the highest position down, so no removal moved one still to
    // come.
    std::vector<int64_t> expect;
    for (int32_t i = 1; i <= 33; ++i) expect.push_back(i);
    EXPECT_EQ(values_of(*l), expect);
    c_list::destroy(l);
    EXPECT_EQ(heap->count_pointers(), 0u);
}

TEST_F(ContainerList, NormalisedPositions) {
    c_data& obj = list_of({10, 20, 30});
    c_list& l = *list_of_value(obj);
    // Negative positions count from the end: with three elements, -1 becomes 3 - 1 = 2, and -3 is
    // the lowest allowed.
    const std::pair<int64_t, int64_t> ok[] = {{0, 0}, {2, 2}, {-1, 2}, {-3, 0}};
    for (auto [i, at] : ok) EXPECT_EQ(l.normalise(i), at);
    for (int64_t bad : {int64_t(3), int64_t(-4)}) EXPECT_EQ(raised_code([&] { l.normalise(bad); }), E_RANGE);
}

TEST_F(ContainerList, ElementsAreCountedHeapVariables) {
    c_data& obj = list_of({1, 2});
    c_list& l = *list_of_value(obj);
    // The handle is taken without adding a reference, so the single release below frees the
    // variable while the list still names it.
    const s_heap_handle first = l.slot_at(0);
    EXPECT_EQ(count(first), 1);
    // A stale element fails on reading and is replaced on writing.
    heap->release_handle(first);
    EXPECT_FALSE(valid(first));
    EXPECT_EQ(raised_code([&] { l.element_value(0); }), E_INVPTR);
    c_data v;
    l.set_element(0, long_cell(v, 7));
    EXPECT_EQ(to_i8(l.element_value(0)), 7);
    EXPECT_EQ(count(l.slot_at(0)), 1);
    l.clear();
    EXPECT_EQ(heap->count_pointers(), 0u);
}

TEST_F(ContainerList, RangesGiveValuesOrLists) {
    c_data& obj = list_of({10, 20, 30, 40});
    c_list& l = *list_of_value(obj);
    c_data& one = cell();
    // The arguments are start, step and number of elements; a single element comes back as its
    // value, not as a list of one.
    l.get_range(2, 1, 1, one);
    EXPECT_EQ(one.type(), LONG);
    EXPECT_EQ(to_i8(one), 30);
    c_data& some = cell();
    // Start 3 with step -2 picks positions 3 and 1, in that order.
    l.get_range(3, -2, 2, some);
    c_list* picked = list_of_value(some);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(values_of(*picked), (std::vector<int64_t>{40, 20}));
    const int64_t positions[] = {0, 0};
    c_data& twice = cell();
    l.get_indices(positions, 2, twice);
    EXPECT_EQ(values_of(*list_of_value(twice)), (std::vector<int64_t>{10, 10}));
    // Copies: changing the picked list leaves the source alone.
    c_data v;
    picked->set_element(0, long_cell(v, -1));
    EXPECT_EQ(to_i8(l.element_value(3)), 40);
}

TEST_F(ContainerList, AssignFromListArrayAndScalar) {
    c_data& obj = list_of({0, 0, 0});
    c_list& l = *list_of_value(obj);
    c_data& source = list_of({7, 8});
    l.assign_subscript(0, 2, 2, source);
    EXPECT_EQ(values_of(l), (std::vector<int64_t>{7, 0, 8}));
    c_data array;
    array.make_vector(LONG, 2, false);
    static_cast<int32_t*>(array.address())[0] = 5;
    static_cast<int32_t*>(array.address())[1] = 6;
    // Source elements follow the order of the positions: 5 goes to position 2 and 6 to position 1.
    const int64_t positions[] = {2, 1};
    l.assign_indices(positions, 2, array);
    EXPECT_EQ(values_of(l), (std::vector<int64_t>{7, 6, 5}));
    c_data scalar;
    l.assign_subscript(0, 1, 3, long_cell(scalar, 4));
    EXPECT_EQ(values_of(l), (std::vector<int64_t>{4, 4, 4}));
    EXPECT_EQ(raised_code([&] { l.assign_subscript(0, 1, 3, array); }), E_INVSIZE);
    EXPECT_EQ(raised_code([&] { l.assign_subscript(0, 1, 1, source); }), E_INVSIZE);
    c_data undefined;
    // Assignment refuses an undefined value, whereas append stores one as !NULL.
    EXPECT_EQ(raised_code([&] { l.assign_subscript(0, 1, 1, undefined); }), E_UNDEF);
    array.undef();
}

TEST_F(ContainerList, ExtractAddsElementsOfArraysAndLists) {
    c_list* l = c_list::create_unregistered();
    c_data array;
    array.make_vector(LONG, 3, false);
    for (int32_t i = 0; i < 3; ++i) static_cast<int32_t*>(array.address())[i] = i + 1;
    l->append(array, LIST_EXTRACT);
    c_data& other = list_of({9});
    l->insert(other, 0, LIST_EXTRACT);
    // Without LIST_EXTRACT the whole array is one element, which makes five: 9, 1, 2, 3 and the
    // array.
    l->append(array, 0);
    EXPECT_EQ(l->count, 5);
    EXPECT_EQ(to_i8(l->element_value(0)), 9);
    EXPECT_EQ(to_i8(l->element_value(3)), 3);
    EXPECT_TRUE(l->element_value(4).is_array());
    // Undefined values are stored as !NULL.
    c_data none;
    l->append(none, 0);
    EXPECT_TRUE(l->element_value(5).is_null());
    array.undef();
    c_list::destroy(l);
}

TEST_F(ContainerList, ExtractOfItselfAddsTheElementsAsTheyWere) {
    struct s_case {
        int64_t position;
        std::vector<int64_t> expected;
    };
    // The source is the list being changed. At position 1 the old 1 stays, all of 1, 2, 3 follows,
    // and the old 2, 3 come last.
    const s_case cases[] = {
        {0, {1, 2, 3, 1, 2, 3}},
        {1, {1, 1, 2, 3, 2, 3}},
        {2, {1, 2, 1, 2, 3, 3}},
        {list_end_marker, {1, 2, 3, 1, 2, 3}},
    };
    for (const s_case& c : cases) {
        c_data& obj = list_of({1, 2, 3});
        c_list& l = *list_of_value(obj);
        // One insert counts as one change, however many elements it adds.
        const uint64_t changes = l.changes;
        l.insert(obj, c.position, LIST_EXTRACT);
        EXPECT_EQ(values_of(l), c.expected) << c.position;
        EXPECT_EQ(l.changes, changes + 1) << c.position;
    }
}

}  // namespace
}  // namespace tl::test
