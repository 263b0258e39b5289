/*
 * Builds small trees of handles in a c_handle_table and checks their order, freeing and moving.
 * Handles are addressed by number, starting at 1, and linked through parent, child and sibling
 * pointers; in the numbered interface 0 means that there is no such handle. The helpers go through
 * handle_create and handle_info, while some checks read the records directly, so that the links
 * and the reported answers must agree.
 */
#include "exec/handle_tree.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl {
namespace {

class HandleTree : public ::testing::Test {
protected:
    void SetUp() override { table.init(); }
    void TearDown() override { table.destroy(); }

    // What relative means depends on the mode: the parent for the child modes, a sibling for
    // HANDLE_BEFORE, and 0 for HANDLE_TOP.
    int64_t make(int64_t relative, int32_t mode) { return handle_create(table, relative, mode)->number; }
    int64_t info(int64_t number, int32_t mode) {
        // handle_info fills an array, here of length one. The start value -1 keeps an answer that
        // was not written apart from 0, which means none.
        int64_t out = -1;
        handle_info(table, 1, &number, &out, mode);
        return out;
    }
    // Reads the order from the sibling links themselves. The number must be live, as the record is
    // used without a test.
    std::vector<int64_t> children(int64_t number) {
        std::vector<int64_t> out;
        for (const s_handle* c = table.find_record(number)->first_child; c; c = c->next_sibling)
            out.push_back(c->number);
        return out;
    }
    // Requires the error to name the number that was refused, not just to carry the right code.
    void expect_invalid(int64_t number, auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INVHND);
            EXPECT_EQ(e.number, number);
        }
    }

    c_handle_table table;
};

TEST_F(HandleTree, PlacesChildrenAndSiblingsInOrder) {
    const int64_t root = make(0, HANDLE_TOP);
    EXPECT_EQ(root, 1);
    const int64_t two = make(root, HANDLE_LAST_CHILD);
    const int64_t three = make(root, HANDLE_LAST_CHILD);
    // Inserting before a sibling puts the handle between existing ones: the order goes from 2, 3
    // to 2, 4, 3, and the next call puts number 5, named zero, in front.
    const int64_t four = make(three, HANDLE_BEFORE);
    const int64_t zero = make(root, HANDLE_FIRST_CHILD);
    EXPECT_EQ(children(root), (std::vector<int64_t>{zero, two, four, three}));
    EXPECT_EQ(info(two, HANDLE_INFO_NEXT_SIBLING), four);
    EXPECT_EQ(info(root, HANDLE_INFO_CHILD_COUNT), 4);
    EXPECT_EQ(info(root, HANDLE_INFO_FIRST_CHILD), zero);
    EXPECT_EQ(info(four, HANDLE_INFO_PARENT), root);
    EXPECT_EQ(info(two, HANDLE_INFO_FIRST_CHILD), 0);
    EXPECT_EQ(info(root, HANDLE_INFO_PARENT), 0);
    EXPECT_EQ(table.find_record(three)->last_child, nullptr);
    // Insertions at the front and in the middle must leave the parent's last_child alone, or the
    // next append would go to the wrong place.
    EXPECT_EQ(table.find_record(root)->last_child->number, three);
}

TEST_F(HandleTree, FreeingRemovesTheWholeSubtree) {
    const int64_t root = make(0, HANDLE_TOP);
    const int64_t a = make(root, HANDLE_LAST_CHILD);
    const int64_t b = make(a, HANDLE_LAST_CHILD);
    const int64_t c = make(b, HANDLE_LAST_CHILD);
    const int64_t d = make(root, HANDLE_LAST_CHILD);
    // The tree is root with children a and d, and the chain a, b, c. Freeing a must therefore
    // reach two levels down and spare d.
    s_handle* ha = table.find_record(a);
    ha->value.set_string_cstr("owned text that needs a block of its own");
    // Unlinking works on the record's parent and sibling links, so it has to come before
    // handle_free gives the record up.
    handle_unlink(ha->parent, ha);
    handle_free(table, ha);
    for (int64_t gone : {a, b, c}) EXPECT_EQ(handle_table_find(table, gone), 0u) << gone;
    EXPECT_NE(handle_table_find(table, d), 0u);
    EXPECT_EQ(children(root), (std::vector<int64_t>{d}));
    EXPECT_EQ(info(root, HANDLE_INFO_CHILD_COUNT), 1);
    // Freed records are reused with new numbers.
    const int64_t e = make(root, HANDLE_FIRST_CHILD);
    EXPECT_EQ(e, d + 1);
    // The text once stored in a freed record must not show up in a new handle.
    EXPECT_FALSE(table.find_record(e)->value.is_defined());
}

