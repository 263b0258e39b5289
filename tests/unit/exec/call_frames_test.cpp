#include "exec/machine_test_util.h"

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "core/address_reservation.h"
#include "core/error.h"

#include <memory>
#include <string>
#include <vector>

namespace tl::test {
namespace {

using CallFrames = MachineTest;

// A call instruction of 4 units at the start of a unit's code, as the return address of frames.
void put_call(fake_unit& u) {
    u.code[0].set_header(OP_USERPRO, 4);
}

TEST_F(CallFrames, DeepRecursionGrowsTheFrameArray) {
    c_machine& m = *machine;
    fake_unit routine(UNIT_MODULE, 0, 1, 0, 1);
    put_call(routine);
    m.ip = routine.code.data();
    std::vector<s_call_frame*> seen;
    for (int i = 1; i <= 100; ++i) {
        m.push_frame(routine.as_exec());
        m.frame->line = i;
        m.frame->positional_count = i;
        m.ip = routine.code.data();
        EXPECT_EQ(m.frame_depth(), i);
    }
    // Grown from 32 records by n + n/8 + 64 at a time, the records kept.
    EXPECT_GE(m.frames_last - m.frames + 1, 100);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(m.frames[i].line, i);
        EXPECT_EQ(m.frames[i].unit, routine.as_exec());
        EXPECT_EQ(m.frames[i].first_extra, frame_vars_reserved);
    }
    for (int i = 100; i >= 1; --i) {
        EXPECT_EQ(m.frame->positional_count, i);
        m.pop_frame();
    }
    EXPECT_EQ(m.frame, m.frames);
    EXPECT_EQ(m.unit, main_unit.as_exec());
    EXPECT_THROW(m.pop_frame(), c_error);
}

// Pushes segments of the given sizes and pops them again. With the stack's reserved run a segment
// follows the one below it at once, whatever chunk ends it crosses; without it (the range refused)
// it never spans two chunks. Either way its cells are adjacent and the pops restore the end.
void push_and_pop_segments(c_machine& m, bool run) {
    fake_unit routine(UNIT_MODULE, 0, 2, 1, 5);
    routine.activations = 1;
    // The stack's chunk 10 holds indexes 1023 .. 2046; these sizes leave too little room at some point.
    const struct { uint32_t vars, temps, hidden; } sizes[] = {{5, 2, 1}, {900, 3, 0}, {200, 0, 2}, {5000, 1, 1}, {1, 0, 0}};
    std::vector<uint32_t> ends{m.segments_end()};
    std::vector<uint32_t> headers;
    for (const auto& s : sizes) {
        ++routine.activations;
        m.push_frame(routine.as_exec());
        c_data* first_var = m.new_segment(s.vars, s.temps, s.hidden);
        const uint32_t header = m.segment_top;
        EXPECT_EQ(uint32_t(m.frame->segment), header);
        const s_segment_header h = s_segment_header::read(m.segments.at(header));
        EXPECT_EQ(h.var_count, s.vars);
        EXPECT_EQ(h.temp_count(), s.temps);
        EXPECT_EQ(h.hidden_count(), s.hidden);
        EXPECT_EQ(h.previous, headers.empty() ? segment_bottom : headers.back());
        const uint32_t last = header + h.cell_count();
        if (run) {
            EXPECT_EQ(header, ends.back());
            EXPECT_EQ(h.skipped, 0u);
        } else {
            EXPECT_EQ(seg_chunk_of(header), seg_chunk_of(last)) << header;
        }
        EXPECT_EQ(&m.segments.at(last), &m.segments.at(header) + h.cell_count()) << header;
        EXPECT_EQ(m.segments_end(), last + 1);
        EXPECT_EQ(first_var, &m.segments.at(header) + 1 + s.temps + s.hidden);
        EXPECT_EQ(m.segments.at(header + 1).storage_kind(), s.temps ? uint32_t(STORAGE_TEMP) : s.hidden ? uint32_t(STORAGE_HIDDEN) : uint32_t(STORAGE_LOCAL));
        EXPECT_EQ(first_var[0].storage_kind(), uint32_t(STORAGE_LOCAL));
        EXPECT_TRUE(first_var[s.vars - 1].is_undef());
        // The activation's variables become segment 7 when installed.
        m.install_frame_segments(routine.as_exec());
        EXPECT_EQ(m.segment_table[SEG_VARIABLES], first_var);
        EXPECT_EQ(m.segment_table[SEG_TEMPS], &m.segments.at(header) + 1);
        first_var[0].set_long(int32_t(header));
        headers.push_back(header);
        ends.push_back(m.segments_end());
    }
    // Returning from each recursive activation restores the end exactly.
    for (size_t i = headers.size(); i-- > 0;) {
        EXPECT_EQ(m.segments_end(), ends[i + 1]);
        m.leave_recursive_routine();
        EXPECT_EQ(m.segments_end(), ends[i]);
        EXPECT_EQ(m.segment_top, i ? headers[i - 1] : segment_bottom);
    }
    EXPECT_EQ(m.frame, m.frames);
    EXPECT_EQ(routine.activations, 1);
    // The bottom header cannot be popped.
    m.push_frame(routine.as_exec());
    EXPECT_THROW(m.leave_recursive_routine(), c_error);
}

// A machine whose segment stack could not have its reserved range.
std::unique_ptr<c_machine> machine_without_stack_range() {
    refuse_next_reservations(1);
    auto m = std::make_unique<c_machine>(nullptr, nullptr);
    refuse_next_reservations(0);
    return m;
}

TEST_F(CallFrames, SegmentsLieInOneRunAndPopsRestoreTheEnd) {
    ASSERT_EQ(machine->segments.run_chunks, segment_stack_reserved_chunks);
    push_and_pop_segments(*machine, true);
    machine.reset();
    machine = machine_without_stack_range();
    ASSERT_EQ(machine->segments.run_chunks, 0u);
    push_and_pop_segments(*machine, false);
}

TEST_F(CallFrames, AReusedSegmentStartsEmptyWithItsKinds) {
    c_machine& m = *machine;
    fake_unit routine(UNIT_MODULE, 0, 2, 1, 3);
    routine.activations = 2;
    m.push_frame(routine.as_exec());
    c_data* vars = m.new_segment(3, 2, 1);
    const uint32_t header = m.segment_top;
    c_data* first = &m.segments.at(header) + 1;
    // Values that own data, a reference and a plain scalar in every group.
    first[0].set_string_cstr("temporary");
    first[1].set_long(7);
    first[2].set_string_cstr("hidden");
    vars[0].set_string_cstr("variable");
    vars[1].set_ref(&first[1]);
    vars[2].set_double(2.5);
    m.leave_recursive_routine();
    EXPECT_EQ(m.segments_end(), header);

    ++routine.activations;
    m.push_frame(routine.as_exec());
    ASSERT_EQ(m.new_segment(3, 2, 1), vars);
    const uint32_t kinds[] = {STORAGE_TEMP, STORAGE_TEMP, STORAGE_HIDDEN, STORAGE_LOCAL, STORAGE_LOCAL, STORAGE_LOCAL};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i].flags, c_data::FLAGS_UNDEF | (kinds[i] << c_data::SEGM_SHIFT));
        EXPECT_EQ(first[i].aux, 0u);
        EXPECT_EQ(first[i].pointer_word, nullptr);
        EXPECT_EQ(first[i].value.words[0], 0u);
        EXPECT_EQ(first[i].value.words[1], 0u);
    }
    m.leave_recursive_routine();
    EXPECT_EQ(m.frame, m.frames);
}

