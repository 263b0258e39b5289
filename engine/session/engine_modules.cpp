/*
 * Opens the engine's side libraries on demand and hands out their entry tables. module_entry finds
 * the row for a side, builds its path beside this library, checks the file, opens it, calls its
 * entry function and runs its start step, then publishes the table for lock-free reads. A failure
 * to load goes through refuse, which throws before anything is published, so the next call tries
 * again.
 */
#include "session/engine_modules.h"

#include "core/error.h"
#include "host/loader_text.h"
#include "host/shared_object_check.h"
#include "session/session.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace tl {

namespace {

struct s_module_row {
    const char* file;
    const char* purpose;
    const char* symbol;
};

// Indexed by e_engine_module, so the rows must keep the enum's order: MODULE_HDF is 1 and takes
// the second row.
const s_module_row module_rows[engine_module_count] = {
    {"libtamrel_ncdf.so", "netCDF files", "tl_module_ncdf"},
    {"libtamrel_hdf.so", "HDF files", "tl_module_hdf"},
    {"libtamrel_cdf.so", "CDF files", "tl_module_cdf"},
    {"libtamrel_xml.so", "XML", "tl_module_xml"},
    {"libtamrel_url.so", "URL transfers", "tl_module_url"},
    {"libtamrel_image.so", "image files", "tl_module_image"},
    {"libtamrel_ode.so", "differential equations", "tl_module_ode"},
    {"libtamrel_qhull.so", "triangulation", "tl_module_qhull"},
    {"libtamrel_native.so", "native calls", "tl_module_native"},
};

// Filled once each, under the lock: a side may be first needed on a worker thread.
std::atomic<const s_module_entry*> entries[engine_module_count] = {};
std::mutex loading;

// The sides lie beside this library, in the build tree and in an installation alike.
std::string module_path(const char* file) {
    // The address of this very function tells which file holds the code: for /x/lib/a.so the
    // result is /x/lib/ plus the file name.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&module_path), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash + 1) + file;
    }
    return file;
}

// The loader's text without the leading path it repeats.
std::string loader_reason(const std::string& path) {
    std::string reason = loader_error_text("unknown reason");
    if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
    return reason;
}

[[noreturn]] void refuse(const s_module_row& row, const std::string& reason) {
    const std::string text = std::string(row.file) + " (" + row.purpose + ") cannot be loaded: " + reason;
    raise_error_text(E_SHLIB, text.c_str());
}

}  // namespace

const s_module_entry& module_entry(e_engine_module module) {
    if (const s_module_entry* entry = entries[module].load(std::memory_order_acquire)) return *entry;
    const std::lock_guard<std::mutex> hold(loading);
    // Another thread may have finished the load while this one waited for the lock.
    if (const s_module_entry* entry = entries[module].load(std::memory_order_relaxed)) return *entry;
    const s_module_row& row = module_rows[module];
    const std::string path = module_path(row.file);
    const std::string fault = shared_object_fault(path);
    if (!fault.empty()) refuse(row, fault);
    // Drops any older loader error, so the text read after a failure belongs to this attempt.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) refuse(row, loader_reason(path));
    auto get = reinterpret_cast<const s_module_entry* (*)()>(dlsym(handle, row.symbol));
    // Kept open either way: its initialisers may have run.
    if (!get) refuse(row, loader_reason(path));
    const s_module_entry* entry = get();
    // Runs under the lock and before the entry is published, so no other thread calls the side
    // half started. A start step must not call module_entry: the mutex is not recursive.
    if (entry->start && global_session) entry->start(*global_session);
    entries[module].store(entry, std::memory_order_release);
    return *entry;
}

void start_data_files(c_session& session, int32_t slot, void (*finisher)(c_session& session, int32_t code)) {
    if (!finisher) return;
    session.seams.data_file_hooks[slot] = finisher;
    finisher(session, 0);
}

}  // namespace tl
