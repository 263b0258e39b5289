// PROFILER switches the executor's routine profiling on and off, resets its counters and reports
// them; CODE_COVERAGE reads (or clears) the run marks of a compiled routine's statements.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_profiler[];
extern const char* const kw_code_coverage[];

void sp_profiler(c_arg& arg);
void sf_code_coverage(c_arg& arg);

}  // namespace tl