TEST_F(CallFrames, GrowingTheNewestSegmentInPlace) {
    c_machine& m = *machine;
    fake_unit routine(UNIT_MODULE, 0, 1, 0, 2);
    routine.activations = 2;
    m.push_frame(routine.as_exec());
    c_data* vars = m.new_segment(2, 1, 0);
    vars[1].set_long(42);
    const uint32_t header = m.segment_top;
    EXPECT_EQ(header, segment_bottom + 1);  // right after the bottom header
    // Within the reserved run the segment grows where it is, across chunk ends too: code holding
    // its cells keeps them.
    for (const uint32_t count : {3u, 2000u, 70000u}) {
        const uint32_t before = s_segment_header::read(m.segments.at(header)).var_count;
        m.grow_segment(count);
        EXPECT_EQ(m.segment_top, header);
        EXPECT_EQ(uint32_t(m.frame->segment), header);
        const s_segment_header h = s_segment_header::read(m.segments.at(header));
        EXPECT_EQ(h.var_count, before + count);
        EXPECT_EQ(&m.segments.at(header) + 2, vars);
        EXPECT_EQ(vars[1].value.i4, 42);
        EXPECT_EQ(vars[h.var_count - 1].storage_kind(), uint32_t(STORAGE_LOCAL));
        EXPECT_EQ(m.segments_end(), header + 1 + h.cell_count());
    }
    m.leave_recursive_routine();
    EXPECT_EQ(m.segments_end(), segment_stack_initial);
    EXPECT_EQ(m.segment_top, segment_bottom);
}

