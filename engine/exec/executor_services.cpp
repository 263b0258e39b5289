#include "exec/executor_services.h"

#include "compiler/code_unit.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/handle_tree.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/runtime_helpers.h"
#include "io/unit_text_out.h"
#include "objects/heap.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tl {

// ---- output ----


void unit_write_text_counted(file_unit& unit, const char* engine_text, uint32_t flags) {
    unit_write_text(unit, engine_text, text_length(engine_text), (flags & 1u) != 0);
}
void unit_write_line_counted(file_unit& unit, const char* engine_text) {
    unit_write_line(unit, engine_text, text_length(engine_text));
}

// ---- operands ----

c_data* operand_cell(c_data* const* segment_table, uint64_t operand) { return segment_value(segment_table, operand); }

bool operand_is_reference(const c_machine& m, const code_unit& operand_unit) {
    s_unit_view view;
    if (m.unit) machine_hooks.unit_view(m.unit, view);
    const bool first_activation = !view.activations || *view.activations < 2;
    const c_data* cell = first_activation && operand_unit.cell() ? operand_unit.cell()
                                                                 : operand_cell(m.segment_table, operand_unit.operand());
    return (cell->flags & c_data::REF) != 0;
}

// ---- values ----

const char* type_name_of(uint32_t flags) {
    const uint32_t type = flags & c_data::TYPE_MASK;
    const uint32_t sub = (flags & c_data::SUBKIND_MASK) >> c_data::SUBKIND_SHIFT;
    if (type == uint32_t(BYTE) && (flags & c_data::UNDEF) == 0 && (sub & 2u) != 0) return "BOOLEAN";
    return type < uint32_t(type_table_size) ? type_table[type].name : "UNDEFINED";
}

namespace {

template <typename T>
int64_t read_as_index(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);  // complex values by their real part
    if constexpr (std::is_floating_point_v<T>) {
        // Out of range and NaN saturate rather than overflow.
        if (!(v > -9.2233720368547758e18)) return INT64_MIN;
        if (!(v < 9.2233720368547758e18)) return INT64_MAX;
    }
    return int64_t(v);
}
[[noreturn]] int64_t refuse_as_index(const void*) { raise_error(E_SCALAR); }

using index_reader = int64_t (*)(const void*);
// By type code: the undefined type, strings, structures and handles are refused.
constexpr index_reader index_readers[type_table_size] = {
    &read_as_index<uint8_t>,  &read_as_index<int8_t>,  &read_as_index<uint16_t>, &read_as_index<int16_t>,
    &read_as_index<uint32_t>, &read_as_index<int32_t>, &read_as_index<float>,    &read_as_index<double>,
    &read_as_index<uint64_t>, &read_as_index<int64_t>, &read_as_index<float>,    &read_as_index<double>,
    &refuse_as_index,         &refuse_as_index,        &refuse_as_index,         &refuse_as_index,
    &refuse_as_index,
};

}  // namespace

int64_t scalar_as_index(const c_data& value) {
    // A one-element array stands for its element.
    if (!value.is_scalar() && !(value.is_array() && value.n_elements() == 1)) raise_error(E_SCALAR);
    return index_readers[value.type()](value.address());
}

void assign_referred(c_data& target, const c_data& referred) {
    if (referred.is_defined() || referred.is_assoc())
        target.assign(referred);
    else if (referred.is_null())
        target.set_null();
    else
        raise_error_arg(E_UNDEF, 1);
}

void assign_or_move(c_data& target, c_data& source) {
    if (!source.is_ref()) {
        if (storage_is_var(source.flags)) {
            target.set_ref(&source);
            return;
        }
        if (source.is_temp()) {
            target.move(source);
            return;
        }
        if (source.flags & c_data::DTOR) {
            target.assign(source);
            return;
        }
    }
    target.copy_cell(source);
}

// ---- routines and structures ----

std::string routine_source_dir(const c_machine& m) {
    if (!m.unit) return {};
    const char* file = unit_source_file(m.session, *m.unit);
    if (!file || !*file) return {};
    const std::string path(file);
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

int compare_struct_names(c_struct_desc* a, c_struct_desc* b) {
    const c_string<32>& x = a->name_text();
    const c_string<32>& y = b->name_text();
    return text_compare(x.text(), uint32_t(x.length()), y.text(), uint32_t(y.length()));
}

// ---- handles and objects ----

s_handle* handle_entry(const c_handle_table& table, int64_t id) {
    if (id <= 0 || id >= table.next_number) return nullptr;
    return table.find_record(id);
}

c_data& machine_new_object(c_machine& m, int64_t class_index, c_data& result) {
    if (!m.heap) raise_error(E_NULLOBJ);
    c_struct_desc* cls = struct_registry().at(class_index);
    if (!cls) raise_error_text(E_INTERN, "object class");
    s_heap_handle h{};
    m.heap->new_object(h, 1);
    c_data& instance = m.heap->cell(h.slot);
    instance.set_struct(cls);
    result.set_objref(h.slot, h.id);
    return instance;
}

}  // namespace tl
