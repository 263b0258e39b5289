/*
 * Builds the text HELP prints for variables, structures and classes and writes it to a file unit.
 * For variables, help_listing and help_arguments work out the cells and their names, then call
 * help_variable, which follows references and picks a file, structure, class, overload or plain
 * line. Plain lines go through write_name_field and write_type_and_value, while help_scalar_text
 * supplies scalar values for those lines and for structure tags. Names come from a frame's cells,
 * the unit's variable table or the cell's storage kind.
 */
#include "exec/variable_description.h"

#include "compiler/program_units.h"
#include "convert/default_formats.h"
#include "convert/elem_types.h"
#include "convert/number_to_text.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/machine_run.h"
#include "io/file_unit.h"
#include "io/free_format.h"
#include "io/unit_text_out.h"
#include "objects/heap.h"
#include "objects/native_assign.h"
#include "objects/overload_hooks.h"
#include "objects/visible_tags.h"
#include "session/session.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

namespace {

// Default for help_shared_memory_name, so the pointer can be called before the owner of the
// segments installs its own function.
const char* no_shared_memory_name(uint32_t) { return ""; }

// Owns a string object for one call.
template <uint32_t N>
struct s_owned_text {
    // Released by the destructor on each way out of the scope; copying is deleted because two
    // owners would release the same string twice.
    c_string<N> s{};
    s_owned_text() = default;
    s_owned_text(const s_owned_text&) = delete;
    s_owned_text& operator=(const s_owned_text&) = delete;
    ~s_owned_text() { s.release(); }
};

void put(file_unit& out, const char* text, size_t length) { unit_write_text(out, text, length, true); }
void put(file_unit& out, const char* text) { put(out, text, std::strlen(text)); }
void put(file_unit& out, const std::string& text) { put(out, text.data(), text.size()); }

// Formats in two passes: the first measures, the second writes. The first pass uses up args, hence
// the copy in again. A negative result from the measuring pass gives an empty string.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) std::vsnprintf(text.data(), size_t(n) + 1, format, again);
    va_end(again);
    return text;
}

// Walks a chain of references to its last cell. A reference whose target is null ends the walk and
// is itself the result, so callers still have to test what they get.
const c_data& followed(const c_data& cell) {
    const c_data* p = &cell;
    while (p->is_ref() && p->target) p = p->target;
    return *p;
}

// A code outside the table is shown under the name of UNDEFINED, which keeps the index in range.
const char* type_name(int32_t type) { return type_table[type >= 0 && type < type_table_size ? type : UNDEFINED].name; }

// The structure's name as HELP shows it in type fields.
std::string struct_label(c_struct_desc* desc) {
    // A null descriptor is accepted and labelled like an anonymous one.
    if (!desc || desc->is_anonymous()) return "<Anonymous>";
    const c_string<32>& name = desc->name_text();
    return std::string(name.text(), name.length());
}

// The type's default free format.
template <class F>
void with_numeric_tag(int32_t type, F&& f) {
    // Turns the run-time type code into a compile-time tag: the macro expands to one case per
    // numeric type, and f is instantiated for each. A type outside that list, such as STRUCT,
    // raises E_INTERN.
    switch (type) {
#define TL_HELP_TAG_CASE(tag) \
    case tag::code:           \
        f(tag{});             \
        return;
        TL_NUMERIC_TAGS(TL_HELP_TAG_CASE)
#undef TL_HELP_TAG_CASE
    default:
        raise_error_text(E_INTERN, "help value type");
    }
}

// Formats one numeric element with its type's default format item. The text is built in a
// c_string<32> and then copied, because out has a different inline size.
void free_format_text(int32_t type, const void* element, c_string<512>& out) {
    s_owned_text<32> text;
    with_numeric_tag(type, [&](auto tag) {
        using T = decltype(tag);
        format_element<T>(element, text.s, default_format_items[T::code]);
    });
    out.assign(text.s.text(), text.s.length());
}

// Null for anything but a scalar object reference, so arrays of objects fall through to the plain
// variable line in help_variable.
c_struct_desc* class_of(c_machine& m, const c_data& cell) {
    if (cell.type() != OBJREF || !cell.is_scalar()) return nullptr;
    return machine_hooks.object_class(m.heap, cell.value.handle);
}