TEST_F(CallFrames, GrowingTheNewestSegmentPastItsChunkWithoutTheRunMovesIt) {
    machine.reset();
    machine = machine_without_stack_range();
    c_machine& m = *machine;
    fake_unit routine(UNIT_MODULE, 0, 1, 0, 2);
    routine.activations = 2;
    m.push_frame(routine.as_exec());
    c_data* vars = m.new_segment(2, 1, 0);
    vars[1].set_long(42);
    const uint32_t header = m.segment_top;
    // In place while the chunk has room.
    m.grow_segment(3);
    EXPECT_EQ(m.segment_top, header);
    EXPECT_EQ(s_segment_header::read(m.segments.at(header)).var_count, 5u);
    EXPECT_EQ(vars[1].value.i4, 42);
    EXPECT_EQ(vars[4].storage_kind(), uint32_t(STORAGE_LOCAL));
    // Past the chunk: every cell moves into a new, larger segment.
    m.grow_segment(2000);
    const uint32_t moved = m.segment_top;
    EXPECT_NE(moved, header);
    EXPECT_EQ(uint32_t(m.frame->segment), moved);
    const s_segment_header h = s_segment_header::read(m.segments.at(moved));
    EXPECT_EQ(h.var_count, 2005u);
    EXPECT_EQ(h.temp_count(), 1u);
    EXPECT_EQ(h.previous, segment_bottom);
    c_data* new_vars = &m.segments.at(moved) + 2;
    EXPECT_EQ(new_vars[1].type(), LONG);
    EXPECT_EQ(new_vars[1].value.i4, 42);
    EXPECT_TRUE(vars[1].is_undef());
    // Leaving drops the new segment and the old one it covers.
    m.leave_recursive_routine();
    EXPECT_EQ(m.segments_end(), segment_stack_initial);
    EXPECT_EQ(m.segment_top, segment_bottom);
}

