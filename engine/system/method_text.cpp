#include "system/method_text.h"

#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "system/builtin_call.h"

#include <string>

namespace tl {

void formatted_string_with(c_arg& arg, c_data& value, c_data* format, bool implied, c_data& out) {
    s_scoped_cell one;
    one.cell.set_long(1);
    call_builtin_function(arg, "STRING", {&value},
                          {{"FORMAT", format}, {"IMPLIED_PRINT", implied ? &one.cell : nullptr}}, out);
}

void formatted_string(c_arg& arg, c_data& value, const char* format, bool implied, c_data& out) {
    s_scoped_cell text;
    if (format) text.cell.set_string_cstr(format);
    formatted_string_with(arg, value, format ? &text.cell : nullptr, implied, out);
}

void strip_leading_blanks(c_data& texts) {
    if (texts.type() != STRING || !texts.is_defined()) return;
    auto* s = static_cast<c_string<32>*>(texts.address());
    for (int64_t i = 0; i < texts.n_elements(); ++i) {
        const char* t = s[i].text();
        uint32_t n = s[i].length(), k = 0;
        while (k < n && (t[k] == ' ' || t[k] == '\t')) ++k;
        if (k == 0) continue;
        const std::string rest(t + k, n - k);
        s[i].assign(rest.data(), uint32_t(rest.size()));
    }
}

}  // namespace tl
