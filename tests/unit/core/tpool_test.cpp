#include "core/tpool.h"

#include "core/error.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstring>
#include <mutex>
#include <numeric>
#include <set>
#include <vector>

namespace tl {
namespace {

// What one kernel call saw.
struct s_call {
    int step;
    int64_t count;
    int64_t first;
    void* a;
    void* b;
    void* result;
    int32_t worker;
    pthread_t thread;
    s_worker_job* job;
};

// Shared by the test kernels through the step's extra word.
struct s_recorder {
    std::mutex lock;
    std::vector<s_call> calls;
    int fail_worker = -1;   // the part whose kernel fails
    int64_t fail_code = E_OOM;
    bool raise_div_by_zero_on_workers = false;
    c_tpool* nested_pool = nullptr;

    std::vector<s_call> sorted_by_first() {
        std::vector<s_call> c = calls;
        std::sort(c.begin(), c.end(), [](const s_call& x, const s_call& y) {
            return x.first != y.first ? x.first < y.first : x.step < y.step;
        });
        return c;
    }
};

s_recorder* recorder_of(const kernel_args* args) { return reinterpret_cast<s_recorder*>(args->extra); }

void record(const kernel_args* args, int step) {
    s_recorder* r = recorder_of(args);
    std::lock_guard<std::mutex> hold(r->lock);
    r->calls.push_back({step, args->count, args->first, args->a, args->b, args->result,
                        args->worker ? args->worker->index : -1, pthread_self(), args->job});
}

// result[i] = first + i, as 64-bit integers.
void kernel_index(const kernel_args* args) {
    record(args, 0);
    s_recorder* r = recorder_of(args);
    if (args->worker && args->worker->index == r->fail_worker)
        throw c_error::with_number(int32_t(r->fail_code), args->worker->index);
    if (r->raise_div_by_zero_on_workers && args->worker && args->worker->index != 0) {
        volatile double zero = 0.0;
        volatile double q = 1.0 / zero;
        (void)q;
    }
    if (r->nested_pool) {
        s_worker_job inner{};
        inner.count = 1;
        r->nested_pool->run(inner);
    }
    auto* out = static_cast<int64_t*>(args->result);
    for (int64_t i = 0; i < args->count; ++i) out[i] = args->first + i;
}

void kernel_step1(const kernel_args* args) { record(args, 1); }
void kernel_step2(const kernel_args* args) { record(args, 2); }

// b[i] = a[i] * 2 through whatever addresses the pool hands over.
void kernel_double(const kernel_args* args) {
    auto* a = static_cast<const int64_t*>(args->a);
    auto* b = static_cast<int64_t*>(args->b);
    for (int64_t i = 0; i < args->count; ++i) b[i] = a[i] * 2;
}

// result[i] = a[i] + b[i]
void kernel_add(const kernel_args* args) {
    auto* a = static_cast<const int64_t*>(args->a);
    auto* b = static_cast<const int64_t*>(args->b);
    auto* c = static_cast<int64_t*>(args->result);
    for (int64_t i = 0; i < args->count; ++i) c[i] = a[i] + b[i];
}

s_kernel_step direct_step(element_kernel kernel, void* a, void* b, void* result, s_recorder* r) {
    s_kernel_step step{};
    step.base_a = a;
    step.base_b = b;
    step.base_result = result;
    step.stride_a = step.stride_b = step.stride_result = 8;
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = kernel;
    step.extra = reinterpret_cast<uint64_t>(r);
    return step;
}

s_worker_job make_job(int64_t count, int64_t chunk, int32_t parts, s_kernel_step* steps,
                      uint32_t step_count, uint32_t element_size = 8) {
    s_worker_job job{};
    job.count = count;
    job.chunk = chunk;
    job.element_size = element_size;
    job.step_count = step_count;
    job.accelerator = 0x55;
    job.parts = parts;
    job.steps = steps;
    return job;
}

// A pool with its own scratch area, as the executor makes it.
class TpoolTest : public testing::Test {
protected:
    void make_pool(int32_t workers, int32_t unit = 32) {
        pool_.destroy();
        mem_free(scratch_);
        scratch_size_ = c_tpool::scratch_bytes_needed(workers, unit);
        scratch_ = mem_alloc_bytes(size_t(scratch_size_));
        pool_.init(workers, 0, unit, scratch_, scratch_size_);
    }
    void SetUp() override { make_pool(4); }
    void TearDown() override {
        pool_.destroy();
        mem_free(scratch_);
    }

