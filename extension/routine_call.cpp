// tlx::c_routine_call: arguments collected here, bound and run by the engine in one call.
#include "tlx_impl.h"

namespace tlx {

namespace {

std::vector<void*> addresses(const std::vector<c_data*>& cells) { return {cells.begin(), cells.end()}; }

}  // namespace

c_routine_call::c_routine_call(const std::string& routine, e_type call_kind)
    : name(tl::tlx_routine_call_ctor(routine)), kind(call_kind) {}

c_routine_call::~c_routine_call() = default;

void c_routine_call::add_pos(c_data* value) {
    if (!value) tl::tlx_throw_error("NULL pointer");
    pos_args.push_back(value);
}

void c_routine_call::add_key(const std::string& key, c_data* value) {
    std::string upper = tl::tlx_routine_call_add_key(key, value);
    key_names.push_back(std::move(upper));
    try {
        key_values.push_back(value);
    } catch (...) {
        key_names.pop_back();  // the two lists stay parallel
        throw;
    }
}

void c_routine_call::set_return(c_data* value) {
    if (!value) tl::tlx_throw_error("NULL pointer");
    result = value;
}

void c_routine_call::call() {
    tl::tlx_routine_call(kind, name, addresses(pos_args), addresses(key_values), key_names, result);
}

}  // namespace tlx
