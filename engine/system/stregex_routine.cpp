#include "system/stregex_routine.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "system/regex_cache.h"
#include "system/system_args.h"
#include "system/text_args.h"

#include <vector>

namespace tl {

using routine_args::follow;
using routine_args::keyword;

const char* const kw_stregex[] = {"boolean", "extract", "fold_case", "length", "subexpr", nullptr};

namespace {

constexpr int32_t KW_BOOLEAN = 0;
constexpr int32_t KW_EXTRACT = 1;
constexpr int32_t KW_FOLD_CASE = 2;
constexpr int32_t KW_LENGTH = 3;
constexpr int32_t KW_SUBEXPR = 4;

// The truth of a defined value; absent and undefined are false.
bool defined_truth(c_arg& arg, int32_t k) {
    c_data* v = keyword(arg, k);
    return v && v->is_defined() && keyword_is_set(v);
}

// A result of s slots per text: vectors of s for a scalar text, a leading dimension s for arrays.
void make_result(c_data& out, int32_t type, const c_data& texts, int64_t s, bool subexpr) {
    if (!subexpr) {
        make_like(out, type, texts);
        return;
    }
    std::vector<int64_t> extents{s};
    if (texts.is_array())
        for (uint32_t d = 0; d < texts.dims->n_dims; ++d) extents.push_back(texts.dims->extent(d));
    out.make_array_extents(type, uint32_t(extents.size()), extents.data(), false);
}

}  // namespace

void sf_stregex(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STREGEX");
    s_text_arg in;
    read_text_arg(follow(arg.args[0]), 1, in);
    const bool boolean = defined_truth(arg, KW_BOOLEAN);
    const bool extract = defined_truth(arg, KW_EXTRACT);
    const bool fold = defined_truth(arg, KW_FOLD_CASE);
    const bool subexpr = defined_truth(arg, KW_SUBEXPR);
    c_data* length_out = keyword(arg, KW_LENGTH);
    const bool want_length = arg_is_other_variable(length_out, arg.result);
    if (boolean && (length_out || extract || subexpr))
        routine_args::raise_keyword_clash(arg, KW_BOOLEAN, extract ? KW_EXTRACT : length_out ? KW_LENGTH : KW_SUBEXPR);
    if (!boolean && extract && length_out) routine_args::raise_keyword_clash(arg, KW_EXTRACT, KW_LENGTH);
    const text& pattern = *string_arg(follow(arg.args[1]), 2);
    if (pattern.empty()) raise_error_arg(E_EMPTY, 2);
    int32_t flags = 0;
    if (boolean) flags |= regex_flag_no_subexpr;
    if (fold) flags |= regex_flag_fold_case;
    s_regex_cache_entry& entry = regex_cache_lookup(routine_args::machine_of(arg), pattern.text(), pattern.length(), flags);
    const int64_t s = subexpr ? int64_t(regex_subexpressions(*entry.compiled)) + 1 : 1;
    s_scoped_cell out, lengths;
    const int32_t type = boolean ? BYTE : extract ? STRING : LONG;
    make_result(out.cell, type, *in.cell, s, subexpr);
    if (want_length) make_result(lengths.cell, LONG, *in.cell, s, subexpr);
    std::vector<s_regex_match> slots(static_cast<size_t>(s));
    for (int64_t i = 0; i < in.n; ++i) {
        const text& t = in.at[i];
        const bool matched = regex_search(*entry.compiled, t.text(), boolean ? 0 : size_t(s), slots.data(), false);
        if (boolean) {
            static_cast<uint8_t*>(out.cell.address())[i] = matched ? 1 : 0;
            continue;
        }
        for (int64_t k = 0; k < s; ++k) {
            const int64_t at = i * s + k;
            const bool took_part = matched && slots[size_t(k)].start >= 0;
            const int32_t start = took_part ? int32_t(slots[size_t(k)].start) : -1;
            const int32_t length = took_part ? int32_t(slots[size_t(k)].end - slots[size_t(k)].start) : -1;
            if (extract) {
                if (took_part) texts_of(out.cell)[at].assign(t.text() + start, uint32_t(length));
            } else {
                static_cast<int32_t*>(out.cell.address())[at] = start;
            }
            if (want_length) static_cast<int32_t*>(lengths.cell.address())[at] = length;
        }
    }
    arg.result->move(out.cell);
    if (want_length) length_out->move(lengths.cell);
}

}  // namespace tl
