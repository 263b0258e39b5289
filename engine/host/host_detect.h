// What the machine offers: processor features and count, caches, speed, memory and the kernel
// version, found once per process and read everywhere afterwards.
#pragma once

#include <cstdint>

namespace tl {

// Processor feature bits.
enum e_host_feature : uint32_t {
    HOST_SSE2 = 0x1,
    HOST_SSE3 = 0x2,
    HOST_SSSE3 = 0x4,
    HOST_SSE41 = 0x8,
    HOST_SSE42 = 0x10,
    HOST_AVX = 0x20,
    HOST_AVX2 = 0x40,
    HOST_AVX512 = 0x80,
    HOST_CMPXCHG16B = 0x100,
    HOST_POPCNT = 0x200,
    HOST_TSC = 0x400,
    HOST_VECTOR_MASK = 0x1FF,  // the features that count as vector hardware
};

struct s_host_info {
    char** argv;
    int32_t argc;
    int32_t processor_count;  // 1..64
    int32_t thread_count;     // read by the planner as an unsigned 16-bit number
    uint32_t features;
    uint32_t features_in_use;
    int32_t l1_data_kb;  // per logical processor
    int32_t l2_kb;       // per logical processor
    int32_t l3_kb;       // whole machine
    int32_t mhz;         // 0: unknown
    int32_t memory_mb;
    int32_t extra_workers;
    uint32_t os_major;  // kernel release major.minor
    uint32_t os_minor;
    uint32_t sp_major;
    uint32_t sp_minor;
};

// The process-wide record (static storage, never freed).
s_host_info* host_info();

// The raw answers of the processor and the system; host_detect turns them into the record.
// Kept apart so that the rules can be checked without the machine at hand.
struct s_host_probe {
    uint32_t max_leaf;   // highest standard CPUID leaf
    uint32_t leaf1_ecx;
    uint32_t leaf1_edx;
    uint64_t xcr0;       // read only when leaf-1 ECX has OSXSAVE and AVX
    uint32_t leaf7_ebx;
    uint32_t leaf22_eax; // base frequency in MHz
    int32_t processors;  // usable processors (affinity mask)
};

// Feature bits from the CPUID registers (the XMM/YMM state test included).
uint32_t host_features_from(const s_host_probe& probe);
// The speed leaf when the processor has one (0 otherwise).
int32_t host_reported_mhz(const s_host_probe& probe);
// 0 becomes 1, above 64 becomes 64.
int32_t host_clamp_processors(int32_t count);
// Time-stamp-counter frequency against the monotonic clock over a few milliseconds; 0 when the
// counter is not usable.
int32_t host_measure_tsc_mhz();
// The host record's MHz. A processor that does not report its speed has its counter measured the
// first time the figure is asked for, not at every start: only profiling and the host listing
// need it.
int32_t host_cpu_mhz();

// Fills every field but argv, argc and extra_workers, the planning table and the planner's
// thread count.
void host_detect();

// Start-up settings: -ncpu (values > 0 lower the processor and thread counts) and -cache
// (1..256 sets the level-1 data size, above 256 gives 256, 0 and below leave it).
void host_limit_processors(int32_t ncpu);
void host_set_l1_cache(int32_t kb);

}  // namespace tl
