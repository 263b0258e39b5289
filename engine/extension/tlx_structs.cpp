// Extension exports for structures: the lookup of a definition and structure values built from
// tag names and values. A value is built by the structure-creation instruction the compiler
// would emit for the same items ({NAME, TAG: value, INHERITS PARENT} or {TAG: value}), so
// definitions are made, checked and cached exactly as for compiled code.
#include "extension/tlx_exports.h"

#include "compiler/instr_desc.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/machine.h"
#include "exec/object_instructions.h"
#include "extension/tlx_support.h"

#include <algorithm>
#include <numeric>

namespace tl {

using tlx_detail::cell_of;

namespace {

constexpr int32_t item_inherits = 1;
constexpr int32_t item_tag = 2;

const char* intern_upper(const std::string& text) {
    if (text.size() > UINT32_MAX) raise_error(E_TOOMANY);
    return global_symbols->intern(text.data(), uint32_t(text.size()), true);
}

// Opcode 75 (named) or 77 (anonymous) over n items; a null value makes an INHERITS item.
void make_structure(const std::string& name, int32_t n, const std::vector<std::string>& tag_names,
                    void* const* tag_values, c_data& result) {
    if (n < 0 || size_t(n) > tag_names.size() || (n > 0 && !tag_values)) raise_error_text(E_TLX, "invalid tag list");
    const bool anonymous = name.empty();
    std::vector<const char*> names(static_cast<size_t>(n));
    std::vector<c_data*> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        names[size_t(i)] = intern_upper(tag_names[size_t(i)]);
        values[size_t(i)] = static_cast<c_data*>(tag_values[i]);
        // An anonymous structure has no parents to inherit from.
        if (anonymous && !values[size_t(i)]) raise_error(E_NULLPTR);
    }
    // The position of each tag in name order, as the compiler records it.
    std::vector<uint32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return compare_tag_names(names[a], names[b]) < 0;
    });
    std::vector<uint32_t> position(static_cast<size_t>(n));
    for (uint32_t k = 0; k < uint32_t(n); ++k) position[order[k]] = k;

    const uint32_t op = anonymous ? OP_STRUCT_ANON : OP_STRUCT_DEFINE;
    const int32_t length = instr_desc_table[op].length + 3 * n;
    std::vector<code_unit> code(static_cast<size_t>(length));
    for (code_unit& u : code) u.clear();
    code[0].set_header(op, length);
    if (!anonymous) code[2].set_name(intern_upper(name));
    uint32_t kinds = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t kind = values[size_t(i)] ? item_tag : item_inherits;
        kinds |= 1u << kind;
        code[size_t(5 + 3 * i)].set_i32(0, kind);
        code[size_t(6 + 3 * i)].set_name(names[size_t(i)]);
        code[size_t(6 + 3 * i)].word[0] = position[size_t(i)];
    }
    code[3].word[1] = kinds;
    code[4].set_i32(0, 3 * n);

    c_machine& m = tlx_detail::machine();
    if (!anonymous) object_ops::prepare_structure_define(m, code.data());
    object_ops::build_structure(m, code.data(), values.data(), &result);
}

c_struct_desc* defined_structure(const std::string& name) {
    uint32_t index = 0;
    if (!name.empty() && struct_registry().names.find(intern_upper(name), index))
        if (c_struct_desc* d = struct_registry().at(index)) return d;
    raise_error_text(E_NOSTRUC, name.data(), name.size());
}

void check_shape(int32_t ndim, const int64_t* extents) {
    if (ndim < 1 || !extents) raise_error_number(E_INVDIM, ndim);
}

}  // namespace

bool tlx_has_struct(const char* name, size_t length, int32_t* index) {
    uint32_t slot = 0;
    const bool named = name && length > 0 && length <= UINT32_MAX &&
                       struct_registry().names.find(global_symbols->intern(name, uint32_t(length), true), slot);
    if (index) *index = named ? int32_t(slot) : 0;
    return named && struct_registry().at(slot) != nullptr;
}

void tlx_data_create_struct(void* cell, const std::string& name, int32_t n, const std::vector<std::string>& tag_names,
                            void* const* tag_values) {
    make_structure(name, n, tag_names, tag_values, cell_of(cell));
}

// A zeroed scalar of a definition already made, the twin of the array form by name.
void tlx_data_create_struct(void* cell, const std::string& name) { cell_of(cell).set_struct(defined_structure(name)); }

void tlx_data_create_struct_array(void* cell, const std::string& name, int32_t n,
                                  const std::vector<std::string>& tag_names, void* const* tag_values, int32_t ndim,
                                  const int64_t* extents) {
    check_shape(ndim, extents);
    c_data element;
    element.set_storage_kind(STORAGE_EXTENSION);
    try {
        make_structure(name, n, tag_names, tag_values, element);
        cell_of(cell).set_struct_array_dims(element.desc(), uint32_t(ndim), extents);
    } catch (...) {
        element.undef();
        throw;
    }
    element.undef();
}

void tlx_data_create_struct_array(void* cell, const std::string& name, int32_t ndim, const int64_t* extents) {
    check_shape(ndim, extents);
    cell_of(cell).set_struct_array_dims(defined_structure(name), uint32_t(ndim), extents);
}

}  // namespace tl
