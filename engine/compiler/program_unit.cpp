/*
 * Holds what one compilation produces and empties it again for the next. Names go through
 * bind_variable, which keeps the first word given to a name and lists new names in order;
 * add_variable passes it the next slot, so a repeated name uses none up. The constants are owned
 * cells, freed before their vector is emptied or released.
 */
#include "compiler/program_unit.h"

#include "core/data_cell.h"
#include "core/memory.h"

namespace tl {

s_program_unit::s_program_unit() { variable_index.init(16); }

s_program_unit::~s_program_unit() {
    release_constants();
    constants.release();
    code.release();
    variable_index.destroy();
    variable_names.release();
    keywords.release();
}

uint64_t s_program_unit::find_variable(const char* interned) const {
    uint64_t word = 0;
    variable_index.find(interned, word);
    return word;
}

uint64_t s_program_unit::bind_variable(const char* interned, uint64_t word, bool& added) {
    const uint64_t held = variable_index.insert(interned, word);
    added = variable_index.added != 0;
    if (added) variable_names.push_back(interned);
    return held;
}

uint64_t s_program_unit::add_variable(const char* interned, bool& added) {
    const uint64_t word = bind_variable(interned, make_operand(SEG_VARIABLES, variable_count), added);
    if (added) ++variable_count;
    return word;
}

// Each cell drops its value before its memory goes. Setting size to 0 keeps a second call from
// freeing the cells again.
void s_program_unit::release_constants() {
    for (c_data* cell : constants) {
        cell->undef();
        mem_free(cell);
    }
    constants.size = 0;
}

void s_program_unit::clear() {
    release_constants();
    code.clear();
    temp_count = hidden_count = 0;
    variable_index.clear();
    variable_names.clear();
    variable_count = variable_cells = 0;
    option_flags = flags = 0;
    first_line = last_line = statement_count = 0;
    keywords.clear();
    is_method = positional_count = keyword_count = 0;
    extra_mode = EXTRA_NONE;
    extra_position = 0;
}

}  // namespace tl
