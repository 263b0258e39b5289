// Every allowed cell of the operator tables holds all its kernels, STRING concatenation, the DCOMPLEX
// math functions and ALOG10 of complex values included: the tables alone serve the drivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/float_fn_tables.h"
#include "ops/ishft_kernels.h"
#include "ops/op_tables.h"

namespace tl::test {
namespace {

TEST(DeferredCells, BinaryCellsAreFilled) {
    std::vector<s_bin_table_entry> tables(bin_op_tables, bin_op_tables + bin_op_table_count);
    tables.push_back({"ishft", &bin_table_ishft});
    tables.push_back({"float_fn", &bin_table_float_fn});
    tables.push_back({"real_fn", &bin_table_real_fn});
    for (const s_bin_table_entry& t : tables)
        for (int l = 0; l < type_code_count; ++l)
            for (int r = 0; r < type_code_count; ++r) {
                const bin_op_record& c = t.table->at(l, r);
                if (c.result_type == not_allowed) continue;
                for (int s = 0; s < operand_shape_count; ++s)
                    EXPECT_NE(c.kernels[s], nullptr) << t.name << " " << l << "," << r << " " << operand_shape_names[s];
            }
}

TEST(DeferredCells, UnaryCellsAreFilled) {
    std::vector<s_una_table_entry> tables(una_op_tables, una_op_tables + una_op_table_count);
    tables.push_back({"float_fn", &una_table_float_fn});
    tables.push_back({"real_fn", &una_table_real_fn});
    tables.push_back({"phase", &una_table_phase});
    for (const s_una_table_entry& t : tables)
        for (int x = 0; x < type_code_count; ++x) {
            const una_op_record& c = t.table->at(x);
            if (c.result_type == not_allowed) continue;
            EXPECT_NE(c.kernel(), nullptr) << t.name << " " << x;
        }
}

}  // namespace
}  // namespace tl::test
