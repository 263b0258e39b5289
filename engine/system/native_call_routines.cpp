#include "system/native_call_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "host/host_files.h"
#include "host/host_library.h"
#include "session/session.h"
#include "system/system_args.h"

#include <ffi.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

using routine_args::follow;
using routine_args::keyword;
using system_args::defined_keyword;
using system_args::keyword_position;
using system_args::session_of;
using system_args::text_of;


namespace {

enum e_call_external_kw : int32_t {
    KW_ALL_VALUE = 0, KW_AUTO_GLUE = 1, KW_B_VALUE = 2, KW_CDECL = 4, KW_D_VALUE = 6, KW_F_VALUE = 9,
    KW_I_VALUE = 10, KW_L64_VALUE = 12, KW_RETURN_TYPE = 15, KW_UI_VALUE = 18, KW_UL64_VALUE = 19,
    KW_UL_VALUE = 20, KW_VALUE = 22,
};

struct s_return_keyword {
    int32_t slot;
    int32_t type;
};

constexpr s_return_keyword return_keywords[] = {
    {KW_B_VALUE, BYTE},      {KW_UI_VALUE, UINT},     {KW_I_VALUE, INT},    {KW_UL_VALUE, ULONG},
    {KW_UL64_VALUE, ULONG64}, {KW_L64_VALUE, LONG64}, {KW_F_VALUE, FLOAT},  {KW_D_VALUE, DOUBLE},
};

// The libffi type of an element type; null when it has none.
ffi_type* ffi_type_of(int32_t type) {
    switch (type) {
    case BYTE: return &ffi_type_uint8;
    case UINT: return &ffi_type_uint16;
    case INT: return &ffi_type_sint16;
    case ULONG: return &ffi_type_uint32;
    case LONG: return &ffi_type_sint32;
    case FLOAT: return &ffi_type_float;
    case DOUBLE: return &ffi_type_double;
    case ULONG64: return &ffi_type_uint64;
    case LONG64: return &ffi_type_sint64;
    case STRING: return &ffi_type_pointer;
    default: return nullptr;
    }
}

// The passing type of `type`; E_INVTYPE naming the argument or keyword at `position` when it has none.
ffi_type* checked_ffi_type(int32_t type, int32_t position) {
    ffi_type* t = ffi_type_of(type);
    if (!t) raise_error_arg(E_INVTYPE, position);
    return t;
}

// Entry points by library and name, and prepared calls by signature, kept for the process.
struct s_prepared_call {
    ffi_cif cif{};
    std::vector<ffi_type*> types;
};

struct s_entry {
    void* handle;
    void* symbol;
};

std::map<std::string, s_entry>& entry_cache() {
    static std::map<std::string, s_entry> cache;
    return cache;
}

// A session reset unloads the libraries: an entry whose handle the session no longer holds is
// looked up again.
bool still_loaded(c_session& s, void* handle) {
    for (void* h : s.library_handles)
        if (h == handle) return true;
    return false;
}

std::map<std::vector<ffi_type*>, std::unique_ptr<s_prepared_call>>& call_cache() {
    static std::map<std::vector<ffi_type*>, std::unique_ptr<s_prepared_call>> cache;
    return cache;
}

// A STRING scalar's text in place; other values go through text_of and its errors.
std::string_view name_text(c_data& v, int32_t p, std::string& scratch) {
    if (v.is_scalar() && v.type() == STRING && v.string_object())
        return std::string_view(v.string_object()->text(), v.string_object()->length());
    scratch = text_of(v, p);
    return scratch;
}

// The last entry point used, so that a loop calling one function skips the lookups.
struct s_last_entry {
    std::string library, entry;
    void* symbol = nullptr;
    void* handle = nullptr;
};

void* entry_point(c_arg& arg, const std::string& library, const std::string& entry) {
    // The loader would report an empty name as an undefined symbol of no name.
    if (entry.empty()) raise_error_arg(E_INVVALUE, 2);
    std::string key = library;
    key += '\0';
    key += entry;
    c_session& s = session_of(arg);
    auto found = entry_cache().find(key);
    if (found != entry_cache().end()) {
        if (still_loaded(s, found->second.handle)) return found->second.symbol;
        entry_cache().erase(found);
    }
    // The loader's own search finds a bare name.
    const c_host_text full = library.find('/') == std::string::npos ? c_host_text(library.c_str())
                                                                     : full_path(library.c_str());
    void* handle = s.library(global_symbols->intern(full.c_str(), full.length()));
    void* symbol = library_symbol(handle, entry.c_str());
    entry_cache().emplace(std::move(key), s_entry{handle, symbol});
    return symbol;
}

// Signature: result type first, then the arguments' types.
s_prepared_call& prepared_call(const std::vector<ffi_type*>& signature) {
    static std::vector<ffi_type*> last_signature;
    static s_prepared_call* last_call = nullptr;
    if (last_call && signature == last_signature) return *last_call;
    auto& cache = call_cache();
    auto found = cache.find(signature);
    if (found != cache.end()) {
        last_call = found->second.get();
        last_signature = signature;
        return *last_call;
    }
    auto call = std::make_unique<s_prepared_call>();
    call->types.assign(signature.begin() + 1, signature.end());
    if (ffi_prep_cif(&call->cif, FFI_DEFAULT_ABI, unsigned(call->types.size()), signature[0], call->types.data()) !=
        FFI_OK)
        raise_error(E_INTERN);
    last_call = cache.emplace(signature, std::move(call)).first->second.get();
    last_signature = signature;
    return *last_call;
}

int32_t result_type(c_arg& arg) {
    int32_t chosen = -1, chosen_slot = -1;
    for (const s_return_keyword& k : return_keywords) {
        if (!keyword_is_set(keyword(arg, k.slot))) continue;
        if (chosen >= 0) routine_args::raise_keyword_clash(arg, chosen_slot, k.slot);
        chosen = k.type;
        chosen_slot = k.slot;
    }
    c_data* given = defined_keyword(arg, KW_RETURN_TYPE);
    if (chosen >= 0) {
        if (given) routine_args::raise_keyword_clash(arg, chosen_slot, KW_RETURN_TYPE);
        return chosen;
    }
    if (!given) return LONG;
    const int32_t code = to_i4_strict(*given, keyword_position(KW_RETURN_TYPE));
    if (code < 0 || code > 15) raise_error_arg(E_RANGE, keyword_position(KW_RETURN_TYPE));
    return code == 0 ? LONG : type_from_code(code);
}

void check_module_names(c_arg& arg, const char* routine) {
    c_routine_name_scope scope(arg, routine);
    for (int32_t i = 0; i < arg.n_args; ++i) {
        c_data& v = follow(arg.args[i]);
        if (!v.is_defined()) raise_error_arg(E_UNDEF, 1);
        if (v.type() != STRING) raise_error_arg(E_STRING, 1);
    }
}

}  // namespace