// "<ObjHeapVarN(CLASS)>", "<ObjHeapVarN>" or "<NullObject>".
std::string object_text(c_machine& m, const void* element) {
    s_heap_handle h;
    // The element is a raw address inside a cell or structure instance, so the handle is copied
    // out rather than read through a cast pointer.
    std::memcpy(&h, element, sizeof h);
    if (h.id == 0) return "<NullObject>";
    std::string text = formatted("<ObjHeapVar%u", h.id);
    if (c_struct_desc* cls = machine_hooks.object_class(m.heap, h)) {
        const c_string<32>& name = cls->name_text();
        text += "(" + std::string(name.text(), name.length()) + ")";
    }
    return text + ">";
}

// Leaves the output at column 16, where the type field starts. A 15-character name still fits with
// one blank after it; a 16-character one would touch the type, so it gets its own line and the
// next starts with 16 blanks. Heap variables use the two-line form whatever their name length.
void write_name_field(c_machine& m, file_unit& out, const char* name, int64_t heap_index) {
    const size_t length = std::strlen(name);
    if (heap_index > 0) {
        // The index is compared at 64 bits before it is narrowed for slot(). With no heap, or an
        // index past the table, the count shown is 0.
        const int32_t count = m.heap && uint64_t(heap_index) < m.heap->slot_count()
                                  ? m.heap->slot(uint32_t(heap_index)).count
                                  : 0;
        put(out, formatted("%s   refcount=%d", name, count));
        unit_newline(out);
        unit_write_blanks(out, 16);
    } else if (length > 15) {
        put(out, name, length);
        unit_newline(out);
        unit_write_blanks(out, 16);
    } else {
        put(out, formatted("%-16s", name));
    }
}

// Steps 6 and 8 of a variable line: type field, value text, line end.
void write_type_and_value(c_machine& m, file_unit& out, const c_data& cell, uint32_t flags, bool shared_field) {
    const int32_t type = cell.type();
    const bool defined = cell.is_defined();
    // A scalar object reference gets no type field here because help_scalar_text puts "OBJREF    =
    // " into the value text itself; writing it here too would print it twice.
    if (defined && type == STRUCT)
        put(out, "STRUCT    = -> " + struct_label(cell.desc()) + " ");
    else if (!(defined && type == OBJREF && cell.is_scalar()))
        put(out, formatted("%-10s= ", type_name(defined ? type : UNDEFINED)));
    if (shared_field && (cell.flags & c_data::SHMEM)) put(out, formatted("SharedMemory<%s> ", help_shared_memory_name(cell.aux)));
    if (cell.is_scalar()) {
        s_owned_text<512> text;
        help_scalar_text(m, type, cell.subkind(), cell.address(), flags, text.s);
        put(out, text.s.text(), text.s.length());
        // help_scalar_text leaves the text empty for STRUCT, so the dimension is written here,
        // giving for example "STRUCT    = -> FOO Array[1]".
        if (type == STRUCT) put(out, "Array[1]");
    } else if (cell.is_array() && cell.dims) {
        s_owned_text<128> text;
        text.s = dims_text(*cell.dims);
        put(out, text.s.text(), text.s.length());
    } else {
        put(out, cell.is_null() ? "!NULL" : "<Undefined>");
    }
    unit_newline(out);
}

// Handles cells that are neither defined nor undefined, as help_variable sorts them. The unit
// number is in aux; when that unit is missing or not open its number is shown without sign, so -3
// reads "Closed file unit 3".
void write_file_variable(c_machine& m, file_unit& out, const char* name, const c_data& cell, int64_t heap_index) {
    write_name_field(m, out, name, heap_index);
    put(out, formatted("%-10s= File<", type_name(cell.type())));
    const int32_t lun = int32_t(cell.aux);
    file_unit* unit = machine_hooks.unit_by_lun(m.session, lun);
    if (unit && unit->open)
        put(out, unit->name.text(), unit->name.length());
    else
        put(out, formatted("Closed file unit %d", lun < 0 ? -lun : lun));
    put(out, "> ");
    if (cell.dims) {
        s_owned_text<128> text;
        text.s = dims_text(*cell.dims);
        put(out, text.s.text(), text.s.length());
    }
    unit_newline(out);
}

