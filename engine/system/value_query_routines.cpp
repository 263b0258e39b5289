#include "system/value_query_routines.h"

#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "core/value_text.h"
#include "exec/arg_frame.h"
#include "exec/call_frames.h"
#include "exec/executor_services.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/runtime_helpers.h"
#include "io/io_routine_support.h"
#include "objects/class_def.h"
#include "objects/container_list.h"
#include "objects/heap.h"
#include "objects/heap_services.h"
#include "ops/bin_op_driver.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"
#include "ops/una_op_driver.h"
#include "system/system_args.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace tl {

// Sorted slot order.
const char* const kw_size[] = {"dimensions", "file_lun", "file_offset", "l64", "n_dimensions",
                               "n_elements", "sname", "structure", "tname", "type", nullptr};
const char* const kw_isa[] = {"array", "boolean", "complex", "file", "float",
                              "integer", "null", "number", "scalar", "string", nullptr};

namespace {

enum e_size_keyword {
    SIZE_DIMENSIONS, SIZE_FILE_LUN, SIZE_FILE_OFFSET, SIZE_L64, SIZE_N_DIMENSIONS,
    SIZE_N_ELEMENTS, SIZE_SNAME, SIZE_STRUCTURE, SIZE_TNAME, SIZE_TYPE,
};

enum e_isa_keyword {
    ISA_ARRAY, ISA_BOOLEAN, ISA_COMPLEX, ISA_FILE, ISA_FLOAT,
    ISA_INTEGER, ISA_NULL, ISA_NUMBER, ISA_SCALAR, ISA_STRING, ISA_KEYWORDS,
};

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

c_machine* machine_of(c_arg& arg) { return arg.machine ? arg.machine : global_machine; }

constexpr int64_t long_max = 2147483647;

std::string desc_name(c_struct_desc& desc) {
    const c_string<32>& name = desc.name_text();
    return std::string(name.text(), name.length());
}

bool is_anonymous_name(const std::string& name) { return name.empty() || name[0] == '#'; }

// The element count of a size answer, or its elements as extents.
// "result of CLASS::_OVERLOADSIZE" for the object of a handle whose size method answered.
std::string size_result_name(s_heap_handle object) {
    c_struct_desc* d = object_class_of ? object_class_of(object) : nullptr;
    return "result of " + (d ? desc_name(*d) : std::string()) + "::_OVERLOADSIZE";
}

// The extents a size method answered for an object, taken by its handle before the method ran (it
// may move its caller's cells); a wrong answer is named as the method's result.
std::vector<int64_t> answer_extents(c_data& answer, s_heap_handle object) {
    try {
        check_num_or_string_cell(answer);
    } catch (c_error& e) {
        name_text_if_unnamed(e, size_result_name(object).c_str());
        throw;
    }
    std::vector<int64_t> extents(size_t(answer.n_elements()));
    c_byte_buffer scratch;
    const auto* values = static_cast<const int64_t*>(data_as_type(answer, LONG64, scratch, 0));
    for (size_t i = 0; i < extents.size(); ++i) extents[i] = values[i];
    scratch.release();
    return extents;
}

// What SIZE needs to know of a value.
struct s_size_facts {
    int32_t type = UNDEFINED;
    bool is_struct = false;
    bool scalar_struct = false;
    int32_t lun = 0;
    int64_t offset = 0;
    std::vector<int64_t> extents;
    int64_t count = 0;
    std::string struct_name;  // "" when anonymous or not a structure
};

s_size_facts size_facts(c_arg& arg, c_data& value, bool with_dims) {
    s_size_facts f;
    // Read before a class's size method runs: it may move its caller's cells, this one among them.
    const bool defined = value.is_defined();
    const bool assoc = value.is_assoc();
    f.type = value.type();
    f.is_struct = f.type == STRUCT && value.is_defined();
    if (f.is_struct && value.desc()) {
        const std::string name = desc_name(*value.desc());
        if (!is_anonymous_name(name)) f.struct_name = name;
    }
    if (value.is_assoc()) {
        f.lun = std::abs(int32_t(value.aux));
        f.offset = value.value.i8;
    }
    if (!with_dims) return f;
    const c_dims* dims = (value.is_array() || value.is_assoc()) ? value.dims : nullptr;
    if (dims) {
        f.extents.assign(dims->extents(), dims->extents() + dims->n_dims);
    } else if (value.is_scalar() && f.type == STRUCT) {
        f.scalar_struct = true;
        f.extents.push_back(1);
    } else if (value.is_scalar() && f.type == OBJREF) {
        c_machine* m = machine_of(arg);
        s_scoped_cell answer;
        const s_heap_handle object = value.value.handle;
        if (m && object_size_answer(*m, value, answer.cell)) f.extents = answer_extents(answer.cell, object);
    }
    if (!defined && !assoc) {
        f.count = 0;
        return f;
    }
    f.count = 1;
    for (const int64_t e : f.extents) f.count *= e;
    if (f.count == 0) f.extents.clear();
    return f;
}

void set_integer(c_data& out, bool wide, int64_t v) {
    if (wide) out.set_long64(v);
    else out.set_long(int32_t(v));
}

// A vector of the result type holding the values.
void set_integer_vector(c_data& out, bool wide, const std::vector<int64_t>& values) {
    out.make_vector(wide ? LONG64 : LONG, int64_t(values.size()), false);
    for (size_t i = 0; i < values.size(); ++i) {
        if (wide) static_cast<int64_t*>(out.address())[i] = values[i];
        else static_cast<int32_t*>(out.address())[i] = int32_t(values[i]);
    }
}

void size_structure(const s_size_facts& f, bool wide, c_data& out) {
    const char* name = wide ? "VUV_SIZE64" : "VUV_SIZE";
    c_struct_desc* desc = struct_desc_by_name(name, uint32_t(std::strlen(name)));
    out.set_struct(desc);
    s_scoped_cell v;
    v.cell.set_string_cstr(type_table[f.type].name);
    store_tag(out, 0, v.cell);
    v.cell.set_string(f.struct_name.data(), uint32_t(f.struct_name.size()));
    store_tag(out, 1, v.cell);
    v.cell.set_long(type_table[f.type].lang_code);
    store_tag(out, 2, v.cell);
    v.cell.set_long(f.lun);
    store_tag(out, 3, v.cell);
    set_integer(v.cell, wide, wide ? f.offset : int64_t(uint32_t(f.offset)));
    store_tag(out, 4, v.cell);
    set_integer(v.cell, wide, f.count);
    store_tag(out, 5, v.cell);
    v.cell.set_long(int32_t(f.extents.size()));
    store_tag(out, 6, v.cell);
    std::vector<int64_t> eight(8, 0);
    for (size_t i = 0; i < f.extents.size() && i < 8; ++i) eight[i] = f.extents[i];
    set_integer_vector(v.cell, wide, eight);
    store_tag(out, 7, v.cell);
}

// ---- ISA ----

struct s_isa_facts {
    int32_t type = UNDEFINED;
    bool defined = false;
    bool null = false;
    bool container = false;       // a valid LIST or HASH-family object
    bool container_empty = false;
    bool handle_valid = false;    // scalar POINTER or OBJREF only
};

s_isa_facts isa_facts(c_arg& arg, c_data& value) {
    s_isa_facts f;
    f.type = value.type();
    // A file-associated variable counts as defined, as the inline ISA sees it.
    f.defined = value.is_defined() || value.is_assoc();
    f.null = value.is_null();
    if (value.is_scalar() && type_has(f.type, TYPE_HANDLE)) {
        c_heap* heap = arg.heap ? arg.heap : global_heap;
        const s_heap_handle h = value.value.handle;
        f.handle_valid = heap ? (f.type == POINTER ? heap->holds_pointer(h) : heap->holds_object(h)) : false;
        if (f.type == OBJREF && f.handle_valid) {
            s_native_ref ref;
            ref.init(value);
            if (ref.kind == NATIVE_LIST) {
                f.container = true;
                f.container_empty = static_cast<c_list*>(ref.native)->count == 0;
            } else if (ref.kind == NATIVE_HASH) {
                f.container = true;
                s_scoped_cell answer;
                hash_size_answer(value, answer.cell);
                f.container_empty = answer_extents(answer.cell, h)[0] == 0;
            }
        }
    }
    return f;
}

bool isa_predicate(int32_t k, const s_isa_facts& f, const c_data& value) {
    const bool scalar = value.is_scalar() && !value.is_assoc();
    const bool full_container = f.container && !f.container_empty;
    switch (k) {
    case ISA_ARRAY: return (value.is_array() && !value.is_assoc()) || (value.is_scalar() && f.type == STRUCT) || full_container;
    case ISA_SCALAR: return scalar && !full_container;
    case ISA_BOOLEAN: return f.defined && value.is_boolean();
    case ISA_COMPLEX: return type_has(f.type, TYPE_COMPLEX);
    case ISA_FILE: return value.is_assoc();
    case ISA_FLOAT: return type_has(f.type, TYPE_FLOATING);
    case ISA_INTEGER: return type_has(f.type, TYPE_INTEGER);
    case ISA_NULL: return f.null;
    case ISA_NUMBER: return type_has(f.type, TYPE_NUMERIC);
    case ISA_STRING: return f.type == STRING;
    default: return false;
    }
}

[[noreturn]] void raise_isa_clash(int32_t first, int32_t second) {
    raise_keyword_clash(kw_isa[first], kw_isa[second]);
}

// The first of the keywords given, from `among`.
int32_t first_given(const bool (&given)[ISA_KEYWORDS], std::initializer_list<int32_t> among) {
    for (int32_t k : among)
        if (given[k]) return k;
    return -1;
}

// The answer of the keywords (or of none), E_KEYCOMB for the refused combinations.
bool isa_keywords(const bool (&given)[ISA_KEYWORDS], const s_isa_facts& f, const c_data& value) {
    bool any = false;
    for (bool g : given) any = any || g;
    if (!any) return f.defined && !(value.is_scalar() && type_has(f.type, TYPE_HANDLE) && !f.handle_valid);
    if (given[ISA_NUMBER] && given[ISA_STRING]) raise_isa_clash(ISA_NUMBER, ISA_STRING);
    if (given[ISA_NULL]) {
        const int32_t other = first_given(given, {ISA_BOOLEAN, ISA_NUMBER, ISA_SCALAR, ISA_STRING});
        if (other >= 0) raise_isa_clash(ISA_NULL, other);
    }
    if (given[ISA_NULL]) return f.null;
    if (given[ISA_NUMBER] && !type_has(f.type, TYPE_NUMERIC)) return false;
    if (given[ISA_ARRAY] && given[ISA_SCALAR]) raise_isa_clash(ISA_ARRAY, ISA_SCALAR);
    if (f.type == UNDEFINED && !f.null) return false;
    for (int32_t k : {ISA_FILE, ISA_ARRAY, ISA_SCALAR})
        if (given[k] && !isa_predicate(k, f, value)) return false;
    int32_t kind = -1;
    for (int32_t k : {ISA_BOOLEAN, ISA_COMPLEX, ISA_FLOAT, ISA_INTEGER, ISA_STRING}) {
        if (!given[k]) continue;
        if (kind >= 0) raise_isa_clash(kind, k);
        kind = k;
    }
    for (int32_t k = 0; k < ISA_KEYWORDS; ++k)
        if (given[k] && !isa_predicate(k, f, value)) return false;
    return true;
}

int64_t structure_index(const std::string& upper) {
    const int64_t index = class_index_by_name(upper.c_str());
    return index >= 0 && struct_registry().at(index) ? index : -1;
}

// The answer of the type name for a value whose keyword answer stands.
bool isa_type_name(c_arg& arg, const std::string& name, const bool (&given)[ISA_KEYWORDS], const s_isa_facts& f,
                   c_data& value) {
    if (f.type == UNDEFINED) {
        bool others = false;
        for (int32_t k = 0; k < ISA_KEYWORDS; ++k) others = others || (k != ISA_NULL && given[k]);
        return !others && (name == "VUV_VARIABLE" || name == "UNDEFINED") && (f.null || !given[ISA_NULL]);
    }
    if (f.type == STRUCT) {
        const std::string own = value.desc() ? desc_name(*value.desc()) : std::string();
        return name == "STRUCT" || (is_anonymous_name(own) && name == "ANONYMOUS") || name == own;
    }
    if (f.type == OBJREF) {
        if (name == "OBJREF") return true;
        c_heap* heap = arg.heap ? arg.heap : global_heap;
        s_heap_handle h;
        std::memcpy(&h, value.address(), sizeof h);
        c_struct_desc* cls = heap ? heap->object_class(h) : nullptr;
        if (!cls) return false;
        const char* interned = global_symbols->intern(name.data(), uint32_t(name.size()), true);
        return struct_registry().struct_is_a(cls->id, interned);
    }
    const std::string own = type_table[f.type].name;
    const std::string vuv_own = "VUV_" + own;
    if (name == own || name == vuv_own) return true;
    const int64_t named = structure_index(name);
    const int64_t type_class = structure_index(vuv_own);
    if (named < 0 || type_class < 0) return false;
    int64_t offset = 0;
    return struct_registry().inherits_struct(type_class, named, offset);
}

// BOOLEAN's view of a value: a boolean BYTE of its shape, 1 where an element is not zero.
void boolean_of(c_data& value, int32_t position, c_data& out) {
    if (!value.is_defined()) raise_error_arg(E_UNDEF, position);
    const int32_t type = value.type();
    if (value.is_array() && value.dims) out.make_array(BYTE, *value.dims, false);
    else out.set_byte(0);
    const auto* at = static_cast<const uint8_t*>(value.address());
    auto* bytes = static_cast<uint8_t*>(out.address());
    const int64_t size = type_size(type);
    for (int64_t i = 0; i < value.n_elements(); ++i) bytes[i] = element_is_true(type, at + i * size) ? 1 : 0;
    out.flags |= c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT;
}

void logical_pair(c_arg& arg, bool both) {
    c_data& left = follow(arg.args[0]);
    c_data& right = follow(arg.args[1]);
    if (left.is_scalar() && right.is_scalar()) {
        const bool a = !left.is_zero();
        const bool b = !right.is_zero();
        arg.result->set_byte((both ? a && b : a || b) ? 1 : 0);
        return;
    }
    s_scoped_cell a, b, out;
    boolean_of(left, 1, a.cell);
    boolean_of(right, 2, b.cell);
    bin_op(op_context(machine_of(arg)), both ? OPID_BIT_AND : OPID_BIT_OR, a.cell, b.cell, out.cell, 1);
    arg.result->move(out.cell);
}

std::string upper_text(const c_string<32>& s) {
    std::string t(s.text(), s.length());
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return t;
}

}  // namespace

