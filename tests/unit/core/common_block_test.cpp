/*
 * Checks how a common block adds, renames and frees its variables. Cells and names live in two
 * lists that run in step, so entry i of one belongs to entry i of the other. Each test calls
 * destroy() itself, after the last read of the block.
 */
#include "core/common_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl {
namespace {

std::vector<std::string> names_of(const c_common& block) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < block.names.size; ++i) out.emplace_back(block.names[i]);
    return out;
}

// Stores the pointers, not the characters, so the names must outlive the list. The caller releases
// it.
c_vector<const char*> name_list(std::initializer_list<const char*> names) {
    c_vector<const char*> v;
    for (const char* n : names) v.push_back(n);
    return v;
}

TEST(CommonBlock, VariablesAreUndefinedCommonCells) {
    c_common block;
    block.add_variable("A").set_long(5);
    c_data& b = block.add_variable("B");
    EXPECT_EQ(b.flags, 0xf00110u);
    EXPECT_EQ(block.size(), 2u);
    // Storing a value in A has not changed the storage kind the block gave the cell.
    EXPECT_EQ(block.variables[0].storage_kind(), uint32_t(STORAGE_COMMON));
    EXPECT_EQ(names_of(block), (std::vector<std::string>{"A", "B"}));
    block.destroy();
}

TEST(CommonBlock, RenamingKeepsTheBlocksCount) {
    struct s_case {
        std::initializer_list<const char*> given;
        std::vector<std::string> expected;
    };
    const s_case cases[] = {
        {{"X", "Y", "Z"}, {"X", "Y", "Z"}},
        {{"X"}, {"X", "B", "C"}},
        {{"W", "X", "Y", "Z"}, {"W", "X", "Y"}},
    };
    // A short list replaces only the leading names, and surplus names are dropped: four names for
    // three variables leave W, X, Y.
    for (const auto& c : cases) {
        c_common block;
        for (const char* n : {"A", "B", "C"}) block.add_variable(n);
        c_vector<const char*> given = name_list(c.given);
        // Read before the call, since set_names may swap the lists and change given.
        const uint64_t given_size = given.size;
        block.set_names(given);
        EXPECT_EQ(names_of(block), c.expected);
        // Equal lengths exchange the lists: the caller gets the old names back.
        if (given_size == 3) {
            EXPECT_STREQ(given[0], "A");
        }
        given.release();
        block.destroy();
    }
}

TEST(CommonBlock, DestroyReleasesOwnedValues) {
    s_mem_stats before = mem_stats_read();
    {
        c_common block;
        block.add_variable("S").set_string_cstr("a text long enough for a heap block");
        block.add_variable("V");
        block.destroy();
    }
    EXPECT_EQ(mem_stats_read().current_bytes, before.current_bytes);
}

}  // namespace
}  // namespace tl
