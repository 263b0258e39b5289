// The report of PROFILER, /REPORT: the routines that were called while profiling was on, sorted,
// as a text table on a unit or as a structure array for DATA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl {

class c_data;
class c_machine;
struct file_unit;

enum e_profile_sort : char {
    PROFILE_SORT_SELF = 's',  // the default
    PROFILE_SORT_TIME = 't',
    PROFILE_SORT_NAME = 'n',
};

inline constexpr int64_t profile_default_top = 100;

// One listed routine. The seconds are filled by profiler_table.
struct s_profile_entry {
    uint64_t count = 0;
    uint64_t time_ticks = 0;  // in the routine and the routines it called
    uint64_t self_ticks = 0;  // in its own code
    int32_t system = 0;       // 1 for a built-in routine
    double time = 0;
    double self = 0;
    double time_per_call = 0;
    double self_per_call = 0;
    const char* name = "";    // an interned name or a static text; outlives the report
};

// Every routine of the session with a call count: built-in functions, built-in procedures,
// $MAIN$, compiled functions, compiled procedures.
std::vector<s_profile_entry> profiler_entries(c_machine& m);

// Sorting, the table on out (or the DATA result when data is given). top 0 shows every entry.
// seconds_per_tick converts the counters.
void profiler_table(std::vector<s_profile_entry>& entries, file_unit& out, char sort, int64_t top, c_data* data,
                    double seconds_per_tick);

// The whole report: on the file when filename is not empty (written anew), else on unit -1.
// kind is PROFILER's selection; the report lists user and built-in routines alike. pathname is
// accepted and not read.
void profiler_report(c_machine& m, int32_t kind, char sort, int64_t top, const char* pathname, c_data* data,
                     const char* filename);

}  // namespace tl
