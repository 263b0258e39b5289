/*
 * Runs the walked-list and walked-hash holders, and list permutation, against containers that
 * change or lose their variable part-way. A test builds its container in a cell, wraps it in a
 * holder, then clears the cell or alters the container and asks the holder again. Refusals are
 * thrown as c_error, which error_of turns into plain codes for comparison.
 */
#include "core/error.h"
#include "objects/container_test_util.h"
#include "objects/walked_container.h"

#include <functional>

namespace tl::test {
namespace {

using WalkedContainer = ContainerTest;

// Gives 0 when nothing is thrown, so an accepted call and a refused one can share one table of
// expected codes.
int32_t error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

TEST_F(WalkedContainer, AListHeldOutlivesTheVariableThatNamedIt) {
    c_data& v = list_of({3, 1, 2});
    const s_heap_handle object = v.value.handle;
    c_walked_list walked(v, 1);
    v.undef();
    // The release of the variable's reference may still be queued; without the flush the object
    // could look alive only because nothing had been freed yet.
    heap->flush_pending_releases();
    ASSERT_TRUE(heap->is_valid_object(object));
    EXPECT_EQ(walked.recheck().count, 3);
    // Kept to the end, where the heap frees it with its storage.
    cell().assign(walked.self());
}

TEST_F(WalkedContainer, ARecheckRefusesAChangedList) {
    struct s_case {
        const char* what;
        void (*change)(c_list& l);
        int32_t code;
    };
    const s_case cases[] = {
        {"unchanged", [](c_list&) {}, 0},
        {"removed", [](c_list& l) { l.remove_at(0); }, E_CHANGED},
        {"added", [](c_list& l) {
             c_data x;
             x.set_long(9);
             l.append(x, 0);
         }, E_CHANGED},
        {"reordered", [](c_list& l) { l.swap(0, 2); }, E_CHANGED},
    };
    for (const s_case& c : cases) {
        c_data& v = list_of({3, 1, 2});
        c_walked_list walked(v, 1);
        // The change goes through the holder's own list. Swapping elements 0 and 2 leaves the
        // count at 3, so recheck cannot rely on the count alone.
        c.change(walked.list());
        EXPECT_EQ(error_of([&] { walked.recheck(); }), c.code) << c.what;
    }
}

TEST_F(WalkedContainer, ATableIsWalkedOverTheKeysItHadWhenTheWalkBegan) {
    c_data& v = hash_of({{"a", 1}, {"b", 2}, {"c", 3}}, HASH_KIND_ORDERED);
    c_walked_hash walked(v, 1);
    // The keys must be collected before the hash is altered, since the loop below runs over this
    // collection.
    s_table_keys keys(walked.hash());
    v.undef();
    heap->flush_pending_releases();
    c_data key, value;
    key.set_string_cstr("b");
    walked.hash().remove_key(key, value);
    key.set_string_cstr("d");
    value.set_long(4);
    walked.hash().put_value(key, value, false);
    key.undef();
    value.undef();
    std::vector<std::string> left;
    // The collected keys are a, b and c: b is no longer found, and d is never looked up because it
    // came later.
    for (uint32_t k = 0; k < keys.n; ++k)
        if (walked.hash().find_node(keys.keys[k].cell)) left.push_back(keys.keys[k].cell.string_object()->text());
    EXPECT_EQ(left, (std::vector<std::string>{"a", "c"}));
    cell().assign(walked.self());
}

TEST_F(WalkedContainer, APermutationForOtherElementsIsRefused) {
    c_data& v = list_of({3, 1, 2});
    c_list& l = *list_of_value(v);
    // Entries are zero-based source positions, so 4 names no element of a three-element list.
    const int64_t stale[] = {2, 1, 4};
    EXPECT_EQ(error_of([&] { l.permute(3, stale); }), E_CHANGED);
    EXPECT_EQ(error_of([&] { l.permute(4, stale); }), E_CHANGED);
    // Entry i tells which old element moves to place i: {3, 1, 2} becomes {1, 2, 3}.
    const int64_t order[] = {1, 2, 0};
    l.permute(3, order);
    EXPECT_EQ(to_i8(l.element_value(0)), 1);
    EXPECT_EQ(to_i8(l.element_value(2)), 3);
}

}  // namespace
}  // namespace tl::test