// ---- the size answer of objects ----

bool object_size_answer(c_machine& m, c_data& object, c_data& result) {
    const int32_t method = m.find_overload_method(object, OVERLOAD_SIZE);
    const bool built_in = method == 0 || method == m.object_entries[OVERLOAD_SIZE] ||
                          method == m.list_entries[OVERLOAD_SIZE] || method == m.hash_entries[OVERLOAD_SIZE];
    if (built_in) {
        // LIST and the HASH family answer with their element count.
        s_native_ref ref;
        ref.init(object);
        if (ref.kind == NATIVE_LIST) {
            const int64_t n = static_cast<c_list*>(ref.native)->count;
            result.make_vector(n > 2147483646 ? LONG64 : LONG, 1, false);
            if (n > 2147483646) *static_cast<int64_t*>(result.address()) = n;
            else *static_cast<int32_t*>(result.address()) = int32_t(n);
            return true;
        }
        if (ref.kind == NATIVE_HASH) {
            hash_size_answer(follow(&object), result);
            return true;
        }
        // No method, or only the root class's default (LONG 1): the reference counts as a scalar.
        if (method == 0 || method == m.object_entries[OVERLOAD_SIZE]) return false;
    }
    m.call_function_1(method, object, result);
    return true;
}

// ---- SIZE ----