void sf_call_external(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_CALL_EXTERNAL");
    std::string entry_scratch, library_scratch;
    const std::string_view entry = name_text(follow(arg.args[1]), 2, entry_scratch);
    const std::string_view library = name_text(follow(arg.args[0]), 1, library_scratch);
    static s_last_entry last;
    void* function = last.symbol;
    if (!function || entry != last.entry || library != last.library || !still_loaded(session_of(arg), last.handle)) {
        last.symbol = nullptr;
        last.library.assign(library);
        last.entry.assign(entry);
        function = entry_point(arg, last.library, last.entry);
        last.symbol = function;
        last.handle = entry_cache().at(last.library + '\0' + last.entry).handle;
    }
    const int32_t n = arg.n_args - 2;
    if (!keyword_is_set(keyword(arg, KW_AUTO_GLUE)))
        raise_error_text(E_INTERN, "argc/argv not supported, use /AUTO_GLUE");
    const int32_t type = result_type(arg);
    if (keyword_is_set(keyword(arg, KW_CDECL))) raise_error_text(E_NOTIMP, "CDECL");
    // Scratch kept between calls: no allocation once a signature's size has been seen.
    static std::vector<ffi_type*> signature;
    static std::vector<uint8_t> by_value;
    signature.assign(static_cast<size_t>(n) + 1, nullptr);
    signature[0] = checked_ffi_type(type, keyword_position(KW_RETURN_TYPE));
    by_value.assign(static_cast<size_t>(n), 0);
    if (keyword_is_set(keyword(arg, KW_ALL_VALUE))) {
        std::fill(by_value.begin(), by_value.end(), 1);
    } else if (c_data* v = defined_keyword(arg, KW_VALUE)) {
        const int64_t count = std::min<int64_t>(v->n_elements(), n);
        for (int64_t i = 0; i < count; ++i)
            by_value[size_t(i)] = element_to_i8_checked(v->type(), v->is_array() ? element_address(*v, i) : v->address()) != 0;
    }
    struct s_slot {
        alignas(16) uint8_t store[16];
    };
    static std::vector<s_slot> slots;
    static std::vector<void*> values;
    slots.resize(static_cast<size_t>(n));
    values.assign(static_cast<size_t>(n), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        c_data& v = follow(arg.args[i + 2]);
        if (!v.is_defined()) raise_error_arg(E_UNDEF, i + 3);
        void* pointer = nullptr;
        if (v.is_array()) {
            if (v.type() == STRING || !ffi_type_of(v.type())) raise_error_arg(E_INVTYPE, i + 3);
            pointer = v.value.block.data;
        } else if (v.type() == STRING) {
            c_string<32>* text = v.string_object();
            pointer = const_cast<char*>(text ? text->text() : "");
        } else if (by_value[size_t(i)]) {
            ffi_type* t = checked_ffi_type(v.type(), i + 3);
            std::memcpy(slots[size_t(i)].store, v.address(), size_t(type_size(v.type())));
            signature[size_t(i) + 1] = t;
            values[size_t(i)] = slots[size_t(i)].store;
            continue;
        } else {
            if (!ffi_type_of(v.type())) raise_error_arg(E_INVTYPE, i + 3);
            pointer = v.address();
        }
        std::memcpy(slots[size_t(i)].store, &pointer, sizeof pointer);
        signature[size_t(i) + 1] = &ffi_type_pointer;
        values[size_t(i)] = slots[size_t(i)].store;
    }
    s_prepared_call& call = prepared_call(signature);
    alignas(16) uint8_t result[16] = {};
    ffi_call(&call.cif, FFI_FN(function), result, values.data());
    switch (type) {
    case BYTE: arg.result->set_byte(uint8_t(*reinterpret_cast<ffi_arg*>(result))); break;
    case UINT: arg.result->set_uint(uint16_t(*reinterpret_cast<ffi_arg*>(result))); break;
    case INT: arg.result->set_int(int16_t(*reinterpret_cast<ffi_sarg*>(result))); break;
    case ULONG: arg.result->set_ulong(uint32_t(*reinterpret_cast<ffi_arg*>(result))); break;
    case LONG: arg.result->set_long(int32_t(*reinterpret_cast<ffi_sarg*>(result))); break;
    case FLOAT: {
        float f;
        std::memcpy(&f, result, sizeof f);
        arg.result->set_float(f);
        break;
    }
    case DOUBLE: {
        double d;
        std::memcpy(&d, result, sizeof d);
        arg.result->set_double(d);
        break;
    }
    case ULONG64: {
        uint64_t u;
        std::memcpy(&u, result, sizeof u);
        arg.result->set_ulong64(u);
        break;
    }
    case LONG64: {
        int64_t l;
        std::memcpy(&l, result, sizeof l);
        arg.result->set_long64(l);
        break;
    }
    case STRING: {
        const char* text = nullptr;
        std::memcpy(&text, result, sizeof text);
        if (text) arg.result->set_string_cstr(text);
        else arg.result->set_empty_string();
        break;
    }
    default: raise_error_arg(E_INVTYPE, keyword_position(KW_RETURN_TYPE));
    }
}

void sp_dlm_load(c_arg& arg) { check_module_names(arg, "SP_DLM_LOAD"); }
void sp_dlm_register(c_arg& arg) { check_module_names(arg, "SP_DLM_REGISTER"); }

}  // namespace tl
