/*
 * Expands the header's two tag lists into arrays that pair each operator's tag text with the
 * address of its table, and derives the arrays' lengths.
 */
#include "ops/op_tables.h"

namespace tl {

#define TL_BIN_TABLE_ENTRY(op) {#op, &bin_table_##op},
#define TL_UNA_TABLE_ENTRY(op) {#op, &una_table_##op},
const s_bin_table_entry bin_op_tables[] = {TL_BIN_OP_TAGS(TL_BIN_TABLE_ENTRY)};
const s_una_table_entry una_op_tables[] = {TL_UNA_OP_TAGS(TL_UNA_TABLE_ENTRY)};
#undef TL_BIN_TABLE_ENTRY
#undef TL_UNA_TABLE_ENTRY

const int bin_op_table_count = sizeof(bin_op_tables) / sizeof(bin_op_tables[0]);
const int una_op_table_count = sizeof(una_op_tables) / sizeof(una_op_tables[0]);

}  // namespace tl
