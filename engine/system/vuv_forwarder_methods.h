// The static methods of VUV_NUMBER and VUV_VARIABLE that are other built-in functions under a
// method's name (value.Total() is TOTAL(value)): the method's frame goes to the function, found
// among the built-ins by name, its keywords matched by name.
#pragma once

#include "core/routine_record.h"

namespace tl {

class c_arg;

extern const char* const kw_forward_l64[];
extern const char* const kw_forward_max[];
extern const char* const kw_forward_min[];
extern const char* const kw_forward_mean[];
extern const char* const kw_forward_median[];
extern const char* const kw_forward_total[];
extern const char* const kw_forward_equals[];
extern const char* const kw_forward_reform[];

#define TL_FORWARDER(cls, method, CLS, METHOD, target, min_args, max_args, keywords) \
    void sf_##cls##_##method(c_arg& arg);
#include "system/vuv_forwarders.def"
#undef TL_FORWARDER

// One row of the forwarder table, for walking it.
struct s_forwarder {
    const char* method;  // CLASS::METHOD
    const char* target;
    const char* const* keywords;
};
extern const s_forwarder forwarder_table[];
extern const int forwarder_count;

}  // namespace tl
