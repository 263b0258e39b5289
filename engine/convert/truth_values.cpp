#include "convert/truth_values.h"

#include <cstring>

#include "convert/elem_types.h"
#include "core/data_cell.h"
#include "core/data_walker.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/type_table.h"

namespace tl {
namespace {

template <class V>
V load(const unsigned char* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One element's truth, by the element's layout. `!= 0` on a floating value is a quiet
// comparison: NaN compares unequal without raising invalid.
template <class T>
bool truth_of(const unsigned char* p) {
    using V = typename T::value;
    if constexpr (is_complex_tag<T>) {
        const V v = load<V>(p);
        return v.re != 0 || v.im != 0;
    } else if constexpr (is_string_tag<T>) {
        return load<uint32_t>(p) != 0;  // the string object's length word
    } else {
        return load<V>(p) != 0;  // integers: every bit of the element
    }
}

// POINTER and OBJREF: the handle's id word (slot first, then id).
bool handle_truth(const unsigned char* p) { return load<uint32_t>(p + 4) != 0; }

template <class T>
void truth_run(int64_t count, const void* source, uint8_t* target, int32_t size) {
    const auto* p = static_cast<const unsigned char*>(source);
    for (int64_t i = 0; i < count; ++i, p += size) target[i] = truth_of<T>(p) ? 1 : 0;
}

void handle_run(int64_t count, const void* source, uint8_t* target, int32_t size) {
    const auto* p = static_cast<const unsigned char*>(source);
    for (int64_t i = 0; i < count; ++i, p += size) target[i] = handle_truth(p) ? 1 : 0;
}

using run_fn = void (*)(int64_t, const void*, uint8_t*, int32_t);

// Per type code; null for STRUCT and the undefined type, which raise instead.
constexpr run_fn truth_runs[type_table_size] = {
#define TL_TRUTH_ENTRY(tag, value_type, type_code) &truth_run<tag>,
    TL_ELEM_TAGS(TL_TRUTH_ENTRY)
#undef TL_TRUTH_ENTRY
    nullptr, &handle_run, &handle_run, nullptr,
};
static_assert(STRING == 12 && STRUCT == 13 && OBJREF == 15);

}  // namespace

void elements_to_boolean(int64_t count, uint32_t type, const void* source, uint8_t* target) {
    // The type decides first, so the errors come even for an empty run.
    if (type == STRUCT) raise_error_arg(E_INVTYPE, 0);
    if (type >= UNDEFINED) raise_error_arg(E_UNDEF, 0);
    truth_runs[type](count, source, target, type_table[type].size);
}

namespace {

// Whether a structure holds a boolean tag, nested structures included: most hold none, and a
// structure array read from a file need not then be walked again.
bool has_boolean_tags(const c_struct_desc& desc) {
    for (uint32_t t = 0; t < desc.n_tags; ++t) {
        const s_tag_view view = desc.tag_view(t);
        if (view.type == BYTE && (view.sub_kind & 2) != 0) return true;
        if (view.type == STRUCT && view.desc && has_boolean_tags(*view.desc)) return true;
    }
    return false;
}

}  // namespace

void settle_boolean_elements(c_data& cell) {
    if (!cell.is_defined()) return;
    if (cell.type() == STRUCT ? !has_boolean_tags(*cell.desc()) : !cell.is_boolean()) return;
    c_data_walker walker(&cell);
    s_walk_output out;
    try {
        for (;;) {
            walker.next(out);
            if (out.data && out.type == BYTE && (out.subkind & 2) != 0) {  // sub-kinds 2 and 3: booleans
                auto* bytes = static_cast<uint8_t*>(out.data);
                elements_to_boolean(out.count, BYTE, bytes, bytes);
            }
            if (out.is_done()) break;
        }
    } catch (...) {
        out.release();
        throw;
    }
    out.release();
}

}  // namespace tl
