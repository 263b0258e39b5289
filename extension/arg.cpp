// tlx::c_arg: the engine's argument frame is this object itself.
#include "tlx_impl.h"

namespace tlx {

int c_arg::get_npos() const { return tl::tlx_arg_get_npos(this); }
int c_arg::get_nkey() const { return tl::tlx_arg_get_nkey(this); }
c_data* c_arg::get_pos(int i) const { return static_cast<c_data*>(tl::tlx_arg_get_pos(this, i)); }
c_data* c_arg::get_key(const std::string& name) const {
    return static_cast<c_data*>(tl::tlx_arg_get_key(this, name));
}
c_data* c_arg::get_return() const { return static_cast<c_data*>(tl::tlx_arg_get_return(this)); }

}  // namespace tlx
