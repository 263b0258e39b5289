#include "core/held_cells.h"

#include "exec/machine_test_util.h"

namespace tl::test {
namespace {

using HeldCells = MachineTest;

// Addresses held across a call follow a block of cells that moves; others, and holds that have
// ended, are left alone.
TEST_F(HeldCells, FollowTheBlockThatMovesWhileHeld) {
    c_data before[4], after[4], elsewhere;
    c_data* operand = &before[1];
    c_data* result = &before[3];
    c_data* outside = &elsewhere;
    c_data* none = nullptr;
    {
        const c_held_cells outer(operand, none);
        c_data** slots[] = {&result, &outside};
        const c_held_cells inner(slots, 2);
        follow_moved_cells(before, 4, after);
    }
    EXPECT_EQ(operand, &after[1]);
    EXPECT_EQ(result, &after[3]);
    EXPECT_EQ(outside, &elsewhere);
    EXPECT_EQ(none, nullptr);
    // Moved back once the holds have ended: the pointers stay where they were put.
    follow_moved_cells(after, 4, before);
    EXPECT_EQ(operand, &after[1]);
    EXPECT_EQ(result, &after[3]);
}

}  // namespace
}  // namespace tl::test