    c_tpool pool_;
    void* scratch_ = nullptr;
    int64_t scratch_size_ = 0;
};

void expect_indexes(const std::vector<int64_t>& out) {
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != int64_t(i)) {
            ADD_FAILURE() << "element " << i << " is " << out[i];
            return;
        }
}

TEST_F(TpoolTest, ConstructionState) {
    EXPECT_EQ(pool_.max_workers, 4);
    EXPECT_EQ(pool_.worker_count(), 4);
    EXPECT_EQ(pool_.threads_in_use, 4);
    EXPECT_EQ(pool_.error_slot.code, E_UNKNOWN);
    EXPECT_EQ(pool_.error_slot.arg_flags, 0u);
    EXPECT_FALSE(pool_.error_flag);
    for (int i = 0; i < 4; ++i) {
        const c_tpool_worker& w = pool_.workers[i];
        EXPECT_EQ(w.index, i);
        EXPECT_EQ(w.state, c_tpool_worker::STATE_NEW);
        EXPECT_EQ(w.work_capacity, 8000);
        EXPECT_EQ(w.work_used, 0);
        EXPECT_EQ(mem_block_size(w.work_buffer), 8000u);
        EXPECT_EQ(w.pool, &pool_);
    }
}

TEST_F(TpoolTest, CountedMemoryIsReturnedByDestroy) {
    int64_t before = mem_stats_read().current_bytes;
    {
        c_tpool pool;
        pool.init(3, 1, 32, nullptr, 0);
        // Four work buffers and the scratch table, each with its block header.
        EXPECT_EQ(mem_stats_read().current_bytes - before, 4 * (8000 + 16) + (4 * 8 + 16));
        EXPECT_EQ(pool.worker_count(), 4);
    }
    EXPECT_EQ(mem_stats_read().current_bytes, before);
}

TEST_F(TpoolTest, ScratchLayout) {
    struct {
        int32_t unit;
        int64_t block_bytes;
    } cases[] = {{32, 31744}, {1, 31744}, {0, 31744}, {64, 61440}, {256, 245760}};
    for (auto& c : cases) {
        make_pool(3, c.unit);
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(tpool_scratch_block_bytes(c.unit), c.block_bytes);
        EXPECT_EQ(pool_.scratch_per_worker, 32 * c.block_bytes);
        for (int i = 0; i < 3; ++i) {
            const c_tpool_worker& w = pool_.workers[i];
            uint8_t* start = static_cast<uint8_t*>(scratch_) + i * 32 * c.block_bytes;
            EXPECT_EQ(w.scratch_start, start);
            EXPECT_EQ(pool_.worker_scratch[i], start);
            EXPECT_EQ(w.block_bytes, c.block_bytes);
            for (int k = 0; k < 32; ++k) EXPECT_EQ(w.scratch_blocks[k], start + k * c.block_bytes);
        }
    }
    // A full block of elements of every size up to a string object fits one scratch block.
    for (uint32_t e = 1; e <= tpool_scratch_element_max; ++e)
        EXPECT_LE(tpool_block_length(e) * e, tpool_scratch_block_bytes(1)) << e;
    // An area smaller than the workers need is refused.
    EXPECT_THROW(pool_.set_scratch(256, scratch_, scratch_size_ - 1), c_error);
    EXPECT_NO_THROW(pool_.set_scratch(256, scratch_, scratch_size_));
}

TEST_F(TpoolTest, ZeroPartsRunsOnePartOnTheCaller) {
    s_recorder r;
    std::vector<int64_t> out(1000, -1);
    s_kernel_step step = direct_step(kernel_index, nullptr, nullptr, out.data(), &r);
    s_worker_job job = make_job(1000, 0, 0, &step, 1);
    tpool_submit(pool_, job);
    EXPECT_EQ(job.accelerator, 0u);
    EXPECT_EQ(job.parts, 1);
    EXPECT_EQ(job.chunk, 1000);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].count, 1000);
    EXPECT_EQ(r.calls[0].first, 0);
    EXPECT_EQ(r.calls[0].worker, 0);
    EXPECT_TRUE(pthread_equal(r.calls[0].thread, pthread_self()));
    EXPECT_EQ(r.calls[0].job, &job);
    expect_indexes(out);
}