// The lines an object's HELP overload returns (LIST's and HASH's answered natively); false when
// the class has none or the answer is no string.
bool overload_help_lines(c_machine& m, file_unit& out, c_data& object, const char* name) {
    const int32_t method = m.find_overload_method(object, OVERLOAD_HELP);
    // Zero means no overload was found; a match with the machine's own entry means the built-in
    // one. Both leave the object to the normal description.
    if (method == 0 || method == m.object_entries[OVERLOAD_HELP]) return false;
    // The overload asking HELP about its own object gets the plain description.
    if (m.session && m.unit && method < m.session->functions.size()) {
        s_unit_view running;
        machine_hooks.unit_view(m.unit, running);
        const c_prog* routine = m.session->functions.at(method);
        if (routine && running.name && routine->name == running.name) return false;
    }
    c_data name_cell;
    c_data result;
    struct s_release {
        // Both cells are released on each return below. The result must stay alive until the last
        // line is written, since answer and lines point into it.
        c_data& a;
        c_data& b;
        ~s_release() {
            a.release();
            b.release();
        }
    } release{name_cell, result};
    name_cell.set_string_cstr(name);
    // A nonzero status from the hook counts as no answer, and the caller goes on with the native
    // description.
    if (overload_hook_help(m, object, name_cell, result) != 0) return false;
    const c_data& answer = followed(result);
    if (!answer.is_defined() || answer.type() != STRING) return false;
    const auto* lines = static_cast<const c_string<32>*>(answer.address());
    for (int64_t i = 0; i < answer.n_elements(); ++i) unit_write_line(out, lines[i].text(), lines[i].length());
    return true;
}

// Sort order for help_structure_listing; both descriptors must be non-null.
bool name_before(c_struct_desc* a, c_struct_desc* b) {
    const c_string<32>& x = a->name_text();
    const c_string<32>& y = b->name_text();
    return x.compare(y) < 0;
}

// Lists the routines whose names start with the prefix, sorted. With the prefix "FOO::",
// "FOO::INIT" matches and "FOOBAR::INIT" does not. The header is written only when something
// matched.
void write_known_routines(file_unit& out, const c_slot_table& table, const std::string& prefix, const char* header) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < table.size(); ++i) {
        const c_prog* u = table.at(i);
        if (u && u->name && std::strncmp(u->name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(u->name);
    }
    if (names.empty()) return;
    std::sort(names.begin(), names.end());
    unit_write_line_cstr(out, header);
    for (const std::string& n : names) unit_write_line_cstr(out, ("      " + n).c_str());
}

// The variable cells of a module as the frame at a level sees them: its own cells, or the
// frame's segment when the module runs recursively.
c_data* level_variables(c_machine& m, c_exec* module, int32_t segment_index, uint32_t& count) {
    // The final false asks for the activation as it stands, without adding cells it lacks, so
    // callers must check slots against count.
    return activation_variables(m, module, segment_index, count, false);
}

// Null without a session, for a segment past the table or for one with no base, so callers test
// the result before using it.
c_data* common_cell(c_machine& m, uint64_t word) {
    const uint32_t segment = operand_segment(word);
    if (!m.session || segment >= m.session->segment_table.size) return nullptr;
    c_data* base = m.session->segment_table[segment];
    return base ? base + operand_slot_index(word) : nullptr;
}

// Segment must be at least SEG_COMMON_BASE, because the subtraction is unsigned and would wrap. A
// block without a name gives " ()".
std::string common_suffix(c_machine& m, uint32_t segment) {
    const char* block = run_hooks.common_name(m.session, segment - SEG_COMMON_BASE);
    return std::string(" (") + (block ? block : "") + ")";
}

// Looks one reference deep, unlike followed(), so a variable reaches a match either as the cell
// itself or as a direct reference to it.
bool holds(const c_data& variable, const c_data* cell) {
    return &variable == cell || (variable.is_ref() && variable.target == cell);
}

// The name of the unit's variable whose cell (plain or common) is the cell; empty when none.
std::string table_name(c_machine& m, const c_data* cell, c_exec* unit, int32_t level, bool with_common) {
    if (!unit) return "";
    int32_t segment_index = 0;
    c_exec* module = m.module_at_level(level, &segment_index);
    uint32_t count = 0;
    // A recursive frame's segment applies only if the unit is the module running at this level;
    // for another unit segment index 0 is used.
    c_data* vars = module == unit ? level_variables(m, unit, segment_index, count) : level_variables(m, unit, 0, count);
    for (uint64_t i = 0; i < unit->variable_names.size; ++i) {
        const char* name = unit->variable_names[i];
        const uint64_t word = unit->find_variable(name);
        const uint32_t segment = operand_segment(word);
        const c_data* held = nullptr;
        // Names whose slot lies past the activation's count have no cell in this frame and are
        // passed over.
        if (segment == SEG_VARIABLES && vars && operand_slot_index(word) < count)
            held = vars + operand_slot_index(word);
        else if (segment >= SEG_COMMON_BASE)
            held = common_cell(m, word);
        // The first match in name-table order wins, so of two variables referring to one cell the
        // earlier name is given.
        if (held && holds(*held, cell))
            return std::string(name) + (segment >= SEG_COMMON_BASE && with_common ? common_suffix(m, segment) : "");
    }
    return "";
}

}  // namespace

