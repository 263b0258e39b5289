/*
 * Fills a table of LAPACK function pointers from the already opened OpenBLAS handle, once per
 * process and under a lock.
 */
#include "numerics/lapack_binding.h"

#include "core/error.h"
#include "ops/blas_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace tl {

namespace {

template <typename F>
void bind(void* handle, const char* name, F& slot) {
    // Names carry the Fortran trailing underscore: the stem getrf in single precision is looked up
    // as sgetrf_.
    void* symbol = dlsym(handle, name);
    if (!symbol) raise_error_text(E_SHLIB, (std::string("OpenBLAS: missing ") + name).c_str());
    slot = reinterpret_cast<F>(symbol);
}

s_lapack load() {
    void* handle = blas_library().handle;
    s_lapack l{};
#define TL_LAPACK(rs, cs, sfx)               \
    bind(handle, "s" #rs "_", l.s##rs);      \
    bind(handle, "d" #rs "_", l.d##rs);      \
    bind(handle, "c" #cs "_", l.c##cs);      \
    bind(handle, "z" #cs "_", l.z##cs);
#include "numerics/lapack_routines.def"
#undef TL_LAPACK
    return l;
}

}  // namespace

const s_lapack& lapack() {
    static std::mutex lock;
    static s_lapack routines{};
    static bool loaded = false;
    std::lock_guard<std::mutex> hold(lock);
    // The flag is set only after a complete load, so a call that raised leaves it false and the
    // next call tries again.
    if (!loaded) {
        routines = load();
        loaded = true;
    }
    return routines;
}

}  // namespace tl
