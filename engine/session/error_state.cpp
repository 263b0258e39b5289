/*
 * Records the outcome of an error or message in the !ERROR_STATE structure and mirrors its code
 * and text in !ERR and !ERR_STRING. set_error_state stores a c_error it is given; message_by_text
 * and message_by_name store a message and can then throw E_MESSAGE through raise_message_error.
 * The number and text go through store_outcome, which expects a code its caller has already
 * negated. Without a variable table or a state structure nothing is stored.
 */
#include "session/error_state.h"

#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "session/message_blocks.h"
#include "session/system_variables.h"

#include <cstring>

namespace tl {

namespace {

constexpr const char user_error_name[] = "VUV_M_USER_ERR";
constexpr const char success_name[] = "VUV_M_SUCCESS";

// A state without a descriptor and a tag the descriptor lacks both end in the internal error, so
// callers can use the index unchecked.
uint32_t tag_of(c_data& state, const char* tag) {
    const c_struct_desc* d = state.desc();
    const int32_t t = d ? d->tag_index_text(tag) : -1;
    if (t < 0) raise_error_text(E_INTERN, "!ERROR_STATE tag missing");
    return uint32_t(t);
}

void store_text(c_data& state, const char* tag, const char* text, uint32_t length) {
    c_data value;
    try {
        value.set_string(text, length);
        store_tag(state, tag_of(state, tag), value);
    } catch (...) {
        value.release();
        throw;
    }
    value.release();
}

void store_text(c_data& state, const char* tag, const char* text) {
    store_text(state, tag, text, uint32_t(std::strlen(text)));
}

void store_code(c_data& state, int64_t code) {
    c_data value;
    value.set_long(int32_t(code));
    store_tag(state, tag_of(state, "CODE"), value);
}

// CODE and MSG, and their copies in !ERR and !ERR_STRING. Those keep their fixed type and
// shape: the number is written in place, the text into the string the variable holds.
void store_outcome(c_sysvar_table& variables, int64_t code, const char* text, uint32_t length) {
    c_data& state = *variables.error_state;
    store_code(state, code);
    store_text(state, "MSG", text, length);
    // A missing !ERR, or one that is not a scalar LONG, is skipped; the structure has its code by
    // then.
    if (c_data* err = variables.err; err && err->is_scalar() && err->type() == LONG) err->value.i4 = int32_t(code);
    if (c_data* message = variables.err_string; message && message->is_scalar() && message->type() == STRING)
        message->set_string(text, length);
}

void store_outcome(c_sysvar_table& variables, int64_t code, const char* text) {
    store_outcome(variables, code, text, uint32_t(std::strlen(text)));
}

bool has_state(const c_sysvar_table* variables) { return variables && variables->error_state; }

// The core block's code of a full message name; 0 when the core block does not know it.
int64_t core_code(const c_msg_registry& registry, const char* full_name) {
    const s_msg_block* core = registry.core();
    if (!core) return 0;
    const int32_t i = core->entry_index(full_name, uint32_t(std::strlen(full_name)));
    // An entry's code is the block's first code plus its index: with first code 100, entry 3 has
    // code 103. set_error_state and message_by_name rely on the same numbering.
    return i < 0 ? 0 : int64_t(core->first_code) + i;
}

// Follows one reference only; a reference without a target comes back as the cell itself.
c_data& deref(c_data& cell) { return cell.is_ref() && cell.target ? *cell.target : cell; }

}  // namespace

// The flags travel in the error's number field, for whoever catches it.
void raise_message_error(int32_t flags) {
    c_error e(E_MESSAGE);
    e.arg_flags = ERROR_ARG_INDEX | ERROR_ARG_NUMBER;
    e.number = flags;
    throw e;
}

void set_error_state(c_sysvar_table* variables, const c_msg_registry& registry, const c_error& error,
                     const char* arg_name) {
    if (!has_state(variables)) return;
    c_data& state = *variables->error_state;
    const s_msg_block* core = registry.core();
    // The range test comes first because the subtraction below turns the code into an unsigned
    // entry index.
    if (core && error.code >= 0 && core->contains(error.code)) {
        c_string<64> name;
        try {
            core->full_name(uint32_t(error.code - core->first_code), name);
            store_text(state, "NAME", name.text(), name.length());
        } catch (...) {
            name.release();
            throw;
        }
        name.release();
    } else {
        // A code no block knows has no name to show.
        store_text(state, "NAME", "");
    }
    store_text(state, "BLOCK", core_block_name);
    store_outcome(*variables, -int64_t(error.code), error_message_text(error, arg_name));
}

void message_by_text(c_sysvar_table* variables, const c_msg_registry& registry, const char* text, int32_t flags) {
    if (has_state(variables)) {
        c_data& state = *variables->error_state;
        // A null text reports success: the success name and an empty MSG are stored, and nothing
        // is thrown.
        const char* name = text ? user_error_name : success_name;
        store_text(state, "NAME", name);
        store_text(state, "BLOCK", core_block_name);
        store_outcome(*variables, -core_code(registry, name), text ? text : "");
    }
    if (text && !(flags & MESSAGE_NO_RAISE)) raise_message_error(flags);
}

void message_by_name(c_sysvar_table* variables, const c_msg_registry& registry, c_data* block_name, c_data& name_cell,
                     int32_t flags, int32_t block_position, int32_t name_position) {
    // With nowhere to store the message, the error is raised before the block and name are looked
    // at.
    if (!has_state(variables)) raise_message_error(flags);
    const char* block_text = core_block_name;
    uint32_t block_length = uint32_t(sizeof core_block_name - 1);
    if (block_name) {
        const c_string<32>* s = string_arg(deref(*block_name), block_position);
        block_text = s->text();
        block_length = s->length();
    }
    const s_msg_block* block = registry.find_block(block_text, block_length);
    // This check and the two on the name come before the first store, so an unknown block, an
    // empty name or an unknown name leaves the state's earlier contents in place.
    if (!block) raise_error_text(E_INTERN, "message block not found");

    c_data& name_value = deref(name_cell);
    const c_string<32>* name = string_arg(name_value, name_position);
    if (name->length() == 0) raise_error_cell(E_EMPTY, &name_cell);
    const int32_t i = block->entry_index(name->text(), name->length());
    if (i < 0) raise_error_text(E_NOMSGNAME, name->text(), name->length());

    c_data& state = *variables->error_state;
    store_text(state, "NAME", name->text(), name->length());
    store_text(state, "BLOCK", block->name.text(), block->name.length());
    // MSG receives the entry's format text as it stands, with no arguments filled in.
    store_outcome(*variables, -(int64_t(block->first_code) + i), block->formats.at(uint32_t(i)),
                  text_length(block->formats.at(uint32_t(i))));
    raise_message_error(flags);
}

}  // namespace tl