const char* (*help_shared_memory_name)(uint32_t index) = no_shared_memory_name;

// A width of 43 gives a limit of 1 and the fallback width of 80 gives 38, so the result is at
// least 1.
int32_t help_string_limit(c_machine& m) {
    const file_unit* unit = machine_hooks.unit_by_lun(m.session, -1);
    const int32_t width = unit && unit->width > 42 ? unit->width : 80;
    return width - 42;
}

// Replaces whatever out held. The caller must pass an element address that fits the type, since
// each case casts it without a check. HELP_FULL matters only for the floating and complex types.
void help_scalar_text(c_machine& m, int32_t type, uint32_t subkind, const void* element, uint32_t flags,
                      c_string<512>& out) {
    const bool full = (flags & HELP_FULL) != 0;
    out.clear();
    switch (type) {
    case BYTE:
        // Bit 2 of the subkind marks a boolean byte; any nonzero value, say 7, reads "true (1)".
        // Other bytes print as numbers.
        if ((subkind & 2) != 0) {  // boolean
            out.assign_cstr(*static_cast<const uint8_t*>(element) ? "true (1)" : "false (0)");
            return;
        }
        free_format_text(type, element, out);
        return;
    case FLOAT:
    case DOUBLE:
    case COMPLEX:
    case DCOMPLEX:
        if (!full) {
            free_format_text(type, element, out);
            return;
        }
        {
            std::string text;
            if (type == FLOAT) {
                // The # flag keeps the decimal point and trailing zeros, so 1.0 prints as
                // 1.0000000 right-aligned in 16 columns.
                text = formatted("%#16.8g", double(*static_cast<const float*>(element)));
            } else if (type == DOUBLE) {
                // Seventeen significant digits are enough to tell any two different doubles apart.
                text = formatted("%#25.17g", *static_cast<const double*>(element));
            } else if (type == COMPLEX) {
                const auto* c = static_cast<const s_complex*>(element);
                text = formatted("(%#16.8g,%#16.8g)", double(c->re), double(c->im));
            } else {
                const auto* c = static_cast<const s_dcomplex*>(element);
                text = formatted("(%#25.17g,%#25.17g)", c->re, c->im);
            }
            out.assign(text.data(), uint32_t(text.size()));
        }
        return;
    case STRING: {
        const auto* s = static_cast<const c_string<32>*>(element);
        // Clamping before the cast matters: a negative limit turned unsigned would become huge and
        // switch truncation off.
        const uint32_t limit = uint32_t(std::max(help_string_limit(m), 0));
        out.assign("'", 1);
        // With a limit of 38, a 38-character string is shown whole, while a 40-character one shows
        // its first 38 characters followed by a closing quote and three dots.
        if (s->length() > limit) {
            out.append(s->text(), limit);
            out.append("'...", 4);
        } else {
            out.append(s->text(), s->length());
            out.push_char('\'');
        }
        return;
    }
    case STRUCT:
        return;
    case POINTER: {
        s_owned_text<32> text;
        heap_name_text(POINTER, element, text.s);
        out.assign(text.s.text(), text.s.length());
        return;
    }
    case OBJREF: {
        // Carries its own type field, which is why describe_structure, having written the type
        // already, calls object_text directly instead of coming here.
        const std::string text = "OBJREF    = " + object_text(m, element);
        out.assign(text.data(), uint32_t(text.size()));
        return;
    }
    case UNDEFINED:
        raise_error(E_UNDEF);
    default:
        free_format_text(type, element, out);
        return;
    }
}

