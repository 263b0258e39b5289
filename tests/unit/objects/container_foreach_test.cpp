#include "objects/container_foreach.h"
#include "objects/container_test_util.h"

#include <string>
#include <vector>

namespace tl::test {
namespace {

using ContainerForeach = ContainerTest;

// As FOREACH start leaves it.
void fresh_iterator(c_data& it) { it.set_long64(-1); }

TEST_F(ContainerForeach, ListStepsByPositionAndEndsWithTheCount) {
    c_data& l = list_of({4, 5});
    c_data value, key, it;
    fresh_iterator(it);
    std::vector<int64_t> seen;
    while (container_foreach_step(l, value, it, &key) == FOREACH_MORE) seen.push_back(to_i8(value) * 10 + to_i8(key));
    EXPECT_EQ(seen, (std::vector<int64_t>{40, 51}));
    EXPECT_EQ(key.type(), LONG);  // a position that fits in 31 bits
    EXPECT_EQ(to_i8(key), 2);
    c_data plain;
    plain.set_long(3);
    EXPECT_EQ(container_foreach_step(plain, value, it, &key), FOREACH_NOT_CONTAINER);
    for (c_data* cell : {&value, &key, &it}) cell->undef();
}

TEST_F(ContainerForeach, HashStepsInOrderFromTheKeyItHolds) {
    c_data& h = hash_of({{"a", 1}, {"b", 2}, {"c", 3}});
    c_data value, key, it;
    fresh_iterator(it);
    ASSERT_EQ(container_foreach_step(h, value, it, &key), FOREACH_MORE);
    EXPECT_STREQ(key.string_object()->text(), "a");
    // The loop's own cell holds the key: a walk left here owns nothing else.
    EXPECT_TRUE(it.is_array());
    // Without a key variable the walk still goes on from the iterator.
    ASSERT_EQ(container_foreach_step(h, value, it, nullptr), FOREACH_MORE);
    EXPECT_EQ(to_i8(value), 2);
    // The entry it stands on removed: the walk goes on with the one after it.
    c_data k, out;
    k.set_string_cstr("b");
    hash_of_value(h)->remove_key(k, out);
    ASSERT_EQ(container_foreach_step(h, value, it, &key), FOREACH_MORE);
    EXPECT_STREQ(key.string_object()->text(), "c");
    EXPECT_EQ(container_foreach_step(h, value, it, &key), FOREACH_END);
    fresh_iterator(it);
    int32_t steps = 0;
    while (container_foreach_step(h, value, it, &key) == FOREACH_MORE) ++steps;
    EXPECT_EQ(steps, 2);
    k.undef();
    out.undef();
    key.undef();
    it.undef();
}

// What the body does after the first step of a walk over a b c d, and the keys met from then on.
TEST_F(ContainerForeach, HashWalkGoesOnWithTheEntriesStillThere) {
    struct s_case {
        const char* name;
        std::vector<const char*> removed;
        std::vector<const char*> added;
        const char* met;
    };
    const s_case cases[] = {
        {"current removed", {"a"}, {}, "bcd"},
        {"next removed", {"b"}, {}, "cd"},
        {"current and next removed", {"a", "b"}, {}, "cd"},
        {"all removed", {"a", "b", "c", "d"}, {}, ""},
        {"added: not walked", {}, {"e", "f"}, "bcd"},
        {"current put back: not again", {"a"}, {"a"}, "bcd"},
    };
    for (const s_case& c : cases) {
        c_data& h = hash_of({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
        c_hash& table = *hash_of_value(h);
        c_data value, key, it, k, out;
        fresh_iterator(it);
        ASSERT_EQ(container_foreach_step(h, value, it, &key), FOREACH_MORE) << c.name;
        for (const char* name : c.removed) {
            k.set_string_cstr(name);
            table.remove_key(k, out);
        }
        for (const char* name : c.added) {
            k.set_string_cstr(name);
            table.find_or_insert(k).set_long(9);
        }
        std::string met;
        while (container_foreach_step(h, value, it, &key) == FOREACH_MORE) met += key.string_object()->text();
        EXPECT_EQ(met, c.met) << c.name;
        for (c_data* cell : {&value, &key, &it, &k, &out}) cell->undef();
    }
}

// Values 1 .. 4; after the first step the body removes or inserts at positions; the values met
// from then on.
TEST_F(ContainerForeach, ListWalkGoesOnAfterTheElementDeliveredLast) {
    struct s_case {
        const char* name;
        std::vector<int64_t> removed;  // positions, in this order
        int64_t inserted_at;           // -1: none
        std::vector<int64_t> met;
    };
    const s_case cases[] = {
        {"current removed", {0}, -1, {2, 3, 4}},
        {"next removed", {1}, -1, {3, 4}},
        {"current and next removed", {0, 0}, -1, {3, 4}},
        {"all removed", {0, 0, 0, 0}, -1, {}},
        {"inserted before: not walked", {}, 0, {2, 3, 4}},
        {"inserted after: not walked", {}, 1, {2, 3, 4}},
    };
    for (const s_case& c : cases) {
        c_data& l = list_of({1, 2, 3, 4});
        c_list& list = *list_of_value(l);
        c_data value, key, it;
        fresh_iterator(it);
        ASSERT_EQ(container_foreach_step(l, value, it, &key), FOREACH_MORE) << c.name;
        for (int64_t p : c.removed) list.remove_at(p);
        if (c.inserted_at >= 0) {
            c_data x;
            x.set_long(9);
            list.insert(x, c.inserted_at, 0);
        }
        std::vector<int64_t> met;
        while (container_foreach_step(l, value, it, &key) == FOREACH_MORE) {
            met.push_back(to_i8(value));
            // The key is where the element stands now.
            EXPECT_EQ(to_i8(list.element_value(to_i8(key))), to_i8(value)) << c.name;
        }
        EXPECT_EQ(met, c.met) << c.name;
        // The count after the loop.
        EXPECT_EQ(to_i8(key), list.count) << c.name;
        for (c_data* cell : {&value, &key, &it}) cell->undef();
    }
}

}  // namespace
}  // namespace tl::test