// Four recursive activations; the one above the oldest (index 1) gains variables while the two
// above it run: they move up to make room, each still in one run of adjacent cells, with their
// values, their frames and every reference into them following. A held segment that would move
// refuses the growth, nothing changed; a held segment that only grows does not.
void grow_a_buried_segment(c_machine& m, bool run) {
    fake_unit routine(UNIT_MODULE, 0, 1, 0, 4);
    routine.activations = 1;
    m.push_frame(routine.as_exec());
    const struct { uint32_t vars, temps, hidden; } sizes[] = {{3, 1, 0}, {2, 2, 1}, {900, 0, 0}, {5, 1, 1}};
    std::vector<int64_t> frame_index;
    for (const auto& s : sizes) {
        ++routine.activations;
        m.push_frame(routine.as_exec());
        c_data* vars = m.new_segment(s.vars, s.temps, s.hidden);
        vars[0].set_long(int32_t(1000 + frame_index.size()));
        frame_index.push_back(m.frame - m.frames);
    }
    auto vars_of = [&](size_t k) {
        const s_call_frame& f = m.frames[frame_index[k]];
        const s_segment_header h = s_segment_header::read(m.segments.at(uint32_t(f.segment)));
        return &m.segments.at(uint32_t(f.segment)) + 1 + h.temp_count() + h.hidden_count();
    };
    // References across the segments, from below and from above the one that grows.
    vars_of(0)[1].set_ref(&vars_of(3)[0]);
    vars_of(3)[1].set_ref(&vars_of(1)[0]);
    vars_of(2)[899].set_ref(&vars_of(3)[0]);
    m.spare_cell.set_ref(&vars_of(2)[0]);
    m.install_frame_segments(routine.as_exec());
    const uint32_t grown = uint32_t(m.frames[frame_index[1]].segment);
    const uint32_t end = m.segments_end();

    // Held above: refused, nothing changed.
    m.frames[frame_index[3]].flags |= FRAME_HELD;
    EXPECT_EQ(m.grow_segment_at(grown, 300), 0u);
    EXPECT_EQ(m.segments_end(), end);
    EXPECT_EQ(s_segment_header::read(m.segments.at(grown)).var_count, 2u);
    m.frames[frame_index[3]].flags &= ~uint32_t(FRAME_HELD);

    // Held itself: it grows where it is.
    m.frames[frame_index[1]].flags |= FRAME_HELD;
    const c_data* held_first = vars_of(1);
    EXPECT_EQ(m.grow_segment_at(grown, 300), grown);
    EXPECT_EQ(vars_of(1), held_first);
    m.frames[frame_index[1]].flags &= ~uint32_t(FRAME_HELD);
    const s_segment_header h = s_segment_header::read(m.segments.at(grown));
    EXPECT_EQ(h.var_count, 302u);
    EXPECT_EQ(h.temp_count(), 2u);
    EXPECT_EQ(h.hidden_count(), 1u);
    for (uint32_t i = 2; i < 302; ++i) {
        ASSERT_TRUE(vars_of(1)[i].is_undef()) << i;
        ASSERT_EQ(vars_of(1)[i].storage_kind(), uint32_t(STORAGE_LOCAL)) << i;
    }
    // The segments above moved up, each in one run, the chain of headers and the frames with them.
    uint32_t below = grown;
    for (size_t k = 2; k < 4; ++k) {
        const s_call_frame& f = m.frames[frame_index[k]];
        const uint32_t header = uint32_t(f.segment);
        EXPECT_GT(header, below + s_segment_header::read(m.segments.at(below)).cell_count()) << k;
        const s_segment_header hk = s_segment_header::read(m.segments.at(header));
        EXPECT_EQ(hk.previous, below) << k;
        EXPECT_EQ(hk.var_count, sizes[k].vars) << k;
        EXPECT_EQ(&m.segments.at(header + hk.cell_count()), &m.segments.at(header) + hk.cell_count()) << k;
        if (f.segment_head) {
            EXPECT_EQ(f.segment_head, &m.segments.at(header)) << k;
        }
        if (run) {
            EXPECT_EQ(hk.skipped, 0u) << k;
        }
        below = header;
    }
    EXPECT_EQ(m.segment_top, below);
    EXPECT_EQ(m.segments_end(), below + 1 + s_segment_header::read(m.segments.at(below)).cell_count());
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(vars_of(k)[0].value.i4, int32_t(1000 + k)) << k;
    EXPECT_EQ(vars_of(0)[1].target, &vars_of(3)[0]);
    EXPECT_EQ(vars_of(3)[1].target, &vars_of(1)[0]);
    EXPECT_EQ(vars_of(2)[899].target, &vars_of(3)[0]);
    EXPECT_EQ(m.spare_cell.target, &vars_of(2)[0]);
    EXPECT_EQ(m.segment_table[SEG_VARIABLES], vars_of(3));
    // The newest grows as grow_segment grows it.
    EXPECT_EQ(m.grow_segment_at(m.segment_top, 2), m.segment_top);
    EXPECT_EQ(s_segment_header::read(m.segments.at(m.segment_top)).var_count, 7u);

    m.spare_cell.forget();
    for (size_t k = 4; k-- > 0;) m.leave_recursive_routine();
    EXPECT_EQ(m.segments_end(), segment_stack_initial);
    EXPECT_EQ(m.segment_top, segment_bottom);
    m.reset_to_main();
}

