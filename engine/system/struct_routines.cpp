#include "system/struct_routines.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "convert/value_conversions.h"
#include "core/char_tables.h"
#include "core/error.h"
#include "core/printable_text.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/object_instructions.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/heap.h"
#include "objects/native_assign.h"
#include "objects/visible_tags.h"
#include "system/text_args.h"

#include <cstring>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

const char* const kw_create_struct[] = {"name", "remove", nullptr};
const char* const kw_n_tags[] = {"data_length", "length", nullptr};
const char* const kw_tag_names[] = {"structure_name", nullptr};
const char* const kw_struct_assign[] = {"nozero", "verbose", nullptr};

// The flag STRUCT_HIDE sets: hidden definitions stay out of HELP's structure listing.
constexpr uint32_t struct_hidden = 0x40;

bool map_tag_name(const char* text, uint32_t length, std::string& mapped) {
    mapped.resize(length);
    for (uint32_t i = 0; i < length; ++i) mapped[i] = char(char_to_ident_upper(static_cast<unsigned char>(text[i])));
    if (mapped.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(mapped[0]);
    if (!(char_is_letter(first) || first == '_' || first == '!')) return false;
    for (size_t i = 1; i < mapped.size(); ++i)
        if (!char_has_class(static_cast<unsigned char>(mapped[i]), CHAR_IDENT)) return false;
    return true;
}

namespace {

constexpr int32_t KW_NAME = 0;
constexpr int32_t KW_REMOVE = 1;
constexpr int32_t KW_DATA_LENGTH = 0;
constexpr int32_t KW_LENGTH = 1;
constexpr int32_t KW_STRUCTURE_NAME = 0;
constexpr int32_t KW_NOZERO = 0;

const char* intern_text(const std::string& s) { return global_symbols->intern(s.data(), uint32_t(s.size())); }

// The mapped, interned name of a text, or E_INVTAG with the text as given, its bytes that are
// no printable text escaped (the text may come from a damaged file).
const char* valid_name(const char* text, uint32_t length) {
    std::string mapped;
    if (!map_tag_name(text, length, mapped)) raise_error_text(E_INVTAG, printable_text({text, length}).c_str());
    return intern_text(mapped);
}

// One tag of the new structure: a named value, or tag `tag` of a structure argument.
struct s_new_tag {
    const char* name;
    c_data* value;
    c_data* source;
    uint32_t tag;
};

// The tag's value into tag k of the new instance, converted to the tag's type.
void fill_tag(c_data& instance, uint32_t k, const s_new_tag& t) {
    if (t.value) {
        store_tag(instance, k, *t.value);
        return;
    }
    s_scoped_cell v;
    get_tag(*t.source, t.tag, v.cell);
    store_tag(instance, k, v.cell);
}

// A new anonymous descriptor with the tags' templates; E_DUPTAG for a repeated name.
c_struct_desc* anonymous_descriptor(const std::vector<s_new_tag>& tags) {
    c_struct_desc* d = c_struct_desc::create_anonymous();
    try {
        d->reserve_tags(uint32_t(tags.size()));
        for (const s_new_tag& t : tags)
            d->add_named_tag(t.name, t.value ? *t.value : t.source->desc()->tag_template(t.tag));
        d->finish();
    } catch (...) {
        c_struct_desc::destroy(d);
        throw;
    }
    return d;
}

// The named descriptor: an existing one must have the same tags in order; a new one is made.
c_struct_desc* named_descriptor(const char* name, const std::vector<s_new_tag>& tags) {
    int64_t index = 0;
    c_struct_desc** slot = nullptr;
    c_struct_desc* d = struct_registry().struct_slot(name, index, slot);
    if (!slot) {
        if (d->n_tags != tags.size()) raise_error(E_INVTAGNUM);
        for (uint32_t k = 0; k < d->n_tags; ++k)
            if (d->tag_name(k) != tags[k].name) raise_error_text(E_INVTAG, tags[k].name, text_length(tags[k].name));
        return d;
    }
    try {
        for (const s_new_tag& t : tags)
            d->add_named_tag(t.name, t.value ? *t.value : t.source->desc()->tag_template(t.tag));
        d->publish(slot);
    } catch (...) {
        if (*slot != d) d->free();
        throw;
    }
    return d;
}

// A new instance of d filled from the tags.
void make_instance(c_struct_desc* d, bool anonymous, const std::vector<s_new_tag>& tags, c_data& out) {
    try {
        out.set_struct(d);
    } catch (...) {
        if (anonymous) c_struct_desc::destroy(d);
        throw;
    }
    for (uint32_t k = 0; k < tags.size(); ++k) fill_tag(out, k, tags[k]);
}

// The object's class structure when the running routine is one of its methods, else null.
c_data* method_instance(c_arg& arg, c_data& value) {
    if (value.type() != OBJREF || !value.is_scalar() || !global_heap) return nullptr;
    const s_heap_handle h = value.value.handle;
    if (!global_heap->is_valid_object(h)) return nullptr;
    c_data& instance = global_heap->cell(h.slot);
    if (instance.type() != STRUCT || !instance.desc()) return nullptr;
    c_machine& m = routine_args::machine_of(arg);
    const c_exec* unit = m.module_at_level(0, nullptr);
    if (!unit || !unit->name) return nullptr;
    const c_string<32>& class_name = instance.desc()->name_text();
    const uint32_t n = class_name.length();
    const char* running = unit->name;
    if (text_length(running) < n + 2 || std::memcmp(running, class_name.text(), n) != 0 || running[n] != ':' ||
        running[n + 1] != ':')
        return nullptr;
    return &instance;
}

// A structure, or the instance behind an object reference (E_NULLOBJ, E_INVOBJ at p).
c_data& structure_of(c_data& value, int32_t p) {
    if (value.type() != OBJREF) return value;
    const s_heap_handle h = value.value.handle;
    return heap_get_slot(*global_heap, h.slot, h.id, p);
}

// CREATE_STRUCT(s, 'TAG', number): the structure's instance copied whole, then one tag stored.
bool append_one_tag(c_arg& arg, c_data& out) {
    c_data& s = follow(arg.args[0]);
    c_data& tag_name = follow(arg.args[1]);
    c_data& value = follow(arg.args[2]);
    if (!s.is_scalar() || s.type() != STRUCT || !tag_name.is_scalar() || tag_name.type() != STRING ||
        !value.is_defined() || !type_has(value.type(), TYPE_NUMERIC))
        return false;
    const text& t = texts_of(tag_name)[0];
    const char* tag = valid_name(t.text(), t.length());
    c_struct_desc* sd = s.desc();
    c_struct_desc* d = c_struct_desc::create_anonymous();
    try {
        d->reserve_tags(sd->n_tags + 1);
        for (uint32_t k = 0; k < sd->n_tags; ++k) d->add_named_tag(sd->tag_name(k), sd->tag_template(k));
        d->add_named_tag(tag, value);
        d->finish_extending(sd);
        out.set_struct(d);
    } catch (...) {
        c_struct_desc::destroy(d);
        throw;
    }
    // The new layout starts with the old one, tag for tag.
    sd->copy_instance(s.address(), out.address());
    store_tag(out, sd->n_tags, value);
    return true;
}

}  // namespace

void sf_create_struct(c_arg& arg) {
    const c_routine_name_scope scope_name(arg, "SF_CREATE_STRUCT");
    const char* name = nullptr;
    if (c_data* n = keyword(arg, KW_NAME); n && n->is_defined()) {
        const text& t = *string_arg(*n, -(KW_NAME + 1));
        if (!t.empty()) name = valid_name(t.text(), t.length());
    }
    s_scoped_cell out;
    if (arg.n_args == 0) {
        if (!name) raise_error(E_ARGFEW);
        c_struct_desc* d = object_ops::define_structure(routine_args::machine_of(arg), name);
        out.cell.set_struct(d);
        arg.result->move(out.cell);
        return;
    }
    std::vector<s_new_tag> tags;
    c_data* remove = keyword(arg, KW_REMOVE);
    if (arg.n_args == 1 && remove && remove->is_defined() && !name) {
        c_data& s = follow(arg.args[0]);
        if (s.type() != STRUCT) raise_error_arg(E_INVTYPE, 1);
        if (!s.is_scalar()) raise_error_arg(E_SCALAR, 1);
        c_struct_desc* sd = s.desc();
        s_scoped_cell indices;
        const int32_t* at = longs_of(*remove, indices.cell);
        std::vector<bool> removed(sd->n_tags, false);
        for (int64_t i = 0; i < remove->n_elements(); ++i) {
            if (at[i] < 0 || uint32_t(at[i]) >= sd->n_tags) raise_error_arg(E_RANGE, -(KW_REMOVE + 1));
            removed[size_t(at[i])] = true;
        }
        for (uint32_t t = 0; t < sd->n_tags; ++t)
            if (!removed[t]) tags.push_back({sd->tag_name(t), nullptr, &s, t});
        if (tags.empty()) raise_error(E_INVTAGNUM);
        make_instance(anonymous_descriptor(tags), true, tags, out.cell);
        arg.result->move(out.cell);
        return;
    }
    if (!name && arg.n_args == 3 && append_one_tag(arg, out.cell)) {
        arg.result->move(out.cell);
        return;
    }
    for (int32_t i = 0; i < arg.n_args;) {
        c_data& v = follow(arg.args[i]);
        if (v.is_defined() && v.type() == STRING) {
            const int64_t n = v.n_elements();
            if (i + 1 + n > arg.n_args) raise_error(E_ARGFEW);
            const text* names = texts_of(v);
            for (int64_t k = 0; k < n; ++k) {
                c_data& value = follow(arg.args[i + 1 + k]);
                if (!value.is_defined()) raise_error_arg(E_UNDEF, int32_t(i + 2 + k));
                tags.push_back({valid_name(names[k].text(), names[k].length()), &value, nullptr, 0});
            }
            i += int32_t(1 + n);
        } else if (v.is_defined() && v.type() == STRUCT) {
            if (!v.is_scalar()) raise_error_arg(E_SCALAR, i + 1);
            for (uint32_t t = 0; t < v.desc()->n_tags; ++t) tags.push_back({v.desc()->tag_name(t), nullptr, &v, t});
            ++i;
        } else if (v.is_null()) {
            ++i;
        } else {
            raise_error_arg(E_INVTYPE, i + 1);
        }
    }
    if (tags.empty()) raise_error(E_INVTAGNUM);
    if (name) make_instance(named_descriptor(name, tags), false, tags, out.cell);
    else make_instance(anonymous_descriptor(tags), true, tags, out.cell);
    arg.result->move(out.cell);
}

void sf_n_tags(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_N_TAGS");
    const int32_t which = routine_args::exclusive_keyword_pair(arg, KW_DATA_LENGTH, KW_LENGTH);
    c_data& value = follow(arg.args[0]);
    c_data* s = value.is_defined() && value.type() == STRUCT ? &value : method_instance(arg, value);
    int64_t n = 0;
    if (s) {
        const c_struct_desc& d = *s->desc();
        // An object's hidden handle fields are no tags of it.
        const uint32_t tags = s == &value ? d.n_tags : visible_tag_count(d);
        n = which == 1 ? d.data_length : which == 2 ? d.instance_length : tags;
    }
    arg.result->set_long(int32_t(n));
}

void sf_tag_names(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_TAG_NAMES");
    c_data& value = follow(arg.args[0]);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    c_data* s = value.type() == STRUCT ? &value : method_instance(arg, value);
    if (!s) raise_error_arg(E_STRUCT, 1);
    c_struct_desc& d = *s->desc();
    s_scoped_cell out;
    if (flag(arg, KW_STRUCTURE_NAME)) {
        if (d.is_anonymous() || d.name.empty() || d.name.text()[0] == '#') out.cell.set_empty_string();
        else out.cell.set_string(d.name.text(), d.name.length());
    } else {
        // An object's hidden handle fields are no tags of it.
        const bool object = s != &value;
        const uint32_t n = object ? visible_tag_count(d) : d.n_tags;
        if (n == 0) {
            // An object of a built-in class, or of a subclass that adds no tags.
            arg.result->set_null();
            return;
        }
        out.cell.make_vector(STRING, n, false);
        text* t = texts_of(out.cell);
        for (uint32_t k = 0; k < n; ++k) t[k].assign_text(d.tag_name(uint32_t(numbered_tag(object, d, k))));
    }
    arg.result->move(out.cell);
}

void sp_struct_assign(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_STRUCT_ASSIGN");
    c_data& source = follow(arg.args[0]);
    c_data& target = follow(arg.args[1]);
    for (int32_t k = 0; k < 2; ++k) {
        c_data& v = k == 0 ? source : target;
        if (!v.is_defined() || (v.type() != STRUCT && v.type() != OBJREF)) raise_error_arg(E_STRUCT, k + 1);
    }
    if (&source == &target) return;
    const bool no_zero = flag(arg, KW_NOZERO);
    c_data& s = structure_of(source, 1);
    c_data& t = structure_of(target, 2);
    if (&s == &t) return;
    // An object's native storage is its own: the copy must not leave the source's in its field.
    // Only an object's instance keeps storage there; a plain structure of such a class holds
    // ordinary numbers in those tags, which are no storage to copy or keep.
    const bool source_object = source.type() == OBJREF;
    const s_native_keep keep = target.type() == OBJREF ? keep_native_storage(t) : s_native_keep{};
    s_hidden_tags_keep hidden = source_object ? keep_tags_named_hidden(s, t) : s_hidden_tags_keep{};
    try {
        struct_assign(s, t, no_zero);
    } catch (...) {
        restore_tags_named_hidden(hidden, t);
        restore_native_storage(keep, s, false);
        throw;
    }
    restore_tags_named_hidden(hidden, t);
    restore_native_storage(keep, s, source_object);
}

void sp_struct_hide(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_STRUCT_HIDE");
    for (int32_t i = 0; i < arg.n_args; ++i) {
        c_data& v = follow(arg.args[i]);
        if (!v.is_defined()) continue;
        if (v.type() == STRUCT) {
            v.desc()->flags |= struct_hidden;
        } else if (v.type() == OBJREF) {
            const auto* handles = static_cast<const s_heap_handle*>(v.address());
            for (int64_t k = 0; k < v.n_elements(); ++k) {
                c_data& instance = heap_get_slot(*global_heap, handles[k].slot, handles[k].id, i + 1);
                if (instance.desc()) instance.desc()->flags |= struct_hidden;
            }
        }
    }
}

}  // namespace tl
