/*
 * Stores message blocks and answers lookups by code or by name. A definition is built in a holder,
 * checked, filled and only then added to the registry, which owns it until cleared. Each block
 * covers a run of consecutive codes, so a code minus the block's first code is the index into both
 * its entry names and its formats.
 */
#include "session/message_blocks.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/out_dest.h"

#include <cstring>

namespace tl {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

void assign_upper(c_string<32>& out, const char* text, uint32_t length) {
    out.assign(text, length);
    char* t = out.text();
    for (uint32_t i = 0; i < length; ++i) t[i] = ascii_upper(t[i]);
}

// Core formats speak of argument positions and numbers as %d and %n; users see them as %s and
// %d. The character after a '%' is consumed either way, so "%%d" stays as it is.
void push_core_format(c_string_list& formats, const char* format) {
    c_string<128> out;
    const size_t n = std::strlen(format);
    for (size_t i = 0; i < n; ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < n) {
            // Only reached when a character follows the '%'; a lone '%' at the end is copied as it
            // is. "%d of %n" becomes "%s of %d".
            const char next = format[++i];
            out.push_char('%');
            out.push_char(next == 'd' ? 's' : next == 'n' ? 'd' : next);
        } else {
            out.push_char(c);
        }
    }
    try {
        formats.push(out.text(), out.length());
    } catch (...) {
        out.release();
        throw;
    }
    out.release();
}

// Frees a block under construction unless it was handed over.
struct s_block_holder {
    // The definition sets this to null once the registry has the block; until then any error or
    // early return frees it.
    s_msg_block* block = new s_msg_block();
    ~s_block_holder() {
        if (block) {
            block->release();
            delete block;
        }
    }
};

// sizeof counts the closing zero, hence the minus 1: the name has 13 characters.
bool is_core_name(const c_string<32>& name) {
    return name.length() == sizeof core_block_name - 1 && std::memcmp(name.text(), core_block_name, name.length()) == 0;
}

// Follows one reference only; one without a target yields the cell itself.
c_data& deref(c_data& cell) { return cell.is_ref() && cell.target ? *cell.target : cell; }

}  // namespace

// ---- s_msg_block ---------------------------------------------------------------------------------

int32_t s_msg_block::entry_index(const char* full_name, uint32_t length) const {
    // The length test keeps the subtraction below from wrapping. A name no longer than the prefix
    // finds nothing, since stored entry names are never empty.
    const uint32_t skip = prefix.length();
    if (length < skip) return -1;
    const char* rest = full_name + skip;
    const uint32_t rest_length = length - skip;
    for (uint32_t i = 0; i < count(); ++i) {
        const char* e = entry_names.at(i);
        if (text_length(e) == rest_length && std::memcmp(e, rest, rest_length) == 0) return int32_t(i);
    }
    return -1;
}

void s_msg_block::full_name(uint32_t i, c_string<64>& out) const {
    out.assign(prefix.text(), prefix.length());
    out.append_text(entry_names.at(i));
}

// Frees the contents only; whoever owns the block deletes it afterwards.
void s_msg_block::release() {
    name.release();
    prefix.release();
    entry_names.release();
    formats.release();
}

// ---- c_msg_registry --------------------------------------------------------------------------------

void c_msg_registry::clear() {
    for (s_msg_block* b : message_blocks) {
        b->release();
        delete b;
    }
    message_blocks.release();
    next_msg_code = 0;
}

// Stored names are upper case and the comparison is exact, so callers must pass upper-case text.
const s_msg_block* c_msg_registry::find_block(const char* name, uint32_t length) const {
    for (const s_msg_block* b : message_blocks)
        if (b->name.length() == length && std::memcmp(b->name.text(), name, length) == 0) return b;
    return nullptr;
}

// ---- defining --------------------------------------------------------------------------------------