TEST_F(CallFrames, GrowingASegmentBelowTheNewestMovesTheOnesAbove) {
    grow_a_buried_segment(*machine, true);
    machine.reset();
    machine = machine_without_stack_range();
    grow_a_buried_segment(*machine, false);
}

TEST_F(CallFrames, LeavingAFirstActivation) {
    c_machine& m = *machine;
    fake_unit caller(UNIT_MODULE, 1, 1, 0, 1);
    fake_unit routine(UNIT_MODULE, 1, 2, 1, 2);
    caller.code[0].set_header(OP_USERPRO, 6);
    m.ip = caller.code.data();
    caller.activations = 1;
    m.push_frame(caller.as_exec());
    m.ip = caller.code.data();
    routine.activations = 1;
    m.push_frame(routine.as_exec());
    routine.temp(1)->set_long(3);
    routine.var(1)->set_double(2.5);
    routine.cells[0].set_long(9);  // own cells (literals) stay
    static int flushes = 0;
    flushes = 0;
    machine_hooks.flush_pending_releases = [](c_heap*) { ++flushes; };
    const code_unit* next = m.leave_routine();
    EXPECT_EQ(next, caller.code.data() + 6);
    EXPECT_EQ(m.unit, caller.as_exec());
    EXPECT_EQ(routine.activations, 0);
    EXPECT_TRUE(routine.temp(1)->is_undef());
    EXPECT_TRUE(routine.var(1)->is_undef());
    EXPECT_EQ(routine.var(1)->storage_kind(), uint32_t(STORAGE_LOCAL));
    EXPECT_EQ(routine.cells[0].value.i4, 9);
    EXPECT_EQ(flushes, 1);
}

TEST_F(CallFrames, ReturningIntoARecursiveCallerInstallsItsSegment) {
    c_machine& m = *machine;
    fake_unit routine(UNIT_MODULE, 0, 1, 0, 3);
    routine.vars = 2;  // cells for 3; the routine starts with 2 variables
    fake_unit helper(UNIT_MODULE, 0, 0, 0, 1);
    routine.code[0].set_header(OP_USERPRO, 4);
    routine.activations = 1;
    m.push_frame(routine.as_exec());
    m.ip = routine.code.data();
    routine.activations = 2;
    m.push_frame(routine.as_exec());
    c_data* vars = m.new_segment(2, 1, 0);
    m.ip = routine.code.data();
    helper.activations = 1;
    m.push_frame(helper.as_exec());
    // The routine was compiled again meanwhile with one more variable.
    routine.vars = 3;
    m.segment_table[SEG_VARIABLES] = nullptr;
    m.leave_routine();
    EXPECT_EQ(m.segment_table[SEG_VARIABLES], vars);
    EXPECT_EQ(s_segment_header::read(m.segments.at(m.segment_top)).var_count, 3u);
}

TEST_F(CallFrames, ExtraRecordsGoWithTheirFrame) {
    c_machine& m = *machine;
    fake_unit routine(UNIT_MODULE, 0, 0, 0, 0);
    m.push_frame(routine.as_exec());
    m.frame->first_extra = int32_t(m.frame_vars.size);
    for (int i = 0; i < 3; ++i) {
        s_frame_var& v = m.frame_vars.push();
        v.name = name("KW");
        v.cell.set_string_cstr("passed on");
    }
    m.frame->extra_count = 3;
    m.frame->flags |= FRAME_OWNS_EXTRA;
    m.pop_frame();
    EXPECT_EQ(m.frame_vars.size, uint32_t(frame_vars_reserved));
}

