#include "system/parse_url_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "io/anonymous_struct.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "objects/url_split.h"

namespace tl {

void sf_parse_url(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_PARSE_URL");
    c_data& url = *arg.args[0];
    require_defined_arg(url, 1);
    if (url.type() != STRING) raise_error_arg(E_INVTYPE, 1);
    const std::string text = single_string(url, 1);
    const s_url_parts p = text.empty() ? s_url_parts{} : parse_url_curl(text.c_str());
    // Built apart: the result may be the argument itself.
    c_data built;
    set_string_struct(built, {{"SCHEME", p.scheme},
                              {"USERNAME", p.username},
                              {"PASSWORD", p.password},
                              {"HOST", p.host},
                              {"PORT", p.port},
                              {"PATH", p.path},
                              {"QUERY", p.query}});
    arg.result->move(built);
}

}  // namespace tl
