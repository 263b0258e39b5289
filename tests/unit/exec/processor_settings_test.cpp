// Applying !CPU: thread counts of the host record, planner and pool, and the scratch block.
#include "exec/processor_settings.h"

#include "machine_test_util.h"

#include "core/struct_desc.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "host/host_detect.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tl::test {
namespace {

// Fixed host figures, so the tests don't depend on the hardware they run on.
void four_processors(c_session*, int32_t& processors, int32_t& extra, int32_t& l1_kib) {
    processors = 4;
    extra = 0;
    l1_kib = 32;
}

std::atomic<int64_t> kernel_calls{0};
// The counter is atomic because a kernel may be called from pool threads as well as from the
// submitting one.
void count_calls(const kernel_args*) { ++kernel_calls; }

// Applying settings changes the host record and the planner's thread count, which belong to the
// process and not to the machine. The fixture saves both and puts them back, so no test leaks its
// thread count into the next.
struct ProcessorSettings : MachineTest {
    int32_t saved_host_threads = 0;
    int32_t saved_plan_threads = 0;

    void SetUp() override {
        MachineTest::SetUp();
        saved_host_threads = host_info()->thread_count;
        saved_plan_threads = tpool_threads_in_use();
        // Set before the machine is built, so a host query made during construction already gets
        // the fixed figures.
        machine_hooks.host_figures = four_processors;
        machine = std::make_unique<c_machine>(nullptr, nullptr);
    }
    void TearDown() override {
        host_info()->thread_count = saved_host_threads;
        tpool_set_threads_in_use(saved_plan_threads);
        MachineTest::TearDown();
    }
    // Returns how many parts the planner makes of n elements at the current thread count; the
    // chunk size is dropped.
    int32_t planned_parts(int64_t n) {
        int32_t parts = 0;
        int64_t chunk = 0;
        tpool_plan(32, n, &parts, &chunk);  // binary operators
        return parts;
    }
};

TEST_F(ProcessorSettings, ThreadCountReachesHostPlannerAndPool) {
    // The pair is processors first, threads second.
    apply_cpu_settings(*machine, {4, 4});
    EXPECT_EQ(host_info()->thread_count, 4);
    EXPECT_EQ(machine->pool->threads_in_use, 4);
    // 1 << 20 is 1048576 elements, enough for the planner to use every thread it is allowed, so
    // the parts equal the thread count.
    EXPECT_EQ(planned_parts(1 << 20), 4);

    apply_cpu_settings(*machine, {4, 1});
    EXPECT_EQ(host_info()->thread_count, 1);
    EXPECT_EQ(tpool_threads_in_use(), 1);
    EXPECT_EQ(planned_parts(1 << 20), 1);

    // Every job now runs as one part on the calling thread.
    kernel_calls = 0;
    s_kernel_step step{};
    // The kernel ignores its arguments, so the step asks for no scratch for either operand or the
    // result.
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = count_calls;
    s_worker_job job{};
    job.count = 1 << 20;
    job.element_size = 4;
    job.step_count = 1;
    job.parts = planned_parts(job.count);
    job.steps = &step;
    tpool_submit(*machine->pool, job);
    EXPECT_EQ(kernel_calls.load(), 1);
    // With a single part no worker is started.
    EXPECT_EQ(machine->pool->started, 0);
}

TEST_F(ProcessorSettings, ThreadCountsOutsideThePoolAreClamped) {
    // No planner division by zero, and never more parts than worker records.
    apply_cpu_settings(*machine, {4, 0});
    EXPECT_EQ(tpool_threads_in_use(), 1);
    apply_cpu_settings(*machine, {4, 64});
    EXPECT_EQ(tpool_threads_in_use(), machine->pool->worker_count());
}

TEST_F(ProcessorSettings, ScratchGrowsButNeverShrinks) {
    void* const first = machine->scratch_block;
    const int64_t first_size = machine->scratch_size;
    ASSERT_NE(first, nullptr);

    // One processor asks for 1 * 32 * 32768 = 1048576 bytes. The block is already at least that
    // large, so both address and size stay.
    apply_cpu_settings(*machine, {1, 4});
    EXPECT_EQ(machine->scratch_block, first);
    EXPECT_EQ(machine->scratch_size, first_size);

    // The division rounds down, so adding 2 asks for more than the present block. With 4194304
    // bytes it gives 4 + 2 = 6 processors and 6291456 bytes.
    const int32_t ncpu = int32_t(first_size / (32 * 32768)) + 2;
    apply_cpu_settings(*machine, {ncpu, 4});
    EXPECT_EQ(machine->scratch_size, int64_t(ncpu) * 32 * 32768);
    // The pool and its workers hold their own pointers into the block, so they must follow it when
    // it is replaced.
    EXPECT_EQ(machine->pool->scratch_block, machine->scratch_block);
    EXPECT_EQ(machine->pool->scratch_size, machine->scratch_size);
    EXPECT_EQ(machine->pool->workers[0].scratch_start, machine->scratch_block);

    void* const grown = machine->scratch_block;
    apply_cpu_settings(*machine, {1, 4});
    EXPECT_EQ(machine->scratch_block, grown);
}

TEST_F(ProcessorSettings, ReadsTheTagsByPosition) {
    c_struct_desc* d = c_struct_desc::create_anonymous();
    const char* tags[] = {"HW_VECTOR", "VECTOR_ENABLE", "HW_NCPU", "TPOOL_NTHREADS", "TPOOL_MIN_ELTS"};
    c_data v;
    for (int i = 0; i < 5; ++i) {
        if (i == 4)
            v.set_long64(100000);
        else
            v.set_long(0);
        d->add_named_tag(name(tags[i]), v);
    }
    v.release();
    d->finish();
    c_data cpu;
    cpu.set_struct(d);
    auto* base = static_cast<uint8_t*>(cpu.address());
    const int32_t ncpu = 6, threads = 3;
    // Processors and threads are read from the third and fourth tags. Unequal values, with zero in
    // the neighbouring tags, expose a read from the wrong position.
    std::memcpy(base + d->tag_view(2).offset, &ncpu, sizeof ncpu);
    std::memcpy(base + d->tag_view(3).offset, &threads, sizeof threads);
    const s_cpu_settings s = read_cpu_settings(cpu);
    EXPECT_EQ(s.hw_ncpu, 6);
    EXPECT_EQ(s.tpool_nthreads, 3);
    cpu.release();

    c_data wrong;
    wrong.set_long(1);
    // A scalar has no tags to read, so it raises an error.
    EXPECT_THROW(read_cpu_settings(wrong), c_error);
}

}  // namespace
}  // namespace tl::test
