#include "tpool.h"

#include "core/memory.h"

#include <cfenv>
#include <chrono>
#include <csignal>

namespace tl {

namespace {

constexpr int64_t described_block_bytes_per_unit = 960;
constexpr int64_t thread_stack_min = 256 * 1024;

constexpr int64_t full_block_bytes() {
    int64_t most = 0;
    for (uint32_t e = 1; e <= tpool_scratch_element_max; ++e) {
        int64_t bytes = tpool_block_length(e) * e;
        if (bytes > most) most = bytes;
    }
    return most;
}
// The u x 960 bytes of the default unit are 32 elements short of a block of 8-byte elements;
// blocks are at least this large instead. Multiples of 64 keep every block 64-byte aligned.
constexpr int64_t min_block_bytes = (full_block_bytes() + 63) & ~int64_t(63);
static_assert(min_block_bytes == 31744);

int32_t effective_unit(int32_t unit) { return unit > 0 ? unit : 32; }

// Set while this thread runs a part, so a kernel cannot start a job on the pool it runs on.
thread_local bool in_pool_part = false;

inline void* operand_address(void* base, int32_t stride, int32_t scratch, int64_t first,
                             uint8_t* const* blocks) {
    if (scratch >= 0) return blocks[scratch];
    // Unsigned arithmetic: a negative stride wraps to the right address without overflow.
    return reinterpret_cast<void*>(uintptr_t(base) + uint64_t(first) * uint64_t(int64_t(stride)));
}

inline void call_step(const s_kernel_step& step, kernel_args& args, int64_t count, int64_t first,
                      uint8_t* const* blocks) {
    args.count = count;
    args.first = first;
    args.a = operand_address(step.base_a, step.stride_a, step.scratch_a, first, blocks);
    args.b = operand_address(step.base_b, step.stride_b, step.scratch_b, first, blocks);
    args.result =
        operand_address(step.base_result, step.stride_result, step.scratch_result, first, blocks);
    args.extra = step.extra;
    step.kernel(&args);
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a thread polls a hand-over flag before it sleeps: long enough to bridge the gap
// between the element loops of consecutive operators, short enough to cost nothing idle.
constexpr auto hand_over_poll = std::chrono::microseconds(50);

// Polls until ready() holds or the poll time is over; true when it holds.
template <class F>
bool poll_briefly(F ready) {
    if (ready()) return true;
    const auto until = std::chrono::steady_clock::now() + hand_over_poll;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            cpu_relax();
            if (ready()) return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

bool valid_scratch_index(int32_t k) { return k >= tpool_no_scratch && k < tpool_scratch_blocks; }

}  // namespace

int64_t tpool_scratch_block_bytes(int32_t unit) {
    int64_t described = int64_t(effective_unit(unit)) * described_block_bytes_per_unit;
    return described > min_block_bytes ? described : min_block_bytes;
}

// ---- worker side ----

void c_tpool_worker::run_part() {
    s_worker_job& job = *pool->current_job;
    kernel_args args{};
    args.worker = this;
    args.job = &job;
    if (job.step_count == 0) return;
    if (job.step_count == 1) {
        call_step(job.steps[0], args, count, first, scratch_blocks);
        return;
    }
    int64_t block = tpool_block_length(job.element_size);
    for (int64_t done = 0; done < count; done += block) {
        int64_t n = count - done < block ? count - done : block;
        for (uint32_t s = 0; s < job.step_count; ++s)
            call_step(job.steps[s], args, n, first + done, scratch_blocks);
    }
}

// A failure in a part is kept in the pool; the caller raises it after every part is done.
void c_tpool_worker::run_guarded() {
    in_pool_part = true;
    try {
        run_part();
    } catch (const c_error& error) {
        pool->store_error(error);
    } catch (...) {
        pool->store_foreign_error(std::current_exception());
    }
    in_pool_part = false;
}

void c_tpool_worker::spawn() {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) raise_error_number(E_THREAD, rc);
    size_t stack = 0;
    if (pthread_attr_getstacksize(&attr, &stack) == 0 && stack < size_t(thread_stack_min))
        pthread_attr_setstacksize(&attr, size_t(thread_stack_min));
    // Workers run kernels only: asynchronous signals (Ctrl+C, SIGPIPE) stay with the other
    // threads. The new thread inherits the mask in force while it is made.
    sigset_t all, old;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, sig);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    rc = pthread_create(&thread, &attr, &c_tpool_worker::thread_main, this);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) raise_error_number(E_THREAD, rc);
    has_thread = true;
}

