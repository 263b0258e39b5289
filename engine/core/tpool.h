// The worker pool: runs a long element loop as parts on several threads at once.
// The first part runs on the calling thread; every part has finished before a run returns.
#pragma once

#include "core/error.h"
#include "core/kernel_args.h"

#include <pthread.h>

#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

namespace tl {

class c_tpool;

inline constexpr int tpool_scratch_blocks = 32;
inline constexpr int32_t tpool_no_scratch = -1;
inline constexpr int64_t tpool_work_buffer_bytes = 8000;

// One element-wise operation of a job. The pool reads the fields up to `extra`; the
// remaining words belong to whoever builds the step list.
struct s_kernel_step {
    void* base_a;
    void* base_b;
    void* base_result;
    int32_t stride_a;        // bytes between elements; 0 for a scalar operand
    int32_t stride_b;
    int32_t stride_result;
    int32_t scratch_a;       // -1: address the operand directly; k: scratch block k of the worker
    int32_t scratch_b;
    int32_t scratch_result;
    element_kernel kernel;
    uint64_t extra;          // handed to the kernel unchanged
    uint64_t builder_words[5];
};
static_assert(sizeof(s_kernel_step) == 104);

// A loop of `count` elements as a list of steps, usually built on the caller's stack.
struct s_worker_job {
    int64_t count;
    int64_t chunk;          // elements per part (all but the last); 0 lets the pool choose
    uint64_t reserved;
    uint32_t element_size;  // sets the block length of multi-step jobs
    uint32_t step_count;
    uint32_t accelerator;   // cleared by tpool_submit, not read by the pool
    int32_t parts;          // 0: one part; reset to 0 after a run of several parts
    s_kernel_step* steps;
};
static_assert(sizeof(s_worker_job) == 48);

// Elements per block when a part runs several steps: about 30 KB per operand, so
// intermediate results stay in the first-level cache.
constexpr int64_t tpool_block_length(uint32_t element_size) {
    return int64_t((30720 / element_size) & 0x7fe0) + 32;
}

// Largest element a job keeps in a scratch block (a string object).
inline constexpr uint32_t tpool_scratch_element_max = 32;

// Bytes of one scratch block for scratch unit u (KB of first-level cache): u x 960, but never
// less than a full element block of any element up to tpool_scratch_element_max bytes.
int64_t tpool_scratch_block_bytes(int32_t unit);

class c_tpool_worker {
public:
    enum : int32_t { STATE_NEW = 0, STATE_STARTED = 1, STATE_JOINED = 2 };

    int32_t state = STATE_NEW;
    bool detached = false;          // never set: workers are persistent and joined at destroy
    pthread_t thread{};
    bool has_thread = false;
    int64_t count = 0;              // the part: element count and first element
    int64_t first = 0;
    int32_t index = 0;
    uint8_t* work_buffer = nullptr; // private buffer for kernels that need one (counted)
    int64_t work_used = 0;
    int64_t work_capacity = 0;
    uint8_t* scratch_start = nullptr;
    uint8_t* scratch_blocks[tpool_scratch_blocks] = {};
    int64_t scratch_bytes = 0;      // per worker
    int64_t block_bytes = 0;        // per scratch block
    c_tpool* pool = nullptr;

    // Runs the current job's steps over this worker's part.
    void run_part();
    // Hands this worker its part: makes its thread on first use, then wakes it if it sleeps.
    // Raises E_THREAD when the thread cannot be made.
    void start();
    // Runs the part handed over by start() on the calling thread when the worker's thread has
    // not claimed it yet, else waits until it has finished.
    void join();
    // Thread entry: waits for parts until the pool is destroyed.
    static void* thread_main(void* record);

private:
    friend class c_tpool;
    void spawn();
    void run_guarded();

    // Hand-over of a part: posted by the caller, then claimed by this worker's thread or, when
    // the thread has not come to it by the time the caller is free, by the caller itself, so a
    // busy machine never leaves the caller waiting for a thread that is not running.
    enum : uint32_t { PART_IDLE = 0, PART_POSTED = 1, PART_CLAIMED = 2, PART_DONE = 3 };
    // Claims a posted part for the calling thread; false when the worker's thread has it.
    bool claim() {
        uint32_t posted = PART_POSTED;
        return phase_.compare_exchange_strong(posted, PART_CLAIMED, std::memory_order_acq_rel);
    }

    // The flags are polled for a short while, then waited for under the pool's lock (a sleeper
    // says so, and only then is it woken), so back-to-back jobs do not pay for a sleep and a wake.
    std::condition_variable wake_;
    std::atomic<uint32_t> phase_{PART_IDLE};
    std::atomic<bool> sleeping_{false};
    std::atomic<bool> quit_{false};
    bool stolen_ = false;           // the caller ran the last part itself
    int fp_flags_ = 0;              // floating-point exceptions raised by the last part
};

class c_tpool {
public:
    int32_t max_workers = 0;
    int32_t extra_workers = 0;
    int32_t threads_in_use = 0;
    int32_t scratch_unit = 32;
    bool error_flag = false;
    int32_t started = 0;            // parts handed to other threads in the current run
    int64_t scratch_size = 0;
    int64_t scratch_per_worker = 0;
    uint8_t* scratch_block = nullptr;  // the owner's area, cut among the workers
    uint8_t** worker_scratch = nullptr;  // start of each worker's scratch area (counted)
    std::unique_ptr<c_tpool_worker[]> workers;
    s_worker_job* current_job = nullptr;
    c_error error_slot{E_UNKNOWN};  // kept between runs; E_UNKNOWN until a part fails

    c_tpool() = default;
    c_tpool(const c_tpool&) = delete;
    c_tpool& operator=(const c_tpool&) = delete;
    ~c_tpool() { destroy(); }

    // Bytes of scratch area the owner must provide for `workers` workers.
    static int64_t scratch_bytes_needed(int32_t workers, int32_t unit);

    void init(int32_t maximum, int32_t extra, int32_t unit, void* block, int64_t size);
    // Cuts the owner's area among the workers; a null block leaves them without scratch.
    // Raises E_INTERN when the area is too small.
    void set_scratch(int32_t unit, void* block, int64_t size);
    void set_threads_in_use(int32_t threads) { threads_in_use = threads; }
    // Runs every part of the job; afterwards raises the first error a part raised.
    void run(s_worker_job& job);
    // Ends the worker threads and frees the worker records; the pool can be inited again.
    void destroy();

    int32_t worker_count() const { return max_workers + extra_workers; }

private:
    friend class c_tpool_worker;
    void store_error(const c_error& error);
    void store_foreign_error(std::exception_ptr error);
    void check_job(const s_worker_job& job) const;

    std::mutex lock_;
    std::condition_variable done_;  // a worker finished its part
    std::atomic<bool> caller_sleeping_{false};
    std::exception_ptr foreign_error_;  // a failure that was not a c_error
    std::fenv_t fp_env_{};              // the caller's environment for the current run
};

// Clears the job's accelerator word and runs the job on the pool.
void tpool_submit(c_tpool& pool, s_worker_job& job);

}  // namespace tl
