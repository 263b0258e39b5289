#include "objects/container_foreach.h"
#include "objects/container_test_util.h"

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
    // The entry it stands on removed: the position is lost.
    c_data k, out;
    k.set_string_cstr("b");
    hash_of_value(h)->remove_key(k, out);
    EXPECT_EQ(raised_code([&] { container_foreach_step(h, value, it, &key); }), E_NOKEY);
    fresh_iterator(it);
    int32_t steps = 0;
    while (container_foreach_step(h, value, it, &key) == FOREACH_MORE) ++steps;
    EXPECT_EQ(steps, 2);
    k.undef();
    out.undef();
    key.undef();
    it.undef();
}

}  // namespace
}  // namespace tl::test