void c_tpool_worker::start() {
    if (!has_thread) spawn();
    state = STATE_STARTED;
    stolen_ = false;
    phase_.store(PART_POSTED, std::memory_order_seq_cst);
    // A sleeper sets its flag under the lock before its last look at the phase, so either it
    // sees the part or it is seen sleeping here; a polling worker needs no wake.
    if (sleeping_.load(std::memory_order_seq_cst)) {
        { std::lock_guard<std::mutex> hold(pool->lock_); }
        wake_.notify_one();
    }
}

void c_tpool_worker::join() {
    if (claim()) {
        // Part of the caller's own job: its flags are raised on the caller already.
        run_guarded();
        stolen_ = true;
        fp_flags_ = 0;
    } else {
        auto finished = [this] { return phase_.load(std::memory_order_seq_cst) == PART_DONE; };
        if (!poll_briefly(finished)) {
            std::unique_lock<std::mutex> hold(pool->lock_);
            pool->caller_sleeping_.store(true, std::memory_order_seq_cst);
            pool->done_.wait(hold, finished);
            pool->caller_sleeping_.store(false, std::memory_order_relaxed);
        }
    }
    phase_.store(PART_IDLE, std::memory_order_relaxed);
    state = STATE_JOINED;
}

void* c_tpool_worker::thread_main(void* record) {
    auto* self = static_cast<c_tpool_worker*>(record);
    c_tpool* pool = self->pool;
    auto called = [self] {
        return self->phase_.load(std::memory_order_seq_cst) == PART_POSTED ||
               self->quit_.load(std::memory_order_seq_cst);
    };
    for (;;) {
        if (!poll_briefly(called)) {
            std::unique_lock<std::mutex> hold(pool->lock_);
            self->sleeping_.store(true, std::memory_order_seq_cst);
            self->wake_.wait(hold, called);
            self->sleeping_.store(false, std::memory_order_relaxed);
        }
        if (self->quit_.load(std::memory_order_acquire)) break;
        if (!self->claim()) continue;  // the caller took the part
        // Parts run in the caller's floating-point environment, and report only what they raise.
        fesetenv(&pool->fp_env_);
        feclearexcept(FE_ALL_EXCEPT);
        self->run_guarded();
        self->fp_flags_ = fetestexcept(FE_ALL_EXCEPT);
        self->phase_.store(PART_DONE, std::memory_order_seq_cst);
        if (pool->caller_sleeping_.load(std::memory_order_seq_cst)) {
            { std::lock_guard<std::mutex> hold(pool->lock_); }
            pool->done_.notify_one();
        }
    }
    return nullptr;
}

// ---- pool side ----

int64_t c_tpool::scratch_bytes_needed(int32_t workers, int32_t unit) {
    return int64_t(workers > 0 ? workers : 0) * tpool_scratch_blocks *
           tpool_scratch_block_bytes(unit);
}

void c_tpool::init(int32_t maximum, int32_t extra, int32_t unit, void* block, int64_t size) {
    destroy();
    max_workers = maximum > 0 ? maximum : 1;  // worker 0 is the calling thread's record
    extra_workers = extra > 0 ? extra : 0;
    threads_in_use = max_workers;
    error_flag = false;
    started = 0;
    error_slot = c_error(E_UNKNOWN);
    foreign_error_ = nullptr;
    int32_t n = worker_count();
    worker_scratch = mem_alloc<uint8_t*>(size_t(n));
    for (int32_t i = 0; i < n; ++i) worker_scratch[i] = nullptr;
    workers = std::make_unique<c_tpool_worker[]>(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        c_tpool_worker& w = workers[i];
        w.index = i;
        w.pool = this;
        w.work_buffer = static_cast<uint8_t*>(mem_alloc_bytes(size_t(tpool_work_buffer_bytes)));
        w.work_used = 0;
        w.work_capacity = tpool_work_buffer_bytes;
    }
    set_scratch(unit, block, size);
}

void c_tpool::set_scratch(int32_t unit, void* block, int64_t size) {
    int32_t n = worker_count();
    int32_t u = effective_unit(unit);
    if (block && size < scratch_bytes_needed(n, u)) raise_error_text(E_INTERN, "scratch size");
    scratch_unit = u;
    scratch_block = static_cast<uint8_t*>(block);
    scratch_size = block ? size : 0;
    int64_t block_bytes = block ? tpool_scratch_block_bytes(u) : 0;
    scratch_per_worker = block_bytes * tpool_scratch_blocks;
    for (int32_t i = 0; i < n; ++i) {
        c_tpool_worker& w = workers[i];
        uint8_t* start = block ? scratch_block + int64_t(i) * scratch_per_worker : nullptr;
        w.scratch_start = start;
        w.scratch_bytes = scratch_per_worker;
        w.block_bytes = block_bytes;
        for (int k = 0; k < tpool_scratch_blocks; ++k)
            w.scratch_blocks[k] = start ? start + k * block_bytes : nullptr;
        worker_scratch[i] = start;
    }
}

