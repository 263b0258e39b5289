// The action trace: every operation the grammar's actions call records itself here when a trace
// is set, so the order of the actions can be checked apart from the code they produce.
#include "compiler/compiler.h"

#include <cstdio>

namespace tl {

void c_compiler::trace(const char* action, const char* arg) {
    if (!action_trace) return;
    if (!action_trace->empty()) *action_trace += ' ';
    *action_trace += action;
    if (arg) {
        *action_trace += '(';
        *action_trace += arg;
        *action_trace += ')';
    }
}

void c_compiler::trace_number(const char* action, int64_t n) {
    if (!action_trace) return;
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    trace(action, text);
}

}  // namespace tl