void define_msgblk(c_msg_registry& registry, const char* name, const char* prefix, uint32_t count,
                   const char* const* names, const char* const* formats, bool ignore_duplicate) {
    const uint32_t name_length = uint32_t(std::strlen(name));
    s_block_holder holder;
    s_msg_block& b = *holder.block;
    assign_upper(b.name, name, name_length);
    // Compares the upper-cased name, so names differing only in case clash. This runs before any
    // code is taken.
    if (registry.find_block(b.name.text(), b.name.length())) {
        if (ignore_duplicate) return;
        raise_error_text(E_ALREADY, name, name_length);
    }
    if (name_length == 0) raise_error(E_EMPTY);
    assign_upper(b.prefix, prefix, uint32_t(std::strlen(prefix)));
    b.first_code = registry.next_msg_code;
    // With 197 as the next code and a count of 3, the block covers 197 to 199. A count of 0 puts
    // the last code below the first, so the block contains no code.
    b.last_code = int32_t(int64_t(b.first_code) + count - 1);

    const bool core = is_core_name(b.name);
    for (uint32_t i = 0; i < count; ++i) {
        const char* entry = names[i];
        // Removes one leading marker, so E_STRING is stored as STRING. The length is measured
        // afterwards, which makes a bare "E_" an empty name.
        if (core) {
            if (std::strncmp(entry, "E_", 2) == 0) entry += 2;
            else if (std::strncmp(entry, "IO_", 3) == 0) entry += 3;
        }
        const uint32_t length = uint32_t(std::strlen(entry));
        if (length == 0) raise_error(E_EMPTY);
        // Upper-cases the list's own copy; the caller's text is untouched.
        char* stored = const_cast<char*>(b.entry_names.push(entry, length));
        for (uint32_t k = 0; k < length; ++k) stored[k] = ascii_upper(stored[k]);
        // Each pass adds one name and one format, keeping the two lists parallel.
        if (core) push_core_format(b.formats, formats[i]);
        else b.formats.push_cstr(formats[i]);
    }
    registry.message_blocks.push_back(holder.block);
    holder.block = nullptr;
    // The counter moves last, so a failed definition uses up no codes.
    registry.next_msg_code = int32_t(int64_t(registry.next_msg_code) + count);
}

// Codes match the error table's indices only if the counter is still 0, so this must come before
// any block that takes codes.
void define_core_msgblk(c_msg_registry& registry) {
    const char* names[error_table_size];
    const char* formats[error_table_size];
    for (int32_t i = 0; i < error_table_size; ++i) {
        names[i] = error_table[i].name;
        formats[i] = error_table[i].format;
    }
    define_msgblk(registry, core_block_name, core_block_prefix, error_table_size, names, formats, false);
}

// ---- lookups ---------------------------------------------------------------------------------------

void message_lookup(const c_msg_registry& registry, int32_t kind, c_data& argument_cell, c_data& result) {
    result.undef();
    c_data& argument = deref(argument_cell);
    const bool by_name = argument.is_defined() && argument.type() == STRING;
    if (kind == MSG_LOOKUP_CODE && !by_name) raise_error_arg(E_STRING, 1);
    if ((kind == MSG_LOOKUP_BLOCK || kind == MSG_LOOKUP_NAME) && by_name) raise_error_arg(E_NUM, 1);
    if (!by_name) check_num_or_string(argument, 1);

    if (by_name) {
        const c_string<32>* name = string_arg(argument, 1);
        const s_msg_block* found = nullptr;
        int32_t index = -1;
        // Runs through all blocks without stopping, which is what lets a later block override an
        // earlier one.
        for (const s_msg_block* b : registry.message_blocks) {
            const int32_t i = b->entry_index(name->text(), name->length());
            if (i >= 0) {
                found = b;
                index = i;
            }
        }
        if (!found) {
            // An empty name is shown quoted, so the message does not end blank.
            if (name->length() == 0) raise_error_text(E_NOMSGNAME, "''");
            raise_error_text(E_NOMSGNAME, name->text(), name->length());
        }
        if (kind == MSG_LOOKUP_CODE) result.set_long(int32_t(int64_t(found->first_code) + index));
        else result.set_string_text(found->formats.at(uint32_t(index)));
        return;
    }

    const int32_t code = to_i4_strict(argument, 1);
    const s_msg_block* found = nullptr;
    for (const s_msg_block* b : registry.message_blocks)
        if (b->contains(code)) found = b;
    if (!found) raise_error_number(E_NOMSGCODE, code);
    // The block contains the code, so the index is in range: code 199 in a block starting at 197
    // gives 2.
    const uint32_t index = uint32_t(int64_t(code) - found->first_code);
    switch (kind) {
    case MSG_LOOKUP_BLOCK: result.set_string(found->name.text(), found->name.length()); break;
    case MSG_LOOKUP_NAME: {
        c_string<64> full;
        try {
            found->full_name(index, full);
            result.set_string(full.text(), full.length());
        } catch (...) {
            full.release();
            throw;
        }
        full.release();
        break;
    }
    // Any kind other than the block and full-name lookups ends here with the format.
    default: result.set_string_text(found->formats.at(index)); break;
    }
}

// The core block prints as "VUV_MBLK_CORE: 0 - 196".
void list_msg_blocks(const c_msg_registry& registry, c_out& out) {
    for (const s_msg_block* b : registry.message_blocks) {
        out.write(b->name.text(), b->name.length());
        out.write_cstr(": ");
        out.write_int(b->first_code);
        out.write_cstr(" - ");
        out.write_int(b->last_code);
        out.write_newline();
    }
}

}  // namespace tl
