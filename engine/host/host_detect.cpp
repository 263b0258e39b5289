#include "host/host_detect.h"

#include "core/tpool_plan.h"
#include "host/host_time.h"

#include <dirent.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace tl {

namespace {

s_host_info host_record{};
bool mhz_unmeasured = false;  // the counter's speed is still to be measured

// ---- processor ----------------------------------------------------------------------------------

// Leaf-1 bits: (feature, register is EDX, bit).
struct s_leaf1_bit {
    uint32_t feature;
    bool edx;
    int bit;
};
constexpr s_leaf1_bit leaf1_bits[] = {
    {HOST_SSE2, true, 26},   {HOST_SSE3, false, 0},        {HOST_SSSE3, false, 9},
    {HOST_SSE41, false, 19}, {HOST_SSE42, false, 20},      {HOST_POPCNT, false, 23},
    {HOST_CMPXCHG16B, false, 13}, {HOST_TSC, true, 4},
};
constexpr uint32_t leaf1_osxsave_avx = (1u << 27) | (1u << 28);
constexpr uint64_t xcr0_xmm_ymm = 0x6;
constexpr uint32_t leaf7_avx2 = 1u << 5;
constexpr uint32_t leaf7_avx512 = 0xC0030000u;

s_host_probe probe_processor() {
    s_host_probe probe{};
#if defined(__x86_64__) || defined(__i386__)
    uint32_t a = 0, b = 0, c = 0, d = 0;
    probe.max_leaf = __get_cpuid_max(0, nullptr);
    if (probe.max_leaf >= 1) {
        __cpuid_count(1, 0, a, b, c, d);
        probe.leaf1_ecx = c;
        probe.leaf1_edx = d;
        if ((c & leaf1_osxsave_avx) == leaf1_osxsave_avx) {
            uint32_t lo = 0, hi = 0;
            __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            probe.xcr0 = (uint64_t(hi) << 32) | lo;
        }
    }
    if (probe.max_leaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        probe.leaf7_ebx = b;
    }
    if (probe.max_leaf >= 0x16) {
        __cpuid_count(0x16, 0, a, b, c, d);
        probe.leaf22_eax = a;
    }
#endif
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) probe.processors = CPU_COUNT(&set);
    if (probe.processors <= 0) probe.processors = int32_t(sysconf(_SC_NPROCESSORS_ONLN));
    return probe;
}

// ---- caches -------------------------------------------------------------------------------------

bool read_line(const std::string& file, std::string& out) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    char buffer[256];
    bool ok = std::fgets(buffer, sizeof buffer, f) != nullptr;
    std::fclose(f);
    if (!ok) return false;
    out = buffer;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return true;
}

// "48K", "2048K", "32M" in bytes.
int64_t cache_size_bytes(const std::string& text) {
    char* end = nullptr;
    int64_t value = std::strtoll(text.c_str(), &end, 10);
    if (end && (*end == 'K' || *end == 'k')) value <<= 10;
    else if (end && (*end == 'M' || *end == 'm')) value <<= 20;
    return value > 0 ? value : 0;
}

struct s_cache_sums {
    int64_t level[4] = {};  // bytes per level, each shared cache counted once
    int32_t cpus = 0;       // logical processors listed
};

// The number of processors in a sysfs list such as "0-3,8,10-11".
int32_t listed_processors(const std::string& list) {
    int32_t count = 0;
    const char* p = list.c_str();
    while (*p) {
        char* end = nullptr;
        const long first = std::strtol(p, &end, 10);
        if (end == p) break;
        long last = first;
        p = end;
        if (*p == '-') {
            last = std::strtol(p + 1, &end, 10);
            p = end;
        }
        if (last >= first) count += int32_t(last - first + 1);
        if (*p != ',') break;
        ++p;
    }
    return count;
}

// The data and unified caches, read from one processor that stands for all of them: a cache
// shared by k of the n processors exists n / k times. Reading every processor's records takes a
// few hundred file opens, milliseconds at every start.
s_cache_sums sysfs_caches() {
    s_cache_sums sums;
    const std::string root = "/sys/devices/system/cpu/";
    DIR* dir = opendir(root.c_str());
    if (!dir) return sums;
    std::string first;  // the lowest-numbered processor with cache records
    long first_number = -1;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, "cpu", 3) != 0 || name[3] < '0' || name[3] > '9') continue;
        if (access((root + name + "/cache/index0").c_str(), F_OK) != 0) continue;
        ++sums.cpus;
        const long number = std::strtol(name + 3, nullptr, 10);
        if (first_number < 0 || number < first_number) {
            first_number = number;
            first = name;
        }
    }
    closedir(dir);
    if (sums.cpus == 0) return sums;
    for (int index = 0; index < 16; ++index) {
        std::string base = root + first + "/cache/index" + std::to_string(index) + "/";
        std::string level, type, size, shared;
        if (!read_line(base + "level", level)) break;
        if (!read_line(base + "type", type) || !read_line(base + "size", size)) continue;
        if (type != "Data" && type != "Unified") continue;
        int lv = std::atoi(level.c_str());
        if (lv < 1 || lv > 3) continue;
        int32_t sharing = read_line(base + "shared_cpu_list", shared) ? listed_processors(shared) : 1;
        if (sharing < 1) sharing = 1;
        const int64_t instances = (int64_t(sums.cpus) + sharing - 1) / sharing;
        sums.level[lv] += cache_size_bytes(size) * instances;
    }
    return sums;
}