void sf_size(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_SIZE");
    static constexpr int32_t items[] = {SIZE_DIMENSIONS, SIZE_FILE_LUN, SIZE_FILE_OFFSET, SIZE_N_DIMENSIONS,
                                        SIZE_N_ELEMENTS, SIZE_SNAME,    SIZE_TNAME,       SIZE_TYPE};
    c_data* slots[10] = {};
    for (int32_t k = 0; k < 10; ++k) slots[k] = keyword(arg, k);
    const int32_t chosen = routine_args::exclusive_keyword(arg, items);
    const bool structure = keyword_is_set(slots[SIZE_STRUCTURE]);
    if (chosen >= 0 && structure) routine_args::raise_keyword_clash(arg, items[chosen], SIZE_STRUCTURE);
    const int32_t item = chosen >= 0 ? items[chosen] : -1;
    c_data& value = follow(arg.args[0]);
    const bool with_dims = item < 0 || item == SIZE_DIMENSIONS || item == SIZE_N_DIMENSIONS || item == SIZE_N_ELEMENTS;
    const bool big_array = value.is_array() && value.dims && value.dims->count > long_max;
    const s_size_facts f = size_facts(arg, value, with_dims);
    const bool wide = keyword_is_set(slots[SIZE_L64]) || big_array;
    s_scoped_cell out;
    if (structure) {
        size_structure(f, wide, out.cell);
    } else {
        switch (item) {
        case SIZE_DIMENSIONS:
            if (f.extents.empty() && !f.scalar_struct) set_integer(out.cell, wide, 0);
            else set_integer_vector(out.cell, wide || f.count > long_max, f.extents);
            break;
        case SIZE_FILE_LUN: out.cell.set_long(f.lun); break;
        case SIZE_FILE_OFFSET:
            if (wide) out.cell.set_long64(f.offset);
            else out.cell.set_long(int32_t(uint32_t(f.offset)));
            break;
        case SIZE_N_DIMENSIONS: out.cell.set_long(int32_t(f.extents.size())); break;
        case SIZE_N_ELEMENTS: set_integer(out.cell, wide, f.count); break;
        case SIZE_SNAME: out.cell.set_string(f.struct_name.data(), uint32_t(f.struct_name.size())); break;
        case SIZE_TNAME: out.cell.set_string_cstr(type_table[f.type].name); break;
        case SIZE_TYPE: out.cell.set_long(type_table[f.type].lang_code); break;
        default: {
            std::vector<int64_t> v;
            v.push_back(int64_t(f.extents.size()));
            v.insert(v.end(), f.extents.begin(), f.extents.end());
            v.push_back(type_table[f.type].lang_code);
            v.push_back(f.count);
            set_integer_vector(out.cell, wide, v);
            break;
        }
        }
    }
    arg.result->move(out.cell);
}