TEST_F(CallFrames, ScopeQueries) {
    c_machine& m = *machine;
    fake_unit a(UNIT_MODULE, 0, 0, 0, 0), b(UNIT_MODULE, 0, 0, 0, 0);
    fake_unit cmd(UNIT_COMMAND, 0, 0, 0, 0), exec_unit(UNIT_EXECUTE, 0, 0, 0, 0);
    cmd.scope = &main_unit;
    exec_unit.scope = &b;
    b.call_flags = call_flag_lifecycle;
    // $MAIN$ <- command <- A <- B <- EXECUTE text in B
    m.push_frame(cmd.as_exec());
    m.push_frame(a.as_exec());
    m.frame->segment = 0;
    m.push_frame(b.as_exec());
    m.frame->segment = 77;
    m.push_frame(exec_unit.as_exec());
    EXPECT_EQ(m.scope_level(), 3);
    int32_t seg = -1;
    EXPECT_EQ(m.module_at_level(0, &seg), b.as_exec());
    EXPECT_EQ(m.module_at_level(1, nullptr), main_unit.as_exec());
    EXPECT_EQ(m.module_at_level(2, nullptr), a.as_exec());
    EXPECT_EQ(m.module_at_level(3, &seg), b.as_exec());
    EXPECT_EQ(seg, 77);
    EXPECT_EQ(m.module_at_level(4, nullptr), nullptr);
    EXPECT_EQ(m.module_at_level(-1, nullptr), a.as_exec());
    EXPECT_EQ(m.module_at_level(-2, nullptr), main_unit.as_exec());
    EXPECT_EQ(m.module_at_level(-3, nullptr), nullptr);
    EXPECT_TRUE(m.in_lifecycle_method());
    EXPECT_EQ(m.find_command_frame(cmd.as_exec()), m.frames + 1);
    EXPECT_EQ(m.find_command_frame(a.as_exec()), m.frames + 2);
    EXPECT_EQ(m.find_command_frame(reinterpret_cast<c_exec*>(&seg)), nullptr);
    EXPECT_EQ(m.next_command_unit(nullptr), cmd.as_exec());
    EXPECT_EQ(m.next_command_unit(cmd.as_exec()), exec_unit.as_exec());
    EXPECT_EQ(m.next_command_unit(exec_unit.as_exec()), nullptr);
    m.pop_frame();
    m.pop_frame();
    EXPECT_FALSE(m.in_lifecycle_method());

    // CATCH records the position of the running instruction.
    m.ip = a.code.data() + 5;
    m.mark_catch();
    EXPECT_TRUE(m.frame->flags & FRAME_CATCH);
    EXPECT_EQ(m.frame->catch_position, 5);
    int32_t kind = -1;
    EXPECT_EQ(m.assign_context_at(0, kind), nullptr);
    EXPECT_EQ(kind, 0);
}

TEST_F(CallFrames, ResetToMainFromARecursiveRoutine) {
    c_machine& m = *machine;
    fake_unit cmd(UNIT_COMMAND, 0, 0, 0, 0);
    cmd.scope = &main_unit;
    fake_unit routine(UNIT_MODULE, 0, 1, 0, 2);
    fake_unit callback(UNIT_CALLBACK, 0, 0, 0, 0);
    callback.scope = &main_unit;
    for (fake_unit* u : {&cmd, &routine}) u->code[0].set_header(OP_USERPRO, 4);
    m.push_frame(cmd.as_exec());
    m.ip = cmd.code.data();
    routine.activations = 1;
    m.push_frame(routine.as_exec());
    routine.var(0)->set_long(1);
    for (int depth = 2; depth <= 4; ++depth) {
        m.ip = routine.code.data();
        routine.activations = depth;
        m.push_frame(routine.as_exec());
        m.new_segment(2, 1, 0)->set_long(depth);
    }
    m.push_frame(callback.as_exec());
    m.reset_to_main();
    EXPECT_EQ(m.frame, m.frames);
    EXPECT_EQ(m.unit, main_unit.as_exec());
    EXPECT_EQ(routine.activations, 0);
    EXPECT_EQ(m.segment_top, segment_bottom);
    EXPECT_EQ(m.segments_end(), segment_stack_initial);
    EXPECT_TRUE(routine.var(0)->is_undef());
}