// The tests run from special to plain: file variable, structure, class, HELP overload, object
// data, then the ordinary line. An earlier match returns, so moving a test changes which
// description wins.
void help_variable(c_machine& m, file_unit& out, const char* name, c_data& cell_in, int64_t heap_index,
                   uint32_t flags) {
    // The cast drops the const that followed() adds; the class and overload calls below need a
    // mutable cell.
    c_data& cell = const_cast<c_data&>(followed(cell_in));
    if (!cell.is_undef() && !cell.is_defined()) {
        write_file_variable(m, out, name, cell, heap_index);
        return;
    }
    const int32_t type = cell.type();
    if (type == STRUCT && cell.is_defined()) {
        // A lone argument holding a single structure is opened up tag by tag even when brief
        // output was asked for.
        if ((flags & HELP_SINGLE) && cell.n_elements() == 1) flags = (flags & ~uint32_t(HELP_BRIEF)) | HELP_STRUCTURES;
        if (flags & HELP_STRUCTURES) {
            describe_structure(m, out, *cell.desc(), cell.address(), flags, 0, HELP_MODE_STRUCTURE);
            // The brief form of describe_structure writes no line end, so it is added here.
            if (flags & HELP_BRIEF) unit_newline(out);
            return;
        }
    }
    // Clearing HELP_BRIEF makes describe_structure list the object's tags instead of writing just
    // the class name.
    if (type == OBJREF && cell.is_scalar() && (flags & HELP_STRUCTURES)) flags &= ~uint32_t(HELP_BRIEF);
    if (c_struct_desc* cls = class_of(m, cell)) {
        // Asking for the class comes before the overload, so an object's own HELP method is not
        // consulted for it.
        if (flags & HELP_OBJECTS) {
            describe_class(m, out, *cls, flags);
            return;
        }
        if (overload_help_lines(m, out, cell, name)) return;
        if (flags & HELP_STRUCTURES) {
            c_data& data = m.heap->cell(cell.value.handle.slot);
            // When the object's heap cell is undefined there is no instance to read, and the tags
            // are listed without scalar values.
            describe_structure(m, out, *cls, data.is_defined() ? data.address() : nullptr, flags, 0, HELP_MODE_OBJECT);
            return;
        }
    }
    write_name_field(m, out, name, heap_index);
    write_type_and_value(m, out, cell, flags, true);
}

// Writes just the plain line: unlike help_variable it opens no structures, asks no overload and
// prints no shared-memory field.
void help_heap_variable(c_machine& m, file_unit& out, const char* name, c_data& cell_in, int64_t heap_index,
                        uint32_t flags) {
    const c_data& cell = followed(cell_in);
    write_name_field(m, out, name, heap_index);
    write_type_and_value(m, out, cell, flags, false);
}

// The brief form writes one padded name without a line end, so that a caller can set several side
// by side and must end the line itself. The full form writes a header and then at least one line
// per listed tag.
void describe_structure(c_machine& m, file_unit& out, c_struct_desc& desc, const void* instance, uint32_t flags,
                        int32_t width, char mode) {
    const c_string<32>& name = desc.name_text();
    if (flags & HELP_BRIEF) {
        // The length test has to come first, as an empty name has no first character to look at.
        if (name.length() > 0 && name.text()[0] == '#') return;
        if (!(flags & HELP_FULL) && (desc.flags & STRUCT_ENGINE)) return;
        put(out, "  ");
        put(out, name.text(), name.length());
        // Names as long as width or longer get no padding; callers describing a single structure
        // pass 0.
        if (int32_t(name.length()) < width) unit_write_blanks(out, width - int32_t(name.length()));
        return;
    }
    // An object's hidden handle fields are no tags of it: neither counted nor listed.
    const bool object = mode == HELP_MODE_OBJECT;
    const std::string header =
        std::string(object ? "** Object " : "** Structure ") +
        formatted("%.*s, %u tags, length=%lld, data length=%lld, refs=%lld:", int(name.length()), name.text(),
                  object ? visible_tag_count(desc) : desc.n_tags, static_cast<long long>(desc.instance_length),
                  static_cast<long long>(desc.data_length), static_cast<long long>(desc.ref_count));
    unit_write_line(out, header.data(), header.size());
    const auto* base = static_cast<const uint8_t*>(instance);
    for (uint32_t k = 0; k < desc.n_tags; ++k) {
        // Has to skip the same tags that visible_tag_count leaves out, or the header's count would
        // not match the lines below it.
        if (object && is_hidden_handle_tag(desc, int32_t(k))) continue;
        const char* tag = desc.tag_name(k);
        const size_t tag_length = std::strlen(tag);
        // The three leading blanks plus a 16-wide name field make 19 columns, which is the indent
        // used after a long name to line up the type.
        if (tag_length > 15) {
            put(out, "   ");
            put(out, tag, tag_length);
            unit_newline(out);
            unit_write_blanks(out, 19);
        } else {
            put(out, formatted("   %-16s", tag));
        }
        const s_tag_view view = desc.tag_view(k);
        put(out, formatted("%-10s", type_name(view.type)));
        const c_data& tmpl = desc.tag_template(k);
        // Dimensions come from the tag's template, so arrays are described even without an
        // instance; scalar values need base and are left empty when it is null.
        if (view.is_array) {
            if (view.type == STRUCT) put(out, "-> " + struct_label(view.desc) + " ");
            s_owned_text<128> text;
            text.s = dims_text(*tmpl.dims);
            put(out, text.s.text(), text.s.length());
        } else if (base) {
            const void* element = base + view.offset;
            if (view.type == STRUCT) {
                put(out, "-> " + struct_label(view.desc) + " Array[1]");
            } else if (view.type == OBJREF) {
                put(out, object_text(m, element));
            } else {
                s_owned_text<512> text;
                help_scalar_text(m, view.type, view.sub_kind, element, flags, text.s);
                put(out, text.s.text(), text.s.length());
            }
        }
        unit_newline(out);
    }
}