// ---- ISA ----

void sf_isa(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_ISA");
    bool given[ISA_KEYWORDS] = {};
    for (int32_t k = 0; k < ISA_KEYWORDS; ++k) given[k] = flag(arg, k);
    std::string type_name;
    const bool named = arg.n_args >= 2;
    if (named) {
        c_data& n = follow(arg.args[1]);
        check_scalar(n, 2);
        check_string(n, 2);
        type_name = upper_text(*string_arg(n, 2));
    }
    c_data& value = follow(arg.args[0]);
    const s_isa_facts f = isa_facts(arg, value);
    bool answer = isa_keywords(given, f, value);
    if (named && (answer || f.type == UNDEFINED)) answer = isa_type_name(arg, type_name, given, f, value);
    arg.result->set_byte(answer ? 1 : 0);
}

// ---- TYPENAME ----

void sf_typename(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_TYPENAME");
    c_data& value = follow(arg.args[0]);
    if (value.is_boolean() && value.is_defined()) {
        arg.result->set_string_cstr("BYTE");
        return;
    }
    // A single valid object is named by its class.
    c_heap* heap = arg.heap ? arg.heap : global_heap;
    if (value.type() == OBJREF && value.is_defined() && value.n_elements() == 1 && heap) {
        s_heap_handle h;
        std::memcpy(&h, value.address(), sizeof h);
        if (c_struct_desc* cls = heap->object_class(h)) {
            const std::string class_name = desc_name(*cls);
            arg.result->set_string(class_name.data(), uint32_t(class_name.size()));
            return;
        }
    }
    c_string<512> text{};
    value_type_name(value, text);
    const std::string copy(text.text(), text.length());
    text.release();
    arg.result->set_string(copy.data(), uint32_t(copy.size()));
}