struct s_split_case {
    int64_t count;
    int64_t chunk;
    int32_t parts;
    std::vector<std::pair<int64_t, int64_t>> expected;  // (first, count) per part, part order
};

TEST_F(TpoolTest, PartsCoverTheLoop) {
    const s_split_case cases[] = {
        {100, 64, 3, {{0, 64}, {64, 36}}},                    // elements run out first
        {1000, 250, 4, {{0, 250}, {250, 250}, {500, 250}, {750, 250}}},
        {1000, 300, 4, {{0, 300}, {300, 300}, {600, 300}, {900, 100}}},
        {1000, 100, 2, {{0, 100}, {100, 900}}},               // the last part takes the rest
        {1000, 64, 9, {{0, 64}, {64, 64}, {128, 64}, {192, 808}}},  // more parts than workers
        {1000, 0, 2, {{0, 512}, {512, 488}}},                 // chunk chosen by the pool
        {0, 64, 3, {}},
    };
    for (const s_split_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " / " << c.chunk << " / " << c.parts);
        s_recorder r;
        std::vector<int64_t> out(size_t(c.count), -1);
        s_kernel_step step = direct_step(kernel_index, nullptr, nullptr, out.data(), &r);
        s_worker_job job = make_job(c.count, c.chunk, c.parts, &step, 1);
        tpool_submit(pool_, job);
        EXPECT_EQ(job.parts, 0);
        std::vector<s_call> calls = r.sorted_by_first();
        ASSERT_EQ(calls.size(), c.expected.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first, c.expected[i].first);
            EXPECT_EQ(calls[i].count, c.expected[i].second);
            EXPECT_EQ(calls[i].worker, int32_t(i));  // worker i runs part i
            // Part 0 is the caller's; a part no worker thread has claimed yet may be too.
            if (i == 0) {
                EXPECT_TRUE(pthread_equal(calls[i].thread, pthread_self()));
            }
            EXPECT_EQ(calls[i].result, out.data() + calls[i].first);
        }
        EXPECT_EQ(pool_.started, int32_t(c.expected.empty() ? 0 : c.expected.size() - 1));
        for (size_t i = 1; i < c.expected.size(); ++i)
            EXPECT_EQ(pool_.workers[i].state, c_tpool_worker::STATE_JOINED);
        expect_indexes(out);
    }
}

TEST_F(TpoolTest, MultiStepJobRunsInBlocks) {
    struct {
        uint32_t element_size;
        int64_t count;
        std::vector<int64_t> blocks;
    } cases[] = {
        {8, 10000, {3872, 3872, 2256}},
        {1, 40000, {30752, 9248}},
        {16, 1952, {1952}},
        {32, 993, {992, 1}},
        {8, 0, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.element_size);
        s_recorder r;
        s_kernel_step steps[2] = {direct_step(kernel_step1, nullptr, nullptr, nullptr, &r),
                                  direct_step(kernel_step2, nullptr, nullptr, nullptr, &r)};
        s_worker_job job = make_job(c.count, 0, 1, steps, 2, c.element_size);
        tpool_submit(pool_, job);
        ASSERT_EQ(r.calls.size(), 2 * c.blocks.size());
        int64_t first = 0;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            for (int s = 0; s < 2; ++s) {
                const s_call& call = r.calls[2 * b + s];
                EXPECT_EQ(call.step, s + 1);
                EXPECT_EQ(call.count, c.blocks[b]);
                EXPECT_EQ(call.first, first);
            }
            first += c.blocks[b];
        }
        EXPECT_EQ(first, c.count);
    }
}