int32_t clamp_kb(int64_t kb) { return kb > INT32_MAX ? INT32_MAX : int32_t(kb); }

void detect_caches(s_host_info& h) {
    s_cache_sums sums = sysfs_caches();
    if (sums.cpus > 0) {
        h.l1_data_kb = clamp_kb(sums.level[1] / (int64_t(sums.cpus) * 1024));
        h.l2_kb = clamp_kb(sums.level[2] / (int64_t(sums.cpus) * 1024));
        h.l3_kb = clamp_kb(sums.level[3] / 1024);
        return;
    }
    // No sysfs (containers may hide it): the C library's figures, per core.
    long l1 = sysconf(_SC_LEVEL1_DCACHE_SIZE), l2 = sysconf(_SC_LEVEL2_CACHE_SIZE),
         l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
    h.l1_data_kb = l1 > 0 ? clamp_kb(l1 / 1024) : 0;
    h.l2_kb = l2 > 0 ? clamp_kb(l2 / 1024) : 0;
    h.l3_kb = l3 > 0 ? clamp_kb(l3 / 1024) : 0;
}

// ---- memory and kernel --------------------------------------------------------------------------

int32_t detect_memory_mb() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    uint64_t mb = (uint64_t(info.totalram) * uint64_t(info.mem_unit ? info.mem_unit : 1)) >> 20;
    return mb > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(mb);
}

void detect_kernel(s_host_info& h) {
    struct utsname name {};
    if (uname(&name) != 0) return;
    unsigned major = 0, minor = 0;
    if (std::sscanf(name.release, "%u.%u", &major, &minor) >= 1) {
        h.os_major = major;
        h.os_minor = minor;
    }
}

}  // namespace

s_host_info* host_info() { return &host_record; }

uint32_t host_features_from(const s_host_probe& p) {
    uint32_t features = 0;
    if (p.max_leaf == 0) return 0;
    for (const s_leaf1_bit& b : leaf1_bits) {
        uint32_t reg = b.edx ? p.leaf1_edx : p.leaf1_ecx;
        if (reg & (1u << b.bit)) features |= b.feature;
    }
    if ((p.leaf1_ecx & leaf1_osxsave_avx) == leaf1_osxsave_avx && (p.xcr0 & xcr0_xmm_ymm) == xcr0_xmm_ymm)
        features |= HOST_AVX;
    if (p.max_leaf > 6 && (features & HOST_AVX)) {
        if (p.leaf7_ebx & leaf7_avx2) features |= HOST_AVX2;
        if ((p.leaf7_ebx & leaf7_avx512) == leaf7_avx512) features |= HOST_AVX512;
    }
    return features;
}

int32_t host_reported_mhz(const s_host_probe& p) {
    if (p.max_leaf <= 0x15) return 0;
    return int32_t(p.leaf22_eax & 0x7FFFFFFF);
}

int32_t host_clamp_processors(int32_t count) {
    if (count < 1) return 1;
    return count > 64 ? 64 : count;
}

int32_t host_measure_tsc_mhz() {
    // A short calibration instead of a second of busy work at every start: over 2 ms the two
    // clocks' reading errors (well under a microsecond) leave the figure within a few MHz.
    const double t0 = monotonic_seconds();
    const uint64_t c0 = read_tsc();
    timespec pause{0, 2'000'000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    const double t1 = monotonic_seconds();
    const uint64_t c1 = read_tsc();
    if (c1 <= c0 || t1 <= t0) return 0;
    double mhz = double(c1 - c0) / (t1 - t0) / 1e6 + 0.499;
    return mhz >= 1.0 && mhz < double(INT32_MAX) ? int32_t(mhz) : 0;
}

int32_t host_cpu_mhz() {
    s_host_info& h = host_record;
    if (mhz_unmeasured) {
        mhz_unmeasured = false;
        if (h.mhz == 0) h.mhz = host_measure_tsc_mhz();
    }
    return h.mhz;
}

void host_detect() {
    s_host_info& h = host_record;
    h.processor_count = h.thread_count = 0;
    h.features = h.features_in_use = 0;
    h.l1_data_kb = h.l2_kb = h.l3_kb = 0;
    h.mhz = 0;

    const s_host_probe probe = probe_processor();
    h.features = host_features_from(probe);
    h.mhz = host_reported_mhz(probe);
    h.memory_mb = detect_memory_mb();
    detect_kernel(h);
    h.sp_major = h.sp_minor = 0;
    detect_caches(h);
    mhz_unmeasured = h.mhz == 0 && (h.features & HOST_TSC);

    h.processor_count = host_clamp_processors(probe.processors);
    h.thread_count = h.processor_count;
    if (h.l1_data_kb == 0) h.l1_data_kb = 32;
    if (h.l2_kb == 0) h.l2_kb = 256;

    tpool_plan_table_fill();
    tpool_set_threads_in_use(h.thread_count);
}

void host_limit_processors(int32_t ncpu) {
    s_host_info& h = host_record;
    if (ncpu <= 0) return;
    if (ncpu < h.processor_count) h.processor_count = ncpu;
    h.thread_count = h.processor_count;
    tpool_set_threads_in_use(h.thread_count);
}

void host_set_l1_cache(int32_t kb) {
    if (kb <= 0) return;
    host_record.l1_data_kb = kb > 256 ? 256 : kb;
}

}  // namespace tl