TEST_F(CallFrames, SegmentTableForCommandsInRecursiveModules) {
    c_machine& m = *machine;
    fake_unit routine(UNIT_MODULE, 2, 1, 1, 2);
    fake_unit cmd(UNIT_EXECUTE, 1, 3, 1, 0);
    cmd.scope = &routine;
    // The stored form: the unit's own cells, the scope's variables.
    EXPECT_EQ(m.install_unit_segments(cmd.as_exec()), routine.var(0));
    EXPECT_EQ(m.segment_table[SEG_LITERALS], cmd.cells.get());
    EXPECT_EQ(m.segment_table[SEG_TEMPS], cmd.temp(0));
    EXPECT_EQ(m.segment_table[SEG_HIDDEN_TEMPS], cmd.temp(3));
    routine.activations = 2;
    m.push_frame(routine.as_exec());
    c_data* vars = m.new_segment(2, 1, 1);
    m.install_frame_segments(cmd.as_exec());
    EXPECT_EQ(m.segment_table[SEG_TEMPS], cmd.temp(0));
    EXPECT_EQ(m.segment_table[SEG_VARIABLES], vars);
    m.install_frame_segments(routine.as_exec());
    EXPECT_EQ(m.segment_table[SEG_TEMPS], vars - 2);
    EXPECT_EQ(m.segment_table[SEG_HIDDEN_TEMPS], vars - 1);
}

TEST_F(CallFrames, ReferencesFollowVariablesThatMove) {
    c_machine& m = *machine;
    // A real unit whose cells move: rebuilt in front of its variables, then grown.
    c_module owner(name("$MAIN$"), routine_kind_procedure);
    owner.kind = UNIT_MAIN;
    bool added = false;
    owner.add_variable(name("A"), added);
    owner.add_variable(name("B"), added);
    owner.add_variable_cells(2);
    owner.variables()[1].set_long(5);
    // A first activation holds B in its own cells, a later one in its segment, and the
    // executor's return cell holds it too.
    fake_unit routine(UNIT_MODULE, 0, 1, 0, 2);
    routine.activations = 1;
    m.push_frame(routine.as_exec());
    routine.var(0)->set_ref(&owner.variables()[1]);
    routine.activations = 2;
    m.push_frame(routine.as_exec());
    c_data* segment_var = m.new_segment(1, 0, 0);
    segment_var->set_ref(&owner.variables()[1]);
    m.spare_cell.set_ref(&owner.variables()[1]);
    c_data other;
    other.set_long(9);
    routine.var(1)->set_ref(&other);  // outside the cells that move: left alone

    auto expect_bound = [&](const char* when) {
        c_data* b = &owner.variables()[1];
        EXPECT_EQ(routine.var(0)->target, b) << when;
        EXPECT_EQ(segment_var->target, b) << when;
        EXPECT_EQ(m.spare_cell.target, b) << when;
        EXPECT_EQ(routine.var(1)->target, &other) << when;
        EXPECT_EQ(b->value.i4, 5) << when;
    };
    c_data literal;
    literal.set_int(7);
    c_data* literals[] = {&literal};
    const c_data* before = owner.variables();
    owner.install_cells(literals, 1, 3, 1);
    ASSERT_NE(owner.variables(), before);
    expect_bound("rebuilt");

    // Grown within its range, the unit keeps its cells where they are.
    before = owner.cells.data;
    ASSERT_TRUE(owner.cells.grows_in_place());
    for (int i = 0; i < 200; ++i) owner.add_variable(name(("V" + std::to_string(i)).c_str()), added);
    owner.add_variable_cells(200);
    ASSERT_EQ(owner.cells.data, before);
    expect_bound("grown in place");

    // Rebuilt without a range (refused), the next growth moves the cells into one.
    refuse_next_reservations(1);
    owner.install_cells(literals, 0, 2, 0);
    ASSERT_FALSE(owner.cells.grows_in_place());
    expect_bound("rebuilt without a range");
    before = owner.cells.data;
    owner.add_variable(name("W"), added);
    owner.add_variable_cells(1);
    ASSERT_NE(owner.cells.data, before);
    ASSERT_TRUE(owner.cells.grows_in_place());
    expect_bound("grown by moving");

    m.spare_cell.forget();
    m.reset_to_main();
}

}  // namespace
}  // namespace tl::test