TEST_F(TpoolTest, ScratchOperandKeepsItsBlock) {
    // Step 1 doubles a into scratch block 0; step 2 adds that block to a into the result.
    const int64_t n = 10000;
    std::vector<int64_t> a(n), out(n, -1);
    std::iota(a.begin(), a.end(), 0);
    s_recorder r;
    s_kernel_step steps[2] = {direct_step(kernel_double, a.data(), nullptr, nullptr, &r),
                              direct_step(kernel_add, a.data(), nullptr, out.data(), &r)};
    steps[0].scratch_b = 0;
    steps[1].scratch_b = 0;
    // Record the scratch addresses through a wrapper kernel of the first step.
    static std::vector<void*> seen;
    static std::mutex seen_lock;
    seen.clear();
    steps[0].kernel = [](const kernel_args* args) {
        {
            std::lock_guard<std::mutex> hold(seen_lock);
            seen.push_back(args->b);
        }
        EXPECT_EQ(args->b, args->worker->scratch_blocks[0]);
        kernel_double(args);
    };
    for (int32_t parts : {1, 3}) {
        seen.clear();
        std::fill(out.begin(), out.end(), -1);
        s_worker_job job = make_job(n, parts == 1 ? n : 3400, parts, steps, 2);
        tpool_submit(pool_, job);
        for (int64_t i = 0; i < n; ++i)
            if (out[i] != 3 * i) {
                ADD_FAILURE() << "parts " << parts << " element " << i;
                break;
            }
        // One block address per worker that ran a part, whatever the number of blocks.
        std::set<void*> distinct(seen.begin(), seen.end());
        EXPECT_EQ(distinct.size(), size_t(parts));
        EXPECT_EQ(seen.size(), 3u);  // three blocks in one part, or one block in each of three
    }
}

TEST_F(TpoolTest, StridesAddressEachCall) {
    // Operand a is a scalar (stride 0), b runs backwards (negative stride).
    const int64_t n = 2000;
    std::vector<int64_t> b(n), out(n, -1);
    std::iota(b.begin(), b.end(), 0);
    int64_t scalar = 1000000;
    s_recorder r;
    s_kernel_step step = direct_step(kernel_add, &scalar, b.data() + (n - 1), out.data(), &r);
    step.stride_a = 0;
    step.stride_b = -8;
    // The kernel walks b forwards from the address it is given, so give it a forward view:
    // a kernel that honours the stride reads b[n-1-first-i].
    step.kernel = [](const kernel_args* args) {
        auto* a = static_cast<const int64_t*>(args->a);
        auto* b = static_cast<const int64_t*>(args->b);
        auto* c = static_cast<int64_t*>(args->result);
        for (int64_t i = 0; i < args->count; ++i) c[i] = *a + b[-i];
    };
    s_worker_job job = make_job(n, 640, 4, &step, 1);
    tpool_submit(pool_, job);
    for (int64_t i = 0; i < n; ++i)
        if (out[i] != 1000000 + (n - 1 - i)) {
            ADD_FAILURE() << "element " << i;
            break;
        }
}

