#include "exec/lambda_compile.h"

#include "compiler/program_units.h"
#include "compiler/valid_identifier.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/compile_driver.h"
#include "exec/execute_text.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "session/session.h"

#include <algorithm>

namespace tl {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Whether an @ stands outside the text's string literals, where the scanner of routine source
// would read it as an include line. Strings are scanned as the scanner does: '...' and "..." with
// doubled quotes inside, except that " before an octal digit starts a number.
bool include_outside_strings(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '@') return true;
        const bool octal = c == '"' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
        if ((c != '\'' && c != '"') || octal) continue;
        for (++i; i < text.size(); ++i) {
            if (text[i] != c) continue;
            if (i + 1 < text.size() && text[i + 1] == c) {
                ++i;
                continue;
            }
            break;
        }
    }
    return false;
}

// The source is made by plain concatenation, so a text must not be able to end the routine's
// header or body early or pull in other source: no line ends anywhere, no include outside string
// literals, and a header of identifiers and commas only.
bool acceptable_text(std::string_view text) {
    if (text.find_first_of("\n\r") != std::string_view::npos) return false;
    if (include_outside_strings(text)) return false;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return true;  // refused later, as a failed lambda
    const std::string_view parameters = trimmed(text.substr(0, colon));
    if (parameters.empty()) return true;
    size_t start = 0;
    for (;;) {
        const size_t comma = parameters.find(',', start);
        const std::string_view name =
            trimmed(parameters.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!is_identifier(name.data(), name.size())) return false;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

c_module* module_at(c_session& s, int32_t index, int32_t kind) {
    c_slot_table& table = s.table_of(kind);
    if (index < 0 || index >= table.size()) return nullptr;
    c_prog* unit = table.at(index);
    return unit && unit->compiled ? static_cast<c_module*>(unit) : nullptr;
}

// Compiles the source as a routine file that ends with the lambda's END: a body holding an END
// of its own cannot add routines or main-level code after it. True when the routine got code.
bool compile_lambda_source(c_machine& m, c_session& s, const std::string& source, c_module& routine, int32_t kind) {
    if (!s.compiler || !s.compile_driver) raise_error_text(E_INTERN, "no compiler for lambda routines");
    c_saved_segments saved(m);
    int32_t compiled = 0;
    {
        c_pushed_text_input input(*s.compiler, source, 1, 0);
        compiled = s.compile_driver->compile_routine_text(routine.name, kind);
    }
    return compiled == 1 && !routine.current()->code.empty();
}

}  // namespace

std::string lambda_source(std::string_view name, std::string_view text, int32_t kind) {
    if (!acceptable_text(text)) return std::string();
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::string();
    const bool function = kind == routine_kind_function;
    std::string source = function ? "FUNCTION " : "PRO ";
    source += name;
    source += ',';
    source += text.substr(0, colon);
    source += '\n';
    source += "COMPILE_OPT VUV2, HIDDEN\n";
    if (function) source += "RETURN,";
    source += text.substr(colon + 1);
    source += "\nEND\n";
    return source;
}

[[noreturn]] void raise_lambda_failed() { raise_error_text(E_INTERN, "lambda code failed"); }

s_lambda_routine lambda_routine(c_machine& m, std::string_view given, int32_t kind) {
    // The map is keyed by the text as a C string: compile exactly what it keys.
    const std::string text(given.substr(0, std::min(given.size(), given.find('\0'))));
    if (!acceptable_text(text)) raise_lambda_failed();
    if (!m.session) raise_error_text(E_INTERN, "no session for lambda routines");
    c_session& s = *m.session;
    bool added = false;
    const int32_t index = s.lambda_slot(text.c_str(), kind, added);
    c_module* routine = module_at(s, index, kind);
    if (!routine) raise_lambda_failed();
    s_lambda_routine out;
    out.name = routine->name;
    if (!added) {
        out.usable = !routine->current()->code.empty();
        return out;
    }
    const std::string source = lambda_source(routine->name, text, kind);
    // A text without ':' keeps its (empty) routine, so it is not tried again.
    out.usable = !source.empty() && compile_lambda_source(m, s, source, *routine, kind);
    return out;
}

void make_lambda(c_machine& m, std::string_view text, c_data& result, int32_t kind) {
    const s_lambda_routine routine = lambda_routine(m, text, kind);
    result.set_string_cstr(routine.name);
    if (!routine.usable) raise_lambda_failed();
}

}  // namespace tl
