// Extension exports that read the argument frame of a built-in routine.
#include "extension/tlx_exports.h"

#include "core/engine_string.h"
#include "exec/arg_frame.h"
#include "extension/tlx_support.h"

#include <cstring>

namespace tl {

namespace {

// The exports below view an untyped frame pointer as the c_arg filled for the running call, so it
// must point to exactly that type. Cells are handed back in place, not copied.
const c_arg& frame_of(const void* frame) { return *static_cast<const c_arg*>(frame); }

}  // namespace

int32_t tlx_arg_get_npos(const void* frame) { return frame_of(frame).n_args; }

void* tlx_arg_get_pos(const void* frame, int32_t i) {
    const c_arg& a = frame_of(frame);
    // Positions count from 0: with n_args 2, an i of 2 or -1 gives null.
    return i >= 0 && i < a.n_args ? a.args[i] : nullptr;
}

void* tlx_arg_get_return(const void* frame) { return frame_of(frame).result; }

int32_t tlx_arg_get_nkey(const void* frame) {
    const c_arg& a = frame_of(frame);
    if (!a.keyword_names || !a.keywords) return 0;
    int32_t given = 0;
    // A keyword that was not passed has a null slot, so three slots with one null count as 2.
    for (int32_t k = 0; k < a.n_keywords; ++k)
        if (a.keywords[k]) ++given;
    return given;
}

void* tlx_arg_get_key(const void* frame, const std::string& name) {
    const c_arg& a = frame_of(frame);
    if (!a.keywords || a.n_keywords <= 0) return nullptr;
    if (name.empty()) raise_error(E_EMPTY);
    if (!a.keyword_names) return nullptr;
    const std::string upper = tlx_detail::upper_case(name);
    for (int32_t k = 0; k < a.n_keywords; ++k) {
        const char* keyword = a.keyword_names[k];
        // The whole name must match, not an abbreviation. Null comes back both for an unknown name
        // and for a keyword not given.
        if (keyword && text_length(keyword) == upper.size() && std::memcmp(keyword, upper.data(), upper.size()) == 0)
            return a.keywords[k];
    }
    return nullptr;
}

}  // namespace tl