TEST_F(TpoolTest, FailingPartIsRaisedAfterEveryPartFinished) {
    for (int fail_worker : {0, 1, 2, 3}) {
        SCOPED_TRACE(fail_worker);
        s_recorder r;
        r.fail_worker = fail_worker;
        std::vector<int64_t> out(4000, -1);
        s_kernel_step step = direct_step(kernel_index, nullptr, nullptr, out.data(), &r);
        s_worker_job job = make_job(4000, 1000, 4, &step, 1);
        try {
            tpool_submit(pool_, job);
            ADD_FAILURE() << "no error raised";
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_OOM);
            EXPECT_EQ(e.number, fail_worker);
        }
        EXPECT_EQ(r.calls.size(), 4u);  // every part ran
        for (int64_t i = 0; i < 4000; ++i) {
            bool in_failed_part = i / 1000 == fail_worker;
            if ((out[size_t(i)] == i) == in_failed_part) {
                ADD_FAILURE() << "element " << i;
                break;
            }
        }
        EXPECT_EQ(job.parts, 0);
        EXPECT_EQ(pool_.error_slot.code, E_OOM);
    }
    // The slot keeps the last error; the next run clears only the flag.
    s_recorder r;
    std::vector<int64_t> out(4000, -1);
    s_kernel_step step = direct_step(kernel_index, nullptr, nullptr, out.data(), &r);
    s_worker_job job = make_job(4000, 1000, 4, &step, 1);
    EXPECT_NO_THROW(tpool_submit(pool_, job));
    EXPECT_FALSE(pool_.error_flag);
    EXPECT_EQ(pool_.error_slot.code, E_OOM);
    expect_indexes(out);
}

TEST_F(TpoolTest, OnePartErrorIsRaisedToo) {
    s_recorder r;
    r.fail_worker = 0;
    r.fail_code = E_INTERN;
    int64_t out[10];
    s_kernel_step step = direct_step(kernel_index, nullptr, nullptr, out, &r);
    s_worker_job job = make_job(10, 0, 0, &step, 1);
    EXPECT_THROW(tpool_submit(pool_, job), c_error);
    EXPECT_EQ(pool_.error_slot.code, E_INTERN);
}

TEST_F(TpoolTest, SeveralFailuresReportOne) {
    // Every part fails: the error raised is one of theirs, once.
    s_recorder r;
    std::vector<int64_t> out(4000);
    s_kernel_step step = direct_step(
        [](const kernel_args* args) {
            record(args, 0);
            throw c_error::with_number(E_OOM, args->worker->index);
        },
        nullptr, nullptr, out.data(), &r);
    s_worker_job job = make_job(4000, 1000, 4, &step, 1);
    try {
        tpool_submit(pool_, job);
        ADD_FAILURE() << "no error raised";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_OOM);
        EXPECT_GE(e.number, 0);
        EXPECT_LE(e.number, 3);
    }
    EXPECT_EQ(r.calls.size(), 4u);
}

TEST_F(TpoolTest, OtherExceptionsAreRaisedAfterTheJoin) {
    s_recorder r;
    std::vector<int64_t> out(4000);
    s_kernel_step step = direct_step(
        [](const kernel_args* args) {
            record(args, 0);
            if (args->worker->index == 2) throw std::runtime_error("kernel");
        },
        nullptr, nullptr, out.data(), &r);
    s_worker_job job = make_job(4000, 1000, 4, &step, 1);
    EXPECT_THROW(tpool_submit(pool_, job), std::runtime_error);
    EXPECT_EQ(r.calls.size(), 4u);
}

