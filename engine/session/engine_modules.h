// The sides of the engine that link large libraries (netCDF, HDF4, CDF, XML, URL transfers,
// image files, ODE solving, triangulation, native calls) are libraries of their own in lib/,
// opened the first time one of their routines is called. The routine table keeps every name:
// each record's implementation forwards through the side's entry table, so HELP, ROUTINE_INFO
// and the routine lists answer the same before and after loading.
#pragma once

#include "core/routine_record.h"

#include <cstdint>

namespace tl {

class c_session;

enum e_engine_module : int32_t {
    MODULE_NCDF,
    MODULE_HDF,
    MODULE_CDF,
    MODULE_XML,
    MODULE_URL,
    MODULE_IMAGE_FILES,
    MODULE_ODE,
    MODULE_QHULL,
    MODULE_NATIVE,
    engine_module_count
};

// What a side's library hands the engine: its routines in the order of its .def files, what the
// session start does for the side (run once, when it is loaded), and the functions other engine
// parts call (a table of the side's own, or null).
struct s_module_entry {
    const routine_impl* routines;
    int32_t routine_count;
    void (*start)(c_session& session);
    const void* services;
};

// Loads the side on first call (running its start); E_SHLIB naming the library and what it is
// for when it cannot be loaded, leaving the session as it was (a later call tries again).
const s_module_entry& module_entry(e_engine_module module);

// The routine table's record for a side's routine: loads the side, calls its routine number
// `slot`.
template <e_engine_module Module, int32_t Slot>
void module_forward(c_arg& arg) {
    module_entry(Module).routines[Slot](arg);
}

// A side's start step for a file kind still open at session end: puts its finisher in the
// session's list at `slot` and runs it once for the start (nothing when the side has none).
void start_data_files(c_session& session, int32_t slot, void (*finisher)(c_session& session, int32_t code));

}  // namespace tl

// A side's entry function, exported from its library: extern "C" tl_module_<name>().
#define TL_MODULE_ENTRY(name) \
    extern "C" __attribute__((visibility("default"))) const tl::s_module_entry* tl_module_##name()
