#include "system/vuv_forwarder_methods.h"

#include "exec/arg_frame.h"
#include "exec/routine_name_scope.h"
#include "system/builtin_call.h"

namespace tl {

const char* const kw_forward_l64[] = {"l64", nullptr};
const char* const kw_forward_max[] = {"absolute", "dimension", "min", "nan", "subscript_min", nullptr};
const char* const kw_forward_min[] = {"absolute", "dimension", "max", "nan", "subscript_max", nullptr};
const char* const kw_forward_mean[] = {"dimension", "double", "nan", nullptr};
const char* const kw_forward_median[] = {"dimension", "double", "even", nullptr};
const char* const kw_forward_total[] = {"cumulative", "double", "integer", "nan", "preserve_type", "size", nullptr};
const char* const kw_forward_equals[] = {"eq", "ge", "gt", "le", "lt", "ne", "no_typeconv", "not_equal", "quiet",
                                         nullptr};
const char* const kw_forward_reform[] = {"overwrite", nullptr};

#define TL_FORWARDER(cls, method, CLS, METHOD, target, min_args, max_args, keywords) \
    void sf_##cls##_##method(c_arg& arg) {                                         \
        const c_routine_name_scope name(arg, "SF_" #CLS "::" #METHOD);             \
        forward_to_builtin(arg, target, keywords);                                 \
    }
#include "system/vuv_forwarders.def"
#undef TL_FORWARDER

const s_forwarder forwarder_table[] = {
#define TL_FORWARDER(cls, method, CLS, METHOD, target, min_args, max_args, keywords) {#CLS "::" #METHOD, target, keywords},
#include "system/vuv_forwarders.def"
#undef TL_FORWARDER
};
const int forwarder_count = int(sizeof forwarder_table / sizeof forwarder_table[0]);

}  // namespace tl