// Writes the name, the superclasses and, with HELP_FULL and a session, the routines. HELP_BRIEF
// has no effect here.
void describe_class(c_machine& m, file_unit& out, c_struct_desc& cls, uint32_t flags) {
    c_struct_registry& registry = struct_registry();
    int32_t direct = 0;
    // The superclass table also holds indirect ancestors, so the direct ones are counted apart for
    // the header and marked "<Direct>" in the list.
    for (uint32_t i = 0; i < cls.superclasses.size; ++i) direct += cls.superclasses[i].direct ? 1 : 0;
    const c_string<32>& name = cls.name_text();
    const std::string class_name(name.text(), name.length());
    unit_write_line_cstr(out, ("** Object class " + class_name + formatted(", %d direct superclass(es)", direct)).c_str());
    if (cls.superclasses.size > 0) {
        unit_write_line_cstr(out, "   Superclasses:");
        for (uint32_t i = 0; i < cls.superclasses.size; ++i) {
            const s_superclass_entry& e = cls.superclasses[i];
            c_struct_desc* parent = registry.at(e.index);
            std::string line = "      ";
            if (parent) {
                const c_string<32>& p = parent->name_text();
                line.append(p.text(), p.length());
            }
            if (e.direct) line += "  <Direct>";
            unit_write_line_cstr(out, line.c_str());
        }
    }
    if ((flags & HELP_FULL) && m.session) {
        // Methods are found by name alone, as routines called CLASS::something in the session's
        // tables.
        const std::string prefix = class_name + "::";
        write_known_routines(out, m.session->procedures, prefix, "   Known procedures:");
        write_known_routines(out, m.session->functions, prefix, "   Known functions:");
    }
}

// The pattern has to cover the whole name: "FOO*" matches "FOO_BAR" but "FOO" does not. Matching
// is case-sensitive, so callers supply patterns in the case the names are stored in.
bool help_name_matches(const char* pattern, const char* name) {
    return !pattern || !*pattern || fnmatch(pattern, name, 0) == 0;
}

// Collects first and prints afterwards, because both the sorting and the common column width need
// the full set of matches.
void help_structure_listing(c_machine& m, file_unit& out, uint32_t flags, const char* names) {
    c_struct_registry& registry = struct_registry();
    std::vector<c_struct_desc*> found;
    for (uint64_t i = 0; i < registry.table.size; ++i) {
        c_struct_desc* d = registry.table.at(i);
        if (!d) continue;
        const c_string<32>& name = d->name_text();
        if (name.length() == 0 || name.text()[0] == '#') continue;
        // Repeats the test describe_structure makes for brief output, so that names it would drop
        // do not widen the columns; the full form relies on this one alone.
        if (!(flags & HELP_FULL) && (d->flags & STRUCT_ENGINE)) continue;
        if (!help_name_matches(names, name.text())) continue;
        found.push_back(d);
    }
    std::sort(found.begin(), found.end(), name_before);
    int32_t width = 0;
    // Two more than the longest name: lengths 3 and 8 give a width of 10, hence at least two
    // blanks between columns.
    for (c_struct_desc* d : found) width = std::max(width, int32_t(d->name_text().length()) + 2);
    for (c_struct_desc* d : found) describe_structure(m, out, *d, nullptr, flags, width, HELP_MODE_STRUCTURE);
    // Ends the row of brief names; with no match nothing was written and no empty line appears.
    if ((flags & HELP_BRIEF) && !found.empty()) unit_newline(out);
}

