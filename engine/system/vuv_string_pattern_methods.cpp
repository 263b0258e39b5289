#include "system/vuv_string_pattern_methods.h"

#include "core/data_cell.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "system/stregex_routine.h"
#include "system/token_split.h"

#include <cstdint>

namespace tl {

using routine_args::keyword;

const char* const kw_vuv_string_extract[] = {"fold_case", "subexpr", nullptr};
const char* const kw_vuv_string_matches[] = {"fold_case", nullptr};
const char* const kw_vuv_string_split[] = {"fold_case", nullptr};

namespace {

constexpr int32_t KW_FOLD_CASE = 0;
constexpr int32_t KW_SUBEXPR = 1;

// The called routine's keyword slots, in its sorted order.
constexpr int32_t STREGEX_BOOLEAN = 0, STREGEX_EXTRACT = 1, STREGEX_FOLD_CASE = 2, STREGEX_SUBEXPR = 4;
constexpr int32_t STREGEX_KEYWORDS = 5;
constexpr int32_t STRTOK_EXTRACT = 2, STRTOK_FOLD_CASE = 3, STRTOK_REGEXP = 6;
constexpr int32_t STRTOK_KEYWORDS = 7;

// A fresh frame for the called routine: the method's text and pattern, its result cell.
struct s_call_frame {
    c_arg frame;
    c_data* args[2];
    c_data* keywords[8] = {};
    s_scoped_cell set;

    s_call_frame(c_arg& arg, int32_t n_keywords) {
        frame = arg;
        args[0] = arg.args[0];
        args[1] = arg.args[1];
        frame.n_args = 2;
        frame.args = args;
        frame.n_keywords = n_keywords;
        frame.keywords = keywords;
        frame.keyword_names = nullptr;
        set.cell.set_long(1);
    }
};

}  // namespace

void sf_vuv_string_extract(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::EXTRACT");
    s_call_frame call(arg, STREGEX_KEYWORDS);
    call.keywords[STREGEX_EXTRACT] = &call.set.cell;
    call.keywords[STREGEX_FOLD_CASE] = keyword(arg, KW_FOLD_CASE);
    call.keywords[STREGEX_SUBEXPR] = keyword(arg, KW_SUBEXPR);
    sf_stregex(call.frame);
}

void sf_vuv_string_matches(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::MATCHES");
    s_call_frame call(arg, STREGEX_KEYWORDS);
    call.keywords[STREGEX_BOOLEAN] = &call.set.cell;
    call.keywords[STREGEX_FOLD_CASE] = keyword(arg, KW_FOLD_CASE);
    sf_stregex(call.frame);
}

void sf_vuv_string_split(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::SPLIT");
    s_call_frame call(arg, STRTOK_KEYWORDS);
    call.keywords[STRTOK_EXTRACT] = &call.set.cell;
    call.keywords[STRTOK_REGEXP] = &call.set.cell;
    call.keywords[STRTOK_FOLD_CASE] = keyword(arg, KW_FOLD_CASE);
    sf_strtok(call.frame);
}

}  // namespace tl