TEST_F(HandleTree, MovingCarriesTheSubtree) {
    const int64_t p = make(0, HANDLE_TOP);
    const int64_t q = make(0, HANDLE_TOP);
    const int64_t only = make(p, HANDLE_LAST_CHILD);
    const int64_t below = make(only, HANDLE_LAST_CHILD);
    const int64_t other = make(q, HANDLE_LAST_CHILD);
    handle_move(table, only, q, HANDLE_LAST_CHILD);
    EXPECT_EQ(info(p, HANDLE_INFO_CHILD_COUNT), 0);
    // The moved handle was the only child, so both ends of the old parent's list must become null,
    // not just the count.
    EXPECT_EQ(table.find_record(p)->first_child, nullptr);
    EXPECT_EQ(table.find_record(p)->last_child, nullptr);
    EXPECT_EQ(children(q), (std::vector<int64_t>{other, only}));
    // Only the top of the moved subtree gets a new parent; the handles below keep theirs.
    EXPECT_EQ(info(below, HANDLE_INFO_PARENT), only);
    handle_move(table, only, 0, HANDLE_TOP);
    EXPECT_EQ(info(only, HANDLE_INFO_PARENT), 0);
    EXPECT_EQ(children(q), (std::vector<int64_t>{other}));
}

TEST_F(HandleTree, RefusesNumbersThatAreNotLiveAndChangesNothing) {
    const int64_t root = make(0, HANDLE_TOP);
    const int64_t child = make(root, HANDLE_LAST_CHILD);
    expect_invalid(99, [&] { make(99, HANDLE_LAST_CHILD); });
    expect_invalid(0, [&] { info(0, HANDLE_INFO_PARENT); });
    expect_invalid(99, [&] { handle_move(table, 99, root, HANDLE_LAST_CHILD); });
    expect_invalid(99, [&] { handle_move(table, child, 99, HANDLE_FIRST_CHILD); });
    // Into its own subtree would cut the handle off in a cycle.
    expect_invalid(child, [&] { handle_move(table, root, child, HANDLE_LAST_CHILD); });
    EXPECT_EQ(children(root), (std::vector<int64_t>{child}));
    // The refused creation must not leave a record behind: root and child are still the only live
    // ones.
    EXPECT_EQ(table.live, 2u);
    EXPECT_STREQ(error_message_text(c_error::with_number(E_INVHND, 99), ""), "invalid handle: 99");
}

TEST_F(HandleTree, ManyHandlesStayFindable) {
    std::vector<int64_t> numbers;
    const int64_t root = make(0, HANDLE_TOP);
    // Enough entries that the lookup must keep working as the table fills; each number is looked
    // up only after the last insertion.
    for (int i = 0; i < 5000; ++i) numbers.push_back(make(root, HANDLE_LAST_CHILD));
    for (int64_t n : numbers) ASSERT_NE(handle_table_find(table, n), 0u) << n;
    EXPECT_EQ(info(root, HANDLE_INFO_CHILD_COUNT), 5000);
    s_handle* r = table.find_record(root);
    // The root has no parent, so it is freed without unlinking, and its 5000 children go with it.
    handle_free(table, r);
    EXPECT_EQ(table.live, 0u);
}

}  // namespace
}  // namespace tl
