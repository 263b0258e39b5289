// The node pool of hash tables: nodes come back fresh, freed nodes are reused before new blocks
// are carved, nodes stay apart across blocks, and swapping two pools hands their nodes over.
#include "objects/hash_node_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tl::test {
namespace {

struct s_probe {
    int value = 7;
    s_probe* link = nullptr;
};

TEST(NodePool, NodesAreFreshDistinctAndReused) {
    c_node_pool<s_probe> pool;
    std::vector<s_probe*> taken;
    std::set<s_probe*> seen;
    for (int i = 0; i < 200; ++i) {  // more than one block
        s_probe* p = pool.take();
        EXPECT_EQ(p->value, 7);
        EXPECT_EQ(p->link, nullptr);
        p->value = i;
        EXPECT_TRUE(seen.insert(p).second);
        taken.push_back(p);
    }
    for (int i = 0; i < 200; ++i) EXPECT_EQ(taken[size_t(i)]->value, i);
    s_probe* freed = taken[50];
    pool.give(freed);
    s_probe* again = pool.take();
    EXPECT_EQ(again, freed);
    EXPECT_EQ(again->value, 7);
}

TEST(NodePool, SwapHandsTheNodesOver) {
    auto* a = new c_node_pool<s_probe>;
    c_node_pool<s_probe> b;
    s_probe* p = a->take();
    p->value = 3;
    b.swap(*a);
    delete a;  // the node lives on in b
    EXPECT_EQ(p->value, 3);
    b.give(p);
    EXPECT_EQ(b.take(), p);
}

}  // namespace
}  // namespace tl::test
