#include "formats/ncdf_probe_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tl {
namespace {

// The child's process id, left where the test can read it after the child is gone (volatile: a
// store before a loop that never ends is otherwise dropped).
volatile pid_t* child_pid = nullptr;

void note_child() { *child_pid = getpid(); }

int32_t returns_42(void*) {
    note_child();
    return 42;
}
int32_t faults(void*) {
    note_child();
    raise(SIGSEGV);
    return 0;
}
int32_t aborts(void*) {
    note_child();
    std::abort();
}
int32_t exits(void*) {
    note_child();
    _exit(0);
}
int32_t loops(void*) {
    note_child();
    volatile uint64_t turns = 0;
    for (;;) turns = turns + 1;
}
int32_t waits(void*) {
    note_child();
    for (;;) pause();
}
int32_t prints(void*) {
    note_child();
    std::printf("stray output\n");
    std::fflush(stdout);
    std::fprintf(stderr, "stray error\n");
    return 7;
}

class NcdfProbeProcess : public ::testing::Test {
protected:
    void SetUp() override {
        void* shared = mmap(nullptr, sizeof(pid_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        child_pid = static_cast<volatile pid_t*>(shared);
        *child_pid = 0;
    }
    void TearDown() override { munmap(const_cast<pid_t*>(child_pid), sizeof(pid_t)); }

    // The child ran, and it has been reaped: no zombie is left.
    void expect_reaped() const {
        ASSERT_GT(*child_pid, 0);
        errno = 0;
        EXPECT_EQ(waitpid(*child_pid, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
};

// How each kind of work ends; a time limit ends work that never does.
TEST_F(NcdfProbeProcess, EachEnd) {
    struct s_case {
        const char* name;
        int32_t (*work)(void*);
        s_probe_limits limits;
        e_probe_end end;
    };
    const s_case cases[] = {
        {"returns", returns_42, {}, e_probe_end::finished},
        {"faults", faults, {}, e_probe_end::crashed},
        {"aborts", aborts, {}, e_probe_end::crashed},
        {"exits without a result", exits, {}, e_probe_end::crashed},
        {"loops", loops, {1, 60}, e_probe_end::overran},
        {"waits", waits, {10, 1}, e_probe_end::overran},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.name);
        *child_pid = 0;
        const s_probe_outcome outcome = run_probe(c.work, nullptr, c.limits);
        EXPECT_EQ(int(outcome.end), int(c.end)) << c.name;
        if (c.end == e_probe_end::finished) {
            EXPECT_EQ(outcome.value, 42);
        }
        expect_reaped();
    }
}

// Nothing the child prints reaches the session's streams.
TEST_F(NcdfProbeProcess, OutputGoesNowhere) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const s_probe_outcome outcome = run_probe(prints, nullptr, {});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(int(outcome.end), int(e_probe_end::finished));
    EXPECT_EQ(outcome.value, 7);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    expect_reaped();
}

}  // namespace
}  // namespace tl