void help_class_listing(c_machine& m, file_unit& out, uint32_t flags, const char* names) {
    c_struct_registry& registry = struct_registry();
    for (uint64_t i = 0; i < registry.table.size; ++i) {
        c_struct_desc* d = registry.table.at(i);
        // Registry slots can be null, and descriptors without STRUCT_USED are passed over.
        if (!d || !(d->flags & STRUCT_USED)) continue;
        if (!help_name_matches(names, d->name_text().text())) continue;
        describe_class(m, out, *d, flags);
    }
}

}  // namespace tl

namespace tl {

// The module running at the level takes precedence; unit serves only when no module is found
// there.
std::string local_variable_name(c_machine& m, const c_data* cell, c_exec* unit, int32_t level) {
    int32_t segment_index = 0;
    c_exec* module = m.module_at_level(level, &segment_index);
    if (!module) module = unit;
    if (!module || !cell) return "";
    uint32_t count = 0;
    c_data* vars = level_variables(m, module, segment_index, count);
    for (uint32_t i = 0; vars && i < count; ++i) {
        // The lowest matching slot decides the name, and the search ends there even if that slot
        // has none.
        if (!holds(vars[i], cell)) continue;
        // An operand word holds the segment in its upper 32 bits and the slot in its lower ones,
        // so the word for slot 5 is SEG_VARIABLES shifted up by 32, plus 5.
        const char* name = run_hooks.variable_name(module, (uint64_t(SEG_VARIABLES) << 32) | i);
        return name ? name : "";
    }
    return "";
}

// Follows one reference, then searches the frame at level 0. Without a global machine or a match,
// name is still set, to an empty string.
void printed_value_name(c_data& value, c_data& name) {
    const c_data* cell = value.is_ref() && value.target ? value.target : &value;
    const std::string text = global_machine ? local_variable_name(*global_machine, cell, nullptr, 0) : std::string();
    name.set_string(text.data(), uint32_t(text.size()));
}

// Overwrites the hook already in place; calling it again changes nothing further.
void install_printed_value_names() { print_hooks.variable_name = printed_value_name; }

// An empty result is possible for local cells, system variables and unlisted storage kinds;
// help_arguments takes that as a sign to try the name table.
std::string cell_name(c_machine& m, const c_data* cell, bool by_table, c_exec* unit, int32_t level, bool with_common) {
    if (!cell) return "<Unknown>";
    if (by_table) {
        const std::string name = table_name(m, cell, unit, level, with_common);
        return name.empty() ? "<No name>" : name;
    }
    switch (cell->storage_kind()) {
    case STORAGE_UNKNOWN: return "<Unknown>";
    case STORAGE_CONST: return "<hwr>";
    case STORAGE_REG: return "<reg>";
    case STORAGE_ALU: return "<alu>";
    case STORAGE_TEMP:
        // A temporary that refers to another cell is named after that cell. The test against
        // itself prevents endless recursion on a self-reference.
        if (cell->is_ref() && cell->target && cell->target != cell)
            return cell_name(m, cell->target, false, unit, level, with_common);
        return "<Expression>";
    case STORAGE_LITERAL:
    case STORAGE_HIDDEN: return "<Expression>";
    case STORAGE_LOCAL: return local_variable_name(m, cell, unit, level);
    case STORAGE_PTR_HEAP: return "<ptr>";
    case STORAGE_OBJ_HEAP: return "<obj>";
    case STORAGE_SYSVAR: {
        const char* name = m.session ? m.session->sysvar_name(cell) : nullptr;
        return name ? name : "";
    }
    case STORAGE_EXTENSION: return "DLM variable";
    case STORAGE_COMMON: {
        const std::string name = table_name(m, cell, unit, level, with_common);
        // A common cell is expected to belong to a variable of the unit, so finding none is an
        // internal error; a null unit ends here too.
        if (name.empty()) raise_error_text(E_INTERN, "common variable without block");
        return name;
    }
    default: return "";
    }
}

// Names each cell in stages: operand word, storage kind, name table, heap name. Null cells are
// skipped, and a null operands array makes each argument count as an expression.
void help_arguments(c_machine& m, file_unit& out, uint32_t flags, const char* names, c_exec* module, int32_t level,
                    int32_t count, const uint64_t* operands, c_data* const* cells) {
    // Counts arguments as passed, before null cells or the name pattern drop any.
    if (count == 1) flags |= HELP_SINGLE;
    for (int32_t i = 0; i < count; ++i) {
        c_data* cell = cells[i];
        if (!cell) continue;
        const uint64_t operand = operands ? operands[i] : 0;
        const uint32_t segment = operand_segment(operand);
        const bool expression = segment == 0 || (segment >= 4 && segment <= 6);
        c_data* own = nullptr;
        // Finds the cell the operand word stands for, so that it can be compared with the one
        // actually passed.
        if (!expression && m.segment_table && segment < SEG_COMMON_BASE && m.segment_table[segment])
            own = segment_value(m.segment_table, operand);
        if (!expression && segment >= SEG_COMMON_BASE) own = common_cell(m, operand);
        // The operand's name is trusted only if its cell is the one passed; otherwise the name is
        // worked out from the cell.
        std::string name = (expression || own != cell) ? cell_name(m, cell, false, module, level, true)
                                                       : std::string(m.operand_name(operand, true, module));
        if (name.empty()) name = cell_name(m, cell, true, module, level, true);
        if (name.empty() || name == "<No name>") name = "<Expression>";
        const c_data& target = followed(*cell);
        const uint32_t kind = target.storage_kind();
        // A placeholder such as "<ptr>" gives way to the heap variable's own name when the heap
        // has one. This must precede the pattern test, which works on the final name.
        if (name[0] == '<' && m.heap && (kind == STORAGE_PTR_HEAP || kind == STORAGE_OBJ_HEAP)) {
            const s_heap_name heap_name = m.heap->variable_name(&target);
            if (heap_name.length) name.assign(heap_name.text, heap_name.length);
        }
        if (!help_name_matches(names, name.c_str())) continue;
        help_variable(m, out, name.c_str(), *cell, 0, flags);
    }
}

// Structures win over objects when both flags are set. A null module ends the listing after the
// traceback.
void help_listing(c_machine& m, file_unit& out, uint32_t flags, const char* names, c_exec* module, int32_t level) {
    if (flags & HELP_STRUCTURES) {
        help_structure_listing(m, out, flags, names);
        return;
    }
    if (flags & HELP_OBJECTS) {
        help_class_listing(m, out, flags, names);
        return;
    }
    if (!names || !*names) m.print_traceback(&out, "At ", 0);
    if (!module) return;
    int32_t segment_index = 0;
    c_exec* at_level = m.module_at_level(level, &segment_index);
    uint32_t count = 0;
    // The recursive segment is used only if module is the one running at this level; otherwise
    // index 0 is asked for.
    c_data* vars = level_variables(m, module, at_level == module ? segment_index : 0, count);
    // Sorts a copy of the name pointers, leaving the module's own table in its order.
    std::vector<const char*> sorted(module->variable_names.data, module->variable_names.data + module->variable_names.size);
    std::sort(sorted.begin(), sorted.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    for (const char* name : sorted) {
        // The pattern is tested against the bare name, before a common block's suffix is added to
        // the text shown.
        if (!help_name_matches(names, name)) continue;
        const uint64_t word = module->find_variable(name);
        const uint32_t segment = operand_segment(word);
        c_data* cell = nullptr;
        std::string shown = name;
        if (segment == SEG_VARIABLES && vars && operand_slot_index(word) < count) {
            cell = vars + operand_slot_index(word);
        } else if (segment >= SEG_COMMON_BASE) {
            cell = common_cell(m, word);
            shown += common_suffix(m, segment);
        }
        // A name with no cell in this frame, for example a slot past count, is left out of the
        // listing.
        if (cell) help_variable(m, out, shown.c_str(), *cell, 0, flags);
    }
}

// The returned pointer refers to the live cell, not a copy. Common variables are looked up in the
// session, so complete has no bearing on them.
c_data* variable_cell_at_level(c_machine& m, int32_t level, const char* interned_name, bool complete) {
    int32_t segment_index = 0;
    c_exec* module = m.module_at_level(level, &segment_index);
    if (!module) return nullptr;
    const uint64_t word = module->find_variable(interned_name);
    // A zero word means the module has no variable of that name.
    if (word == 0) return nullptr;
    const uint32_t segment = operand_segment(word);
    if (segment >= SEG_COMMON_BASE) return common_cell(m, word);
    if (segment != SEG_VARIABLES) return nullptr;
    uint32_t count = 0;
    c_data* vars = activation_variables(m, module, segment_index, count, false);
    // The activation is extended only if asked to and if this slot is missing. Both vars and count
    // are taken anew from the second call, and the slot is checked once more before use.
    if (complete && operand_slot_index(word) >= count) vars = activation_variables(m, module, segment_index, count, true);
    return vars && operand_slot_index(word) < count ? vars + operand_slot_index(word) : nullptr;
}

}  // namespace tl
