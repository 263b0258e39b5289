/*
 * Checks how two operands decide the type, length and shape of a result. Each case builds two
 * cells, pushes them into an s_operand_pair, asks for their data in the result type, and then
 * moves the result into a third cell. The calls follow that order because the result type and
 * count depend on the operands already pushed.
 */
#include "numerics/operand_walk.h"

#include "core/data_cell.h"
#include "core/type_table.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// The destructor releases the cell at the end of each loop pass, so the cases share no data.
struct s_cell {
    c_data cell;
    ~s_cell() { cell.undef(); }
};

TEST(OperandPair, ResultShapeAndTypeFollowTheOperands) {
    struct s_case {
        const char* what;
        int64_t first;  // element count, 0 for a scalar
        int64_t second;
        int32_t first_type;
        int32_t second_type;
        bool force_double;
        int64_t count;
        int32_t type;
    };
    // The shorter array sets the length, 3 and 5 giving 3, and scalars do not limit it. The type
    // is DOUBLE only for a DOUBLE operand or on request.
    const s_case cases[] = {
        {"scalar and 5 elements", 0, 5, FLOAT, FLOAT, false, 5, FLOAT},
        {"3 and 5 elements", 3, 5, FLOAT, FLOAT, false, 3, FLOAT},
        {"two scalars", 0, 0, LONG, LONG, false, 1, FLOAT},
        {"a DOUBLE operand", 0, 4, DOUBLE, FLOAT, false, 4, DOUBLE},
        {"DOUBLE asked for", 2, 0, FLOAT, LONG, true, 2, DOUBLE},
        {"LONG64 gives FLOAT", 2, 2, LONG64, LONG64, false, 2, FLOAT},
        {"DCOMPLEX gives FLOAT", 0, 0, DCOMPLEX, FLOAT, false, 1, FLOAT},
    };
    for (const s_case& c : cases) {
        s_cell a, b, result;
        const auto make = [](c_data& cell, int64_t n, int32_t type) {
            if (n == 0) cell.set_scalar_zero(type);
            else cell.make_vector(type, n, false);
        };
        make(a.cell, c.first, c.first_type);
        make(b.cell, c.second, c.second_type);
        s_operand_pair walk;
        if (c.force_double) walk.result_type = DOUBLE;
        walk.push(a.cell);
        walk.push(b.cell);
        // Starting at -1, which is neither valid step, exposes a step that data did not set.
        int32_t step_a = -1, step_b = -1;
        walk.data(0, walk.result_type, step_a);
        walk.data(1, walk.result_type, step_b);
        walk.make_result();
        walk.finish(result.cell);
        // A step of 0 makes the walk reuse a scalar for each result element, while an array
        // advances by 1.
        EXPECT_EQ(step_a, c.first ? 1 : 0) << c.what;
        EXPECT_EQ(step_b, c.second ? 1 : 0) << c.what;
        EXPECT_EQ(result.cell.type(), c.type) << c.what;
        EXPECT_EQ(result.cell.n_elements(), c.count) << c.what;
        EXPECT_EQ(result.cell.is_array(), c.first > 0 || c.second > 0) << c.what;
    }
}

}  // namespace
}  // namespace tl
