#include "ops/blas_library.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// The process's address space in use, from /proc (0 when it cannot be read).
uint64_t address_space_in_use() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const long page = sysconf(_SC_PAGESIZE);
    return read && page > 0 ? uint64_t(pages) * uint64_t(page) : 0;
}

// The thread count the library would start with: its environment settings in its own order,
// else one per processor.
int32_t library_thread_count(int32_t processors) {
    for (const char* name : {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS"})
        if (const char* v = std::getenv(name); v && std::strtol(v, nullptr, 10) > 0)
            return int32_t(std::min<long>(std::strtol(v, nullptr, 10), 1 << 20));
    return processors;
}

int32_t processors_online() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int32_t(std::min<long>(online, 1 << 20)) : 1;
}

// The cap under the process's address-space limit; 0 when there is no limit.
int32_t thread_cap_now() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return blas_thread_cap(uint64_t(limit.rlim_cur), address_space_in_use(), processors_online());
}

// The library reads its thread count from the environment while it loads: with no count of the
// user's in OPENBLAS_NUM_THREADS, one above the cap is set there for the load only, so that
// children and later readers see the environment as the user left it.
struct s_thread_count_for_load {
    bool replaced = false;
    bool had_value = false;  // a value the library does not take as a count (0, a word)
    std::string value;
    s_thread_count_for_load(int32_t cap, int32_t processors) {
        if (cap <= 0 || library_thread_count(processors) <= cap) return;
        if (const char* v = std::getenv("OPENBLAS_NUM_THREADS")) {
            had_value = true;
            value = v;
        }
        replaced = setenv("OPENBLAS_NUM_THREADS", std::to_string(cap).c_str(), 1) == 0;
    }
    ~s_thread_count_for_load() {
        if (!replaced) return;
        if (had_value)
            setenv("OPENBLAS_NUM_THREADS", value.c_str(), 1);
        else
            unsetenv("OPENBLAS_NUM_THREADS");
    }
    s_thread_count_for_load(const s_thread_count_for_load&) = delete;
    s_thread_count_for_load& operator=(const s_thread_count_for_load&) = delete;
};

s_blas_library load() {
    s_blas_library b{};
    b.threads_fixed = blas_threads_fixed(std::getenv("OPENBLAS_NUM_THREADS"));
    // A count the user set wins, as it does over the pool's size.
    b.thread_cap = b.threads_fixed ? 0 : thread_cap_now();
    void* handle = nullptr;
    std::string failure;
    {
        const s_thread_count_for_load count(b.thread_cap, processors_online());
        for (const char* name : library_names) {
            handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
            failure = loader_error_text(name);
        }
    }
    if (!handle) raise_error_text(E_SHLIB, ("OpenBLAS: " + failure).c_str());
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
    return b;  // the handle stays open for the life of the process
}

}  // namespace

bool blas_threads_fixed(const char* setting) {
    // The library reads the number as atoi does: leading blanks and a sign, then digits.
    return setting && std::strtol(setting, nullptr, 10) > 0;
}

int32_t blas_thread_cap(uint64_t limit, uint64_t in_use, int32_t processors) {
    const uint64_t most = uint64_t(std::max(processors, 1));
    const uint64_t left = limit > in_use ? limit - in_use : 0;
    return int32_t(std::clamp<uint64_t>(left / 2 / blas_thread_address_space, 1, most));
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
