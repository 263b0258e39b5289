/*
 * Finds, checks and opens the Qt library on first use and keeps the entry table it hands out, so
 * later calls return the cached pointer at once.
 */
#include "graphics/qt_seam.h"

#include "core/error.h"
#include "host/loader_text.h"
#include "host/shared_object_check.h"

#include <dlfcn.h>

#include <string>

namespace tl {

namespace {

const s_qt_entry* entry = nullptr;

// The Qt side lies beside this library.
std::string library_path() {
    Dl_info info{};
    // The address of a function in this library makes dladdr report this library's own path.
    if (dladdr(reinterpret_cast<void*>(&library_path), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash + 1) + "libtamrel_qt.so";
    }
    // Without a directory the bare name is left to the loader's search.
    return "libtamrel_qt.so";
}

}  // namespace

const s_qt_entry& qt_entry() {
    if (entry) return *entry;
    const std::string path = library_path();
    const std::string fault = shared_object_fault(path);
    if (!fault.empty()) raise_error_text(E_INTERN, (path + ": " + fault).c_str());
    // RTLD_NOW makes an unresolved symbol fail here and not in a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) raise_error_text(E_INTERN, loader_error_text(path.c_str()).c_str());
    auto get = reinterpret_cast<const s_qt_entry* (*)()>(dlsym(handle, "tl_qt_entry"));
    if (!get) raise_error_text(E_INTERN, loader_error_text(path.c_str()).c_str());
    // Set only after every step has succeeded, so a failed load is tried again next time.
    entry = get();
    return *entry;
}

const s_qt_entry* loaded_qt_entry() { return entry; }

const s_screen_info& primary_screen_info() {
    const s_qt_entry& qt = qt_entry();
    qt.start_application(0);
    int32_t count = 0, primary = 0;
    const s_screen_info* table = qt.screen_table(count, primary);
    static const s_screen_info none{0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, nullptr};
    return count > 0 ? table[primary] : none;
}

}  // namespace tl