// ---- N_ELEMENTS, KEYWORD_SET, N_PARAMS, ARG_PRESENT, TEMPORARY ----

void sf_n_elements(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_N_ELEMENTS");
    c_data& value = follow(arg.args[0]);
    int64_t n = 0;
    if (!value.is_defined()) {
        n = value.is_assoc() ? 1 : 0;
    } else if (value.is_scalar() && value.type() == OBJREF && machine_of(arg)) {
        s_scoped_cell answer;
        n = 1;
        const s_heap_handle object = value.value.handle;
        if (object_size_answer(*machine_of(arg), value, answer.cell))
            for (const int64_t e : answer_extents(answer.cell, object)) n *= e;
    } else {
        n = value.n_elements();
    }
    arg.result->set_count(n);
}

void sf_keyword_set(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_KEYWORD_SET");
    const bool set = keyword_is_set(&follow(arg.args[0]));
    arg.result->set_int(set ? 1 : 0);
}

void sf_n_params(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_N_PARAMS");
    c_machine* m = machine_of(arg);
    arg.result->set_long(m && m->frame ? m->frame->positional_count : 0);
}

void sf_arg_present(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_ARG_PRESENT");
    c_machine* m = machine_of(arg);
    bool present = false;
    if (m && arg.caller) present = operand_is_reference(*m, arg.caller[call_layout::argument_unit(0)]);
    arg.result->set_int(present ? 1 : 0);
}

void sf_temporary(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_TEMPORARY");
    c_data& value = follow(arg.args[0]);
    if (!value.is_defined()) {
        value.set_null();
        arg.result->set_null();
        return;
    }
    if (&value != arg.result) arg.result->move(value);
}

// ---- LOGICAL_AND, LOGICAL_OR, LOGICAL_TRUE ----

void sf_logical_and(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LOGICAL_AND");
    logical_pair(arg, true);
}

void sf_logical_or(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LOGICAL_OR");
    logical_pair(arg, false);
}

void sf_logical_true(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LOGICAL_TRUE");
    s_scoped_cell out;
    una_op(op_context(machine_of(arg)), OPID_LOG_NOT, follow(arg.args[0]), out.cell, 1);
    auto* bytes = static_cast<uint8_t*>(out.cell.address());
    for (int64_t i = 0; i < out.cell.n_elements(); ++i) bytes[i] ^= 1;
    arg.result->move(out.cell);
}

}  // namespace tl
