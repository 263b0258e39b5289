// The extension library's hot paths timed inside a live session: scalar set/get pairs, operator
// calls on two DOUBLE scalars and function calls of N_ELEMENTS. Prints "name seconds" lines.
#include "toplevel/engine_entry.h"
#include "tlx.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// The session entry as it stood before main replaced it; run_in_session hands control on to its
// run.
tl::s_session_entry engine_entry;
// Globals, because the run hook receives only the startup options; main fills them before the
// session starts.
long long set_get_count = 0, op_count = 0, call_count = 0;

template <typename F>
double seconds(F&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The operands, the array and the call object are set up outside the timed bodies, so each figure
// covers its loop alone. The checks go to stderr: a set_get_count of 4 gives the total 0 + 1 + 2 +
// 3 = 6.
void run_loops() {
    tlx::c_data cell, left, right, sum, array, count;
    double total = 0;
    const double set_get = seconds([&] {
        for (long long i = 0; i < set_get_count; ++i) {
            cell.set_f8(double(i));
            total += cell.get_f8();
        }
    });
    left.set_f8(1.5);
    right.set_f8(2.5);
    const double ops = seconds([&] {
        for (long long i = 0; i < op_count; ++i) tlx::op_add(&left, &right, &sum);
    });
    const long long extents[] = {10};
    array.create_array(tlx::c_data::FLOAT, 1, extents);
    tlx::c_routine_call n_elements("n_elements", 1);
    n_elements.add_pos(&array);
    n_elements.set_return(&count);
    const double calls = seconds([&] {
        for (long long i = 0; i < call_count; ++i) n_elements.call();
    });
    std::printf("set_get %.6f\nop_add %.6f\ncall %.6f\n", set_get, ops, calls);
    std::fprintf(stderr, "checks: %g %g %d\n", total, sum.get_f8(), count.get_i4());
}

void run_in_session(const tl::s_startup_options& startup) {
    // The loops run first, inside the session, and the engine's own run follows with the same
    // options.
    run_loops();
    engine_entry.run(startup);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ours SET_GET_COUNT OP_COUNT CALL_COUNT\n");
        return 2;
    }
    set_get_count = std::stoll(argv[1]);
    op_count = std::stoll(argv[2]);
    call_count = std::stoll(argv[3]);
    // The entry must be saved before the install: read afterwards, its run would be
    // run_in_session, which would then call itself without end. The copy changes run alone and
    // keeps the other members.
    engine_entry = tl::session_entry();
    tl::s_session_entry timed = engine_entry;
    timed.run = run_in_session;
    tl::install_session_entry(timed);
    // Named strings give the engine writable, null-terminated arguments that outlive the tlmain
    // call; the count of 2 leaves out the closing null.
    std::string program = argv[0];
    std::string statement = "-e=exit";
    char* engine_args[] = {program.data(), statement.data(), nullptr};
    tl::tlmain(2, engine_args, nullptr, tl::engine_mode_console);
    return 0;
}