// Back-to-back jobs race the caller against the workers for each part: whoever runs it, every
// part runs once, through its own worker record, and the caller returns only when all are done.
TEST_F(TpoolTest, EveryPartRunsOnceWhoeverTakesIt) {
    struct s_tally {
        std::atomic<int32_t> runs[4];
        std::atomic<int32_t> wrong_record{0};
    };
    static s_tally tally;
    std::vector<int64_t> out(4000);
    s_kernel_step step = direct_step(
        [](const kernel_args* args) {
            const int32_t w = args->worker ? args->worker->index : -1;
            if (w < 0 || w > 3 || args->first != int64_t(w) * 1000) tally.wrong_record.fetch_add(1);
            else tally.runs[w].fetch_add(1);
            auto* o = static_cast<int64_t*>(args->result);
            for (int64_t i = 0; i < args->count; ++i) o[i] = args->first + i;
        },
        nullptr, nullptr, out.data(), nullptr);
    for (int round = 0; round < 3000; ++round) {
        for (auto& r : tally.runs) r.store(0);
        std::fill(out.begin(), out.end(), -1);
        s_worker_job job = make_job(4000, 1000, 4, &step, 1);
        tpool_submit(pool_, job);
        for (int w = 0; w < 4; ++w) ASSERT_EQ(tally.runs[w].load(), 1) << "round " << round << " part " << w;
        ASSERT_EQ(out.back(), 3999) << round;
        ASSERT_EQ(out[1000], 1000) << round;
    }
    EXPECT_EQ(tally.wrong_record.load(), 0);
    expect_indexes(out);
}

TEST_F(TpoolTest, WorkerFloatingPointFlagsReachTheCaller) {
    s_recorder r;
    r.raise_div_by_zero_on_workers = true;
    std::vector<int64_t> out(4000);
    s_kernel_step step = direct_step(kernel_index, nullptr, nullptr, out.data(), &r);
    feclearexcept(FE_ALL_EXCEPT);
    s_worker_job job = make_job(4000, 1000, 4, &step, 1);
    tpool_submit(pool_, job);
    EXPECT_TRUE(fetestexcept(FE_DIVBYZERO));
    // A later run whose parts raise nothing adds nothing.
    r.raise_div_by_zero_on_workers = false;
    feclearexcept(FE_ALL_EXCEPT);
    job = make_job(4000, 1000, 4, &step, 1);
    tpool_submit(pool_, job);
    EXPECT_FALSE(fetestexcept(FE_DIVBYZERO));
}

TEST_F(TpoolTest, WorkersArePersistentAndHaveRoomyStacks) {
    static std::atomic<size_t> smallest_stack{SIZE_MAX};
    s_recorder r;
    std::vector<int64_t> out(4000);
    s_kernel_step step = direct_step(
        [](const kernel_args* args) {
            record(args, 0);
            pthread_attr_t attr;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                size_t size = 0;
                pthread_attr_getstacksize(&attr, &size);
                pthread_attr_destroy(&attr);
                if (args->worker->index != 0) {
                    size_t seen = smallest_stack.load();
                    while (size < seen && !smallest_stack.compare_exchange_weak(seen, size)) {
                    }
                }
            }
        },
        nullptr, nullptr, out.data(), &r);
    std::vector<pthread_t> first_run(4);
    for (int run = 0; run < 2; ++run) {
        r.calls.clear();
        s_worker_job job = make_job(4000, 1000, 4, &step, 1);
        tpool_submit(pool_, job);
        ASSERT_EQ(r.calls.size(), 4u);
        for (const s_call& c : r.calls) {
            if (pthread_equal(c.thread, pthread_self())) continue;  // run by the caller
            if (run == 0 || !first_run[size_t(c.worker)]) first_run[size_t(c.worker)] = c.thread;
            else EXPECT_TRUE(pthread_equal(first_run[size_t(c.worker)], c.thread)) << c.worker;
        }
    }
    EXPECT_GE(smallest_stack.load(), size_t(256 * 1024));
}

