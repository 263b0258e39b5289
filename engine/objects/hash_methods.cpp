/*
 * Converts a hash table into an anonymous structure and exchanges table entries with keyword
 * arguments. The conversion first walks the entries in order and gathers tag names and copied
 * values side by side, then builds the descriptor from them and stores the values. The property
 * methods use the keyword's name as a STRING key: reading raises for an absent key, and writing
 * also spreads a structure passed as _EXTRA or _STRICT_EXTRA into one entry per tag.
 */
#include "objects/hash_methods.h"

#include "compiler/valid_identifier.h"
#include "convert/struct_tags.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/class_def.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/container_operators.h"

#include <memory>
#include <string>
#include <vector>

namespace tl {

// The methods below read these by index: MISSING 0, NO_COPY 1, RECURSIVE 2, SKIPPED 3.
const char* const kw_hash_tostruct[] = {"missing", "no_copy", "recursive", "skipped", nullptr};

namespace {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

c_hash& self_hash(c_arg& arg) { return *static_cast<c_hash*>(hash_self(follow(arg.args[0]), false)); }

// The tag name of a key: a string's text, a number's PRINT text without its leading blanks;
// upper-cased and made a valid identifier.
const char* tag_name_of(c_data& key) {
    std::string name;
    if (key.type() == STRING) {
        const c_string<32>* s = key.string_object();
        name.assign(s->text(), s->length());
    } else {
        name = print_form_text(key);
        // If the text were all blanks, find_first_not_of would give npos and the erase would empty
        // it.
        name.erase(0, name.find_first_not_of(" \t"));
    }
    for (char& c : name) c = char(char_to_upper(static_cast<unsigned char>(c)));
    make_valid_identifier(name);
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    // Interning gives a pointer that outlives the local string, as the caller collects these
    // pointers until the descriptor is built.
    return global_symbols->intern(name.data(), uint32_t(name.size()), true);
}

}  // namespace

void c_hash::to_struct(bool no_copy, bool recursive, c_data* missing, c_data& result) {
    if (entry_count == 0) {
        result.set_null();
        return;
    }
    std::vector<const char*> names;
    // One cell per entry is the upper limit; n counts those in use. The scoped cells release their
    // values if anything below raises.
    std::unique_ptr<s_scoped_cell[]> values(new s_scoped_cell[entry_count]);
    uint32_t n = 0;
    for (s_hash_node* node = first_node(); node; node = node->order_next) {
        c_data& value = node->value;
        c_data& slot = values[n].cell;
        if (recursive) {
            if (c_hash* inner = hash_of_value(value)) {
                // Inner tables are converted with no_copy off, so only the outermost table can be
                // emptied.
                inner->to_struct(false, true, missing, slot);
                // An inner table that yields no structure is treated like a null value: replaced
                // by missing, or left out. Leaving it out does not advance n, so the next entry
                // uses the same slot.
                if (!slot.is_defined()) {
                    if (!missing) continue;
                    slot.assign(*missing);
                }
                names.push_back(tag_name_of(node->key));
                ++n;
                continue;
            }
        }
        if (value.is_null() || !value.is_defined()) {
            // Only a null value may be replaced or skipped; an undefined one that is not null
            // raises, whether or not missing is given.
            if (!value.is_null()) raise_error(E_UNDEF);
            if (!missing) continue;
            slot.assign(*missing);
        } else {
            slot.assign(value);
        }
        names.push_back(tag_name_of(node->key));
        ++n;
    }
    // Tag k takes its name from names[k] and its value from values[k], so both must have advanced
    // together.
    if (names.size() != n) raise_error(E_INTERN);
    if (n == 0) {
        result.set_null();
    } else {
        c_struct_desc* desc = c_struct_desc::create_anonymous();
        try {
            desc->reserve_tags(n);
            for (uint32_t k = 0; k < n; ++k) desc->add_named_tag(names[k], values[k].cell);
            desc->finish();
        } catch (...) {
            // Until set_struct hands it to a cell, nothing else owns the descriptor, so a raise
            // while tags are added must destroy it here.
            c_struct_desc::destroy(desc);
            throw;
        }
        s_scoped_cell made;
        made.cell.set_struct(desc);
        for (uint32_t k = 0; k < n; ++k) store_tag(made.cell, k, values[k].cell);
        result.move(made.cell);
    }
    // The table is emptied last, so a raise during the conversion leaves its entries in place.
    if (no_copy) reset_table();
}

void sf_hash_tostruct(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HASH::TOSTRUCT");
    c_hash& h = self_hash(arg);
    c_data* missing = keyword(arg, 0);
    // An undefined MISSING counts as not given, so null entries are left out.
    if (missing && !missing->is_defined()) missing = nullptr;
    // SKIPPED receives a new LIST, which nothing fills.
    if (c_data* skipped = keyword(arg, 3); arg_is_variable(skipped)) {
        s_scoped_cell empty;
        make_list(empty.cell, [](c_list&) {});
        skipped->move(empty.cell);
    }
    s_scoped_cell made;
    h.to_struct(flag(arg, 1), flag(arg, 2), missing, made.cell);
    arg.result->move(made.cell);
}

void sp_dictionary_getproperty(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_DICTIONARY::GETPROPERTY");
    c_hash& h = self_hash(arg);
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        s_scoped_cell key;
        key.cell.set_string_text(arg.keyword_names[k]);
        c_data* found = h.find(key.cell);
        // The code below relies on raise_missing not returning. Variables filled for earlier
        // keywords keep their new values.
        if (!found) h.raise_missing(key.cell);
        c_data& out = follow(arg.keywords[k]);
        if (found->is_defined()) out.assign(*found);
        else out.set_null();
    }
}

void sp_dictionary_setproperty(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_DICTIONARY::SETPROPERTY");
    c_hash& h = self_hash(arg);
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        const std::string keyword_name(arg.keyword_names[k], text_length(arg.keyword_names[k]));
        c_data& value = follow(arg.keywords[k]);
        if (keyword_name == "_EXTRA" || keyword_name == "_STRICT_EXTRA") {
            // Anything but a defined structure is passed over here and not stored under the
            // keyword's own name.
            if (value.type() != STRUCT || !value.is_defined() || !value.desc()) continue;
            c_struct_desc& d = *value.desc();
            // A structure {A: 1, B: 2} stores the entries A and B, as the keywords A=1 and B=2
            // would.
            for (uint32_t t = 0; t < d.n_tags; ++t) {
                s_scoped_cell key, tag;
                key.cell.set_string_text(d.tag_name(t));
                get_tag(value, t, tag.cell);
                h.put(key.cell, tag.cell);
            }
            continue;
        }
        s_scoped_cell key;
        key.cell.set_string_text(arg.keyword_names[k]);
        h.put(key.cell, value);
    }
}

}  // namespace tl