void c_tpool::destroy() {
    if (workers) {
        int32_t n = worker_count();
        for (int32_t i = 0; i < n; ++i) {
            c_tpool_worker& w = workers[i];
            if (!w.has_thread) continue;
            w.quit_.store(true, std::memory_order_seq_cst);
            { std::lock_guard<std::mutex> hold(lock_); }
            w.wake_.notify_one();
            pthread_join(w.thread, nullptr);
            w.has_thread = false;
        }
        for (int32_t i = 0; i < n; ++i) mem_free(workers[i].work_buffer);
        workers.reset();
    }
    mem_free(worker_scratch);
    worker_scratch = nullptr;
    scratch_block = nullptr;
    current_job = nullptr;
}

void c_tpool::store_error(const c_error& error) {
    std::lock_guard<std::mutex> hold(lock_);
    if (error_flag) return;  // the first failure is the one reported
    error_slot = error;
    error_flag = true;
}

void c_tpool::store_foreign_error(std::exception_ptr error) {
    std::lock_guard<std::mutex> hold(lock_);
    if (error_flag) return;
    foreign_error_ = error;
    error_slot = c_error(E_UNKNOWN);
    error_flag = true;
}

// Refuses jobs whose kernels would run on nothing or write past a scratch block.
void c_tpool::check_job(const s_worker_job& job) const {
    if (in_pool_part) raise_error_text(E_INTERN, "nested pool job");
    if (!workers) raise_error_text(E_INTERN, "pool not made");
    if (job.step_count == 0) return;
    if (!job.steps) raise_error_text(E_INTERN, "job steps");
    bool uses_scratch = false;
    for (uint32_t s = 0; s < job.step_count; ++s) {
        const s_kernel_step& step = job.steps[s];
        if (!step.kernel) raise_error_text(E_INTERN, "job kernel");
        if (!valid_scratch_index(step.scratch_a) || !valid_scratch_index(step.scratch_b) ||
            !valid_scratch_index(step.scratch_result))
            raise_error_text(E_INTERN, "scratch index");
        uses_scratch |= step.scratch_a >= 0 || step.scratch_b >= 0 || step.scratch_result >= 0;
    }
    if (job.step_count > 1 && job.element_size == 0) raise_error_text(E_INTERN, "element size");
    if (!uses_scratch) return;
    if (!scratch_block) raise_error_text(E_INTERN, "no scratch");
    if (job.step_count > 1 && job.element_size > tpool_scratch_element_max)
        raise_error_text(E_INTERN, "scratch block");
}

void c_tpool::run(s_worker_job& job) {
    check_job(job);
    current_job = &job;
    if (job.parts <= 0) {
        job.parts = 1;
        job.chunk = job.count;
    }
    error_flag = false;
    foreign_error_ = nullptr;
    started = 0;

    if (job.parts == 1) {
        c_tpool_worker& w = workers[0];
        w.count = job.count > 0 ? job.count : 0;  // kernels never see a negative count
        w.first = 0;
        w.run_guarded();
    } else if (job.count > 0) {
        int64_t chunk = job.chunk;
        if (chunk <= 0) chunk = job.chunk = ((job.count / job.parts + 1) & ~int64_t(63)) + 64;
        // Never more parts than worker records; the last part allowed takes what is left,
        // so no element is skipped whatever chunk and parts the caller gave.
        int32_t limit = job.parts < worker_count() ? job.parts : worker_count();
        int32_t filled = 0;
        int64_t left = job.count;
        while (filled < limit && left > 0) {
            c_tpool_worker& w = workers[filled];
            w.first = job.count - left;
            w.count = filled == limit - 1 || chunk > left ? left : chunk;
            w.state = c_tpool_worker::STATE_NEW;
            left -= w.count;
            ++filled;
        }
        fegetenv(&fp_env_);
        for (int32_t i = 1; i < filled; ++i) {
            try {
                workers[i].start();
            } catch (...) {
                for (int32_t j = 1; j < i; ++j) workers[j].join();
                job.parts = 0;
                throw;
            }
            ++started;
        }
        workers[0].run_guarded();
        int raised = 0;
        for (int32_t i = 1; i < filled; ++i) {
            workers[i].join();
            raised |= workers[i].fp_flags_;
        }
        // Conditions that workers raised are reported as if the caller had raised them.
        if (raised) feraiseexcept(raised);
    }
    if (job.parts != 1) job.parts = 0;
    if (error_flag) {
        if (foreign_error_) std::rethrow_exception(foreign_error_);
        throw c_error(error_slot);
    }
}

void tpool_submit(c_tpool& pool, s_worker_job& job) {
    job.accelerator = 0;
    pool.run(job);
}

}  // namespace tl