TEST_F(TpoolTest, RefusesJobsItCannotRunSafely) {
    s_recorder r;
    int64_t out[64];
    s_kernel_step steps[2] = {direct_step(kernel_step1, nullptr, nullptr, out, &r),
                              direct_step(kernel_step2, nullptr, nullptr, out, &r)};
    struct {
        const char* what;
        uint32_t element_size;
        uint32_t step_count;
        int32_t scratch;
        element_kernel kernel;
    } cases[] = {
        {"no element size", 0, 2, -1, kernel_step2},
        {"element too big for a scratch block", 40, 2, 0, kernel_step2},
        {"scratch index out of range", 8, 1, 32, kernel_step2},
        {"scratch index below -1", 8, 1, -2, kernel_step2},
        {"no kernel", 8, 2, -1, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.calls.clear();
        steps[1].scratch_a = c.scratch;
        steps[0].scratch_a = c.step_count == 1 ? c.scratch : -1;
        steps[1].kernel = c.kernel;
        s_worker_job job = make_job(64, 0, 0, steps, c.step_count, c.element_size);
        try {
            tpool_submit(pool_, job);
            ADD_FAILURE() << "accepted";
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INTERN);
        }
        EXPECT_TRUE(r.calls.empty());
    }
    // A pool given no scratch area refuses steps that name a scratch block.
    c_tpool bare;
    bare.init(2, 0, 32, nullptr, 0);
    steps[0].scratch_a = 0;
    s_worker_job job = make_job(64, 0, 0, steps, 1, 8);
    EXPECT_THROW(tpool_submit(bare, job), c_error);
}

TEST_F(TpoolTest, KernelCannotStartAJobOnItsOwnPool) {
    s_recorder r;
    r.nested_pool = &pool_;
    std::vector<int64_t> out(4000);
    s_kernel_step step = direct_step(kernel_index, nullptr, nullptr, out.data(), &r);
    s_worker_job job = make_job(4000, 1000, 4, &step, 1);
    try {
        tpool_submit(pool_, job);
        ADD_FAILURE() << "accepted";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
    }
    EXPECT_EQ(r.calls.size(), 4u);
    // The pool still works afterwards.
    r.nested_pool = nullptr;
    job = make_job(4000, 1000, 4, &step, 1);
    EXPECT_NO_THROW(tpool_submit(pool_, job));
    expect_indexes(out);
}

TEST_F(TpoolTest, StressManySmallJobs) {
    make_pool(8);
    // Sum kernel: adds its part's elements into the slot of its worker.
    struct s_sum_args {
        const int64_t* data;
        int64_t sums[8];
    };
    const int64_t n = 3000;
    std::vector<int64_t> data(n);
    std::iota(data.begin(), data.end(), 1);
    s_sum_args args{data.data(), {}};
    s_kernel_step step{};
    step.base_a = data.data();
    step.stride_a = 8;
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.extra = reinterpret_cast<uint64_t>(&args);
    step.kernel = [](const kernel_args* k) {
        auto* s = reinterpret_cast<s_sum_args*>(k->extra);
        auto* a = static_cast<const int64_t*>(k->a);
        int64_t sum = 0;
        for (int64_t i = 0; i < k->count; ++i) sum += a[i];
        s->sums[k->worker->index] += sum;
    };
    const int runs = 5000;
    int64_t failures = 0;
    for (int run = 0; run < runs; ++run) {
        std::fill(std::begin(args.sums), std::end(args.sums), 0);
        int32_t parts = 1 + run % 8;
        int64_t chunk = ((n / parts + 1) & ~int64_t(63)) + 64;
        s_worker_job job = make_job(n - run % 7, chunk, parts, &step, 1);
        tpool_submit(pool_, job);
        int64_t m = n - run % 7;
        int64_t total = std::accumulate(std::begin(args.sums), std::end(args.sums), int64_t(0));
        if (total != m * (m + 1) / 2) ++failures;
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(TpoolTest, DestroyEndsWorkersAndAllowsInitAgain) {
    s_recorder r;
    std::vector<int64_t> out(4000);
    s_kernel_step step = direct_step(kernel_index, nullptr, nullptr, out.data(), &r);
    s_worker_job job = make_job(4000, 1000, 4, &step, 1);
    tpool_submit(pool_, job);
    make_pool(2);
    std::fill(out.begin(), out.end(), -1);
    job = make_job(4000, 2048, 2, &step, 1);
    tpool_submit(pool_, job);
    expect_indexes(out);
}

}  // namespace
}  // namespace tl
