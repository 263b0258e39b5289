#include "ops/blas_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "core/error.h"
#include "host/loader_text.h"

namespace tl {

namespace {

// The path found at configure time first, then the run-time name of the library.
const char* const library_names[] = {TL_OPENBLAS_PATH, "libopenblas.so.0"};

template <typename F>
void bind(void* handle, const char* name, F& slot) {
    void* symbol = dlsym(handle, name);
    if (!symbol) raise_error_text(E_SHLIB, (std::string("OpenBLAS: missing ") + name).c_str());
    slot = reinterpret_cast<F>(symbol);
}

s_blas_library load() {
    void* handle = nullptr;
    std::string failure;
    for (const char* name : library_names) {
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
        failure = loader_error_text(name);
    }
    if (!handle) raise_error_text(E_SHLIB, ("OpenBLAS: " + failure).c_str());
    s_blas_library b{};
    b.handle = handle;
    bind(handle, "cblas_sgemm", b.sgemm);
    bind(handle, "cblas_dgemm", b.dgemm);
    bind(handle, "cblas_cgemm", b.cgemm);
    bind(handle, "cblas_zgemm", b.zgemm);
    bind(handle, "cblas_sgemv", b.sgemv);
    bind(handle, "cblas_dgemv", b.dgemv);
    bind(handle, "cblas_cgemv", b.cgemv);
    bind(handle, "cblas_zgemv", b.zgemv);
    bind(handle, "openblas_set_num_threads", b.set_num_threads);
    b.threads_fixed = blas_threads_fixed(std::getenv("OPENBLAS_NUM_THREADS"));
    return b;  // the handle stays open for the life of the process
}

}  // namespace

bool blas_threads_fixed(const char* setting) {
    // The library reads the number as atoi does: leading blanks and a sign, then digits.
    return setting && std::strtol(setting, nullptr, 10) > 0;
}

const s_blas_library& blas_library() {
    static std::mutex lock;
    static s_blas_library library{};
    static bool loaded = false;
    std::lock_guard<std::mutex> hold(lock);
    if (!loaded) {
        library = load();
        loaded = true;
    }
    return library;
}

}  // namespace tl
