// tlx::c_routine_call: arguments collected here, bound and run by the engine in one call.
#include "tlx_impl.h"

namespace tlx {

namespace {

std::vector<void*> addresses(const std::vector<c_data*>& cells) { return {cells.begin(), cells.end()}; }

// The outermost call's address lists are kept between calls, so a call made again allocates
// nothing; a call made from inside one builds lists of its own (calls run on the engine's
// one thread).
int call_depth = 0;
std::vector<void*> kept_positional;
std::vector<void*> kept_keywords;

struct s_depth_guard {
    s_depth_guard() { ++call_depth; }
    ~s_depth_guard() { --call_depth; }
    s_depth_guard(const s_depth_guard&) = delete;
    s_depth_guard& operator=(const s_depth_guard&) = delete;
};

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
    if (call_depth != 0) {
        tl::tlx_routine_call(kind, name, addresses(pos_args), addresses(key_values), key_names, result);
        return;
    }
    const s_depth_guard depth;
    kept_positional.assign(pos_args.begin(), pos_args.end());
    kept_keywords.assign(key_values.begin(), key_values.end());
    tl::tlx_routine_call(kind, name, kept_positional, kept_keywords, key_names, result);
}

}  // namespace tlx
