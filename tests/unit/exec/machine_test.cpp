#include "exec/machine_test_util.h"

#include "compiler/code_unit.h"
#include "compiler/compile_services.h"
#include "core/error.h"
#include "core/tpool.h"
#include "exec/random_mt.h"
#include "ops/op_tables.h"
#include "subscript/subscript_list.h"

#include <cstring>

namespace tl::test {
namespace {

using MachineState = MachineTest;

TEST_F(MachineState, ConstantsHoldTheirValuesAndAreReadOnly) {
    c_machine& m = *machine;
    // Slot 6 + t: the value one of numeric type t.
    for (int32_t t = BYTE; t <= DCOMPLEX; ++t) {
        c_data& c = m.constant(CONST_ONE_FIRST + uint32_t(t));
        EXPECT_TRUE(c.is_scalar()) << t;
        EXPECT_EQ(c.type(), t);
        double re = 0;
        // Reads the union member that belongs to the type, so a one written in another type's
        // representation fails even when the type code is right. The complex types must also have
        // a zero imaginary part.
        switch (t) {
        case BYTE: re = c.value.u1; break;
        case SBYTE: re = c.value.i1; break;
        case UINT: re = c.value.u2; break;
        case INT: re = c.value.i2; break;
        case ULONG: re = c.value.u4; break;
        case LONG: re = c.value.i4; break;
        case FLOAT: re = c.value.f4; break;
        case DOUBLE: re = c.value.f8; break;
        case ULONG64: re = double(c.value.u8); break;
        case LONG64: re = double(c.value.i8); break;
        case COMPLEX: re = c.value.c4[0]; EXPECT_EQ(c.value.c4[1], 0.0f); break;
        case DCOMPLEX: re = c.value.c8[0]; EXPECT_EQ(c.value.c8[1], 0.0); break;
        }
        EXPECT_EQ(re, 1.0) << t;
    }
    const struct { uint32_t slot; int32_t type; int64_t value; } small[] = {
        {CONST_BYTE_0, BYTE, 0}, {CONST_INT_0, INT, 0},   {CONST_LONG_0, LONG, 0},  {CONST_INT_2, INT, 2},
        {CONST_LONG_2, LONG, 2}, {CONST_INT_M1, INT, -1}, {CONST_LONG_M1, LONG, -1}, {CONST_INT_M2, INT, -2},
        {CONST_LONG_M2, LONG, -2},
    };
    for (const auto& s : small) {
        c_data& c = m.constant(s.slot);
        ASSERT_EQ(c.type(), s.type) << s.slot;
        // Picks the member by the row's type; the signed members widen with their sign, so the -2
        // held in an INT cell compares equal to the 64-bit -2.
        EXPECT_EQ(s.type == BYTE ? c.value.u1 : s.type == INT ? c.value.i2 : c.value.i4, s.value) << s.slot;
    }
    EXPECT_TRUE(m.constant(CONST_UNDEF).is_undef());
    // Undefined and null are separate states: a cell that is merely undefined must not pass for
    // null.
    EXPECT_FALSE(m.constant(CONST_UNDEF).is_null());
    EXPECT_TRUE(m.constant(CONST_NULL).is_null());
    ASSERT_EQ(m.constant(CONST_EMPTY_STRING).type(), STRING);
    EXPECT_EQ(m.constant(CONST_EMPTY_STRING).string_object()->length(), 0u);

    for (uint32_t i = 0; i < machine_constant_count; ++i) {
        c_data& c = m.constant(i);
        EXPECT_EQ(c.flags & c_data::FIXED_MASK, c_data::FIXED_MASK) << i;
        EXPECT_EQ(c.storage_kind(), uint32_t(STORAGE_CONST)) << i;
        // The failure line is reached only when no exception is thrown. The error must also carry
        // the address of the refused cell, not just the code.
        try {
            require_writable(c);
            ADD_FAILURE() << "constant " << i << " accepted a store";
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_FIXVAL);
            EXPECT_EQ(e.cell, &c);
        }
    }
    // The counterpart to the loop: an ordinary new cell is accepted, so the refusals above come
    // from the constants' flags and not from the check itself.
    c_data plain;
    EXPECT_NO_THROW(require_writable(plain));
}

TEST_F(MachineState, SegmentsAndStacksAfterConstruction) {
    c_machine& m = *machine;
    EXPECT_EQ(m.segment_table[SEG_CONSTANTS], m.constants);
    EXPECT_EQ(m.segment_table[SEG_SCRATCH2], m.scratch2);
    EXPECT_EQ(m.segment_table[SEG_SCRATCH3], m.scratch3);
    // An operand packs a segment number and an index; resolving it through the segment table must
    // give the address of constant 9 itself, not a copy.
    EXPECT_EQ(segment_value(m.segment_table, make_operand(SEG_CONSTANTS, 9)), &m.constants[9]);
    // Compares the whole flags word, so a stray bit fails as well as a wrong storage kind.
    for (const c_data& c : m.scratch2) EXPECT_EQ(c.flags, c_data::FLAGS_UNDEF | (STORAGE_REG << c_data::SEGM_SHIFT));
    for (uint32_t i = 0; i < machine_scratch3_count; ++i) {
        EXPECT_EQ(m.scratch3[i].storage_kind(), uint32_t(STORAGE_ALU));
        // The table starts as the identity, entry i pointing at cell i. The reverse lookup gives
        // the index for these cells and -1 for a null pointer or a cell of the other scratch
        // array.
        EXPECT_EQ(m.scratch3_table[i], &m.scratch3[i]);
        EXPECT_EQ(m.scratch_index(&m.scratch3[i]), int32_t(i));
    }
    EXPECT_EQ(m.scratch_index(&m.scratch2[0]), -1);
    EXPECT_EQ(m.scratch_index(nullptr), -1);

    EXPECT_EQ(m.segments_end(), segment_stack_initial);
    EXPECT_EQ(m.segment_top, segment_bottom);
    const s_segment_header first = s_segment_header::read(m.segments.at(0));
    EXPECT_EQ(first.var_count, segment_bottom - 1);
    const s_segment_header bottom = s_segment_header::read(m.segments.at(segment_bottom));
    // Or-ing the four fields gives zero only if each of them is zero.
    EXPECT_EQ(bottom.var_count | bottom.temp_counts | bottom.skipped | bottom.previous, 0u);

    EXPECT_EQ(m.frame, m.frames);
    // The last-frame pointer addresses the final usable frame, not one past it, hence the count
    // minus one.
    EXPECT_EQ(m.frames_last - m.frames, int64_t(frames_initial) - 1);
    EXPECT_EQ(m.frames[0].unit, main_unit.as_exec());
    EXPECT_EQ(m.unit, main_unit.as_exec());
    for (uint32_t i = 0; i < frames_initial; ++i) EXPECT_EQ(m.frames[i].first_extra, frame_vars_reserved);
    EXPECT_EQ(m.frame_vars.size, uint32_t(frame_vars_reserved));
    EXPECT_EQ(m.run_level, 0u);
    EXPECT_EQ(m.run_level_capacity, 1u);
    EXPECT_EQ(m.entry_clocks.size, 1u);
    EXPECT_EQ(m.except_level, 1);
    EXPECT_EQ(m.error_in_call, 1);
    EXPECT_EQ(m.assign_depth, -1);
    for (int64_t p : m.pool_positions) EXPECT_EQ(p, -1);
    EXPECT_EQ(m.handles->records.size, 1u);
    ASSERT_NE(m.subscript, nullptr);
    EXPECT_GE(m.subscript->dims.size, 10u);
    EXPECT_EQ(global_machine, &m);

    // The names it keeps are interned.
    EXPECT_EQ(m.name_extra, name("_EXTRA"));
    // These checks compare pointers, not characters: equal text at another address would fail.
    EXPECT_EQ(m.name_ref_extra, name("_REF_EXTRA"));
    EXPECT_EQ(m.name_strict_extra, name("_STRICT_EXTRA"));
    EXPECT_EQ(m.name_null, name("_NULL_"));

    // Operator slots by opcode; the unary slots past the eleven operators stay empty.
    EXPECT_EQ(m.bin_tables[0], &bin_table_add);
    EXPECT_EQ(m.bin_tables[8], &bin_table_eq);
    EXPECT_EQ(m.bin_tables[14], &bin_table_bit_and);
    EXPECT_EQ(m.bin_tables[16], &bin_table_bit_xor);
    EXPECT_EQ(m.bin_tables[17], nullptr);
    EXPECT_EQ(m.una_tables[0], &una_table_neg);
    EXPECT_EQ(m.una_tables[2], &una_table_log_not);
    EXPECT_EQ(m.una_tables[10], &una_table_tan);
    EXPECT_EQ(m.una_tables[11], nullptr);
}

TEST_F(MachineState, RandomGeneratorIsTheSeededDefault) {
    // An independent generator given the default seed must produce the same words. Each call
    // advances the executor's own generator, so the comparison only holds from its first word on.
    c_random reference;
    reference.seed(random_default_seed);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(machine->random->next_word(), reference.next_word());
}

TEST_F(MachineState, ScratchAreaFitsThePool) {
    // The product is 1,048,576, and the larger of that and the fixed minimum is the lower bound.
    // The cast keeps the multiplication in 64 bits.
    const int64_t expected = std::max<int64_t>(int64_t(1) * 32 * 32768, machine_scratch_minimum);
    EXPECT_GE(machine->scratch_size, expected);
    EXPECT_GE(machine->scratch_size, c_tpool::scratch_bytes_needed(machine->pool->worker_count(), 32));
    // The pool works in the executor's block, so the size checked above must also cover the pool's
    // real worker count.
    EXPECT_EQ(machine->pool->scratch_block, machine->scratch_block);
}

TEST_F(MachineState, ClassNamesByTypeCode) {
    const char* expected[17] = {"VUV_BYTE",    "VUV_SBYTE",  "VUV_UINT",    "VUV_INT",     "VUV_ULONG", "VUV_LONG",
                                "VUV_FLOAT",   "VUV_DOUBLE", "VUV_ULONG64", "VUV_LONG64",  "VUV_COMPLEX",
                                "VUV_DCOMPLEX", "VUV_STRING", "",           "VUV_POINTER", "",          ""};
    // The array index is the type code. Both sides are interned, so equality here means the same
    // pointer.
    for (int32_t t = 0; t < 17; ++t) EXPECT_EQ(type_class_name(t), name(expected[t])) << t;
    // A second executor leaves the list as it is.
    const char* before = type_class_name(INT);
    // Destroys the first executor before the second is built; assignment alone would construct the
    // new one while the old one still existed.
    machine.reset();
    machine = std::make_unique<c_machine>(nullptr, nullptr);
    EXPECT_EQ(type_class_name(INT), before);
}

TEST_F(MachineState, RunModes) {
    c_machine& m = *machine;
    m.set_run_mode('r', 1);
    // One letter sets its own mode and the derived profiling value, which falls back to 0 when the
    // letter is switched off.
    EXPECT_EQ(m.modes.profile_user, 1);
    EXPECT_EQ(m.modes.profiling, 1);
    m.set_run_mode('r', 0);
    EXPECT_EQ(m.modes.profiling, 0);
    m.set_run_mode('c', 1);
    EXPECT_EQ(m.modes.coverage, 1);
    // Coverage also switches on user profiling and line counting.
    EXPECT_EQ(m.modes.profile_user, 1);
    EXPECT_EQ(m.modes.count_lines, 1);
    m.set_run_mode('c', 0);
    m.set_run_mode('s', 2);
    EXPECT_EQ(m.modes.profiling, 2);
    // An unknown letter changes no mode, and profiling is still recomputed.
    m.modes.profiling = 77;
    const s_run_modes before = m.modes;
    m.set_run_mode('?', 5);
    EXPECT_EQ(m.modes.profile_system, before.profile_system);
    EXPECT_EQ(m.modes.step_count, 0);
    EXPECT_EQ(m.modes.profiling, 2);
    m.set_run_mode('S', 3);
    EXPECT_EQ(m.modes.step_count, 3);
    // With one frame pushed above the main one, the recorded step depth is 1; without it, a depth
    // that was never stored could not be told from a depth of 0.
    fake_unit callee(UNIT_MODULE, 0, 0, 0, 0);
    m.push_frame(callee.as_exec());
    m.set_run_mode('O', 4);
    EXPECT_EQ(m.modes.step_count, 4);
    EXPECT_EQ(m.modes.step_depth, 1);
    m.pop_frame();
    // Pairs each letter with a pointer to the field it controls, so one loop covers the modes that
    // are plain assignments.
    const struct { char letter; int32_t s_run_modes::*field; } single[] = {
        {'l', &s_run_modes::count_lines}, {'i', &s_run_modes::mode_i}, {'p', &s_run_modes::mode_p},
        {'t', &s_run_modes::mode_t},      {'x', &s_run_modes::mode_x},
    };
    for (const auto& s : single) {
        m.set_run_mode(s.letter, 9);
        EXPECT_EQ(m.modes.*s.field, 9) << s.letter;
        m.set_run_mode(s.letter, 0);
    }
}

TEST_F(MachineState, SessionResetAndScratchClearing) {
    c_machine& m = *machine;
    m.except_level = 2;
    m.quiet = 1;
    static int freed = 0;
    // The counter is static so that the captureless hook can reach it, and it keeps its value if
    // the test is repeated in one process, so it is cleared here.
    freed = 0;
    machine_hooks.regex_free = [](void*) { ++freed; };
    int dummy[2];
    // The addresses are only distinct non-null markers. Two filled slots must give exactly two
    // calls, so empty slots may not reach the hook.
    m.regex_cache[0] = &dummy[0];
    m.regex_cache[5] = &dummy[1];
    m.reset_after_session_reset();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(m.regex_cache[0], nullptr);
    EXPECT_EQ(m.except_level, 1);
    EXPECT_EQ(m.quiet, 0);

    m.scratch2[3].set_long(7);
    m.scratch3_table[4] = &m.scratch3[9];
    main_unit.temps = 0;
    m.clear_scratch();
    EXPECT_TRUE(m.scratch2[3].is_undef());
    EXPECT_EQ(m.scratch2[3].storage_kind(), uint32_t(STORAGE_REG));
    EXPECT_EQ(m.scratch3_table[4], &m.scratch3[4]);

    // A recursive unit's temporaries are those of the newest segment.
    fake_unit routine(UNIT_MODULE, 0, 1, 0, 1);
    // Two activations make the unit recursive, so its live temporaries are in the newest segment
    // and not in its own cell array.
    routine.activations = 2;
    m.push_frame(routine.as_exec());
    c_data* vars = m.new_segment(1, 2, 0);
    // The segment's temporaries lie directly below the variables: with two of them they are
    // vars[-2] and vars[-1]. Clearing must stop there and leave vars[0] and the unit's own
    // temporary alone.
    vars[-2].set_long(1);
    vars[-1].set_long(2);
    vars[0].set_long(3);
    routine.temp(0)->set_long(4);
    m.clear_scratch();
    EXPECT_TRUE(vars[-2].is_undef());
    EXPECT_TRUE(vars[-1].is_undef());
    EXPECT_EQ(vars[-1].storage_kind(), uint32_t(STORAGE_TEMP));
    EXPECT_EQ(vars[0].value.i4, 3);
    EXPECT_EQ(routine.temp(0)->value.i4, 4);
    // With a single activation the same call clears the temporary in the unit's own cells, which
    // the previous call left at 4.
    routine.activations = 1;
    m.clear_scratch();
    EXPECT_TRUE(routine.temp(0)->is_undef());
    m.leave_recursive_routine();

    // A non-negative first argument selects an entry of the first table; -1 sends the value to the
    // second table, at the index given by the second argument. The later 4 does not lower the
    // recorded 10.
    m.track_max(3, 0, 10);
    m.track_max(3, 0, 4);
    m.track_max(-1, 1, 8);
    EXPECT_EQ(m.scratch_max[3], 10);
    EXPECT_EQ(m.extra_max[1], 8);
    EXPECT_EQ(m.extra_max[0], 0);
}

TEST_F(MachineState, RunLevelsGrowWithTheLargestCalls) {
    c_machine& m = *machine;
    m.max_system_keywords = 3;
    m.note_call_counts(4, 2);
    EXPECT_EQ(m.max_positional, 4u);
    EXPECT_EQ(m.max_call_keywords, 2u);
    EXPECT_GE(m.keyword_seen.size, 18u);
    EXPECT_GE(m.bind_word_count, 36u);
    EXPECT_EQ(m.arg_frame_current, &m.arg_frame);

    // Ten nested levels pass the first capacity step of 8.
    for (int i = 0; i < 10; ++i) {
        s_run_level* level = m.push_run_level();
        EXPECT_EQ(m.run_level_current, level);
        EXPECT_EQ(m.arg_frame_current, &level->arg);
        EXPECT_EQ(level->arg.machine, &m);
        EXPECT_EQ(m.arg_values, level->pointers);
        // One buffer holds positional, keyword and caller slots in that order. With capacities of
        // 4 and 3, keyword slots would start at index 4 and caller slots at index 7.
        EXPECT_EQ(m.keyword_slots, level->pointers + level->positional_capacity);
        EXPECT_EQ(m.caller_slots, level->pointers + level->positional_capacity + level->keyword_capacity);
        EXPECT_GE(level->positional_capacity, 4u);
        EXPECT_GE(level->keyword_cell_count, 3u);
    }
    EXPECT_EQ(m.run_level, 10u);
    EXPECT_GE(m.run_level_capacity, 10u);

    // A larger call reworks the current level: the old buffers wait for the level's end.
    s_run_level* top = m.run_level_current;
    c_data** old_pointers = top->pointers;
    m.max_system_keywords = 6;
    m.note_call_counts(9, 1);
    // The old buffer is retired and not freed, so the new one cannot be given the same address and
    // the comparison is reliable.
    EXPECT_NE(top->pointers, old_pointers);
    EXPECT_EQ(top->retired_pointers.size, 1u);
    // Both cell blocks wait: the keyword temporaries and the copies of literal arguments.
    EXPECT_EQ(top->retired_cells.size, 2u);
    EXPECT_EQ(top->positional_capacity, 9u);
    // The keyword capacity follows the largest need, here the 6 system keywords, not the single
    // keyword of this call. Together with 9 positional arguments that makes the 15 literal copies,
    // the keyword ones starting at index 9.
    EXPECT_EQ(top->keyword_capacity, 6u);
    EXPECT_EQ(m.arg_values, top->pointers);
    EXPECT_GE(top->literal_copy_count, 15u);
    EXPECT_EQ(m.literal_copies, top->literal_copies);
    EXPECT_EQ(m.literal_keyword_base, 9u);
    for (int i = 0; i < 10; ++i) m.pop_run_level();
    // The level record is read after its level has ended, so popping releases the retired buffers
    // but keeps the record.
    EXPECT_EQ(top->retired_pointers.size, 0u);
    EXPECT_EQ(m.run_level, 0u);
    EXPECT_EQ(m.arg_frame_current, &m.arg_frame);
    EXPECT_THROW(m.pop_run_level(), c_error);
}

// The compiler's own hooks send the maxima of the calls it compiles to the process's executor,
// also once they are put back; with no executor the notes go nowhere.
TEST_F(MachineState, CompiledCallMaximaReachTheExecutor) {
    c_machine& m = *machine;
    restore_compiler_hooks();
    // The values go above the current maxima because smaller ones would change nothing and prove
    // nothing.
    const uint32_t positional = m.max_positional + 5, keywords = m.max_call_keywords + 3;
    compiler_hooks.note_call_counts(positional, keywords);
    EXPECT_EQ(m.max_positional, positional);
    EXPECT_EQ(m.max_call_keywords, keywords);
    const uint32_t parameters = m.max_keywords + 70;
    compiler_hooks.note_keyword_parameters(parameters);
    EXPECT_EQ(m.max_keywords, parameters);
    // The seen-flags take one bit per parameter in 32-bit words: 70 parameters need three words,
    // as two hold only 64.
    EXPECT_GE(32 * m.keyword_seen.size, uint64_t(parameters));
    compiler_hooks.note_keyword_parameters(1);
    EXPECT_EQ(m.max_keywords, parameters);

    machine.reset();
    EXPECT_NO_THROW(compiler_hooks.note_call_counts(positional + 1, keywords + 1));
    EXPECT_NO_THROW(compiler_hooks.note_keyword_parameters(parameters + 1));
}

TEST_F(MachineState, TeardownReturnsEveryCountedByte) {
    // Removes the fixture's executor so that the baseline does not contain its memory.
    machine.reset();
    const int64_t before = mem_stats_read().current_bytes;
    {
        c_machine m(nullptr, nullptr);
        // The level is opened before the larger call is noted, so it holds retired buffers as
        // well. Nothing is popped: the destructor has to release live levels, frames and segments
        // by itself.
        m.push_run_level();
        m.note_call_counts(20, 20);
        fake_unit callee(UNIT_MODULE, 0, 0, 0, 0);
        callee.activations = 2;
        for (int i = 0; i < 40; ++i) m.push_frame(callee.as_exec());
        m.new_segment(3000, 2, 1);
    }
    EXPECT_EQ(mem_stats_read().current_bytes, before);
    EXPECT_EQ(global_machine, nullptr);
}

TEST_F(MachineState, AllocationFailureDuringConstructionIsOutOfMemory) {
    machine.reset();
    const int64_t before = mem_stats_read().current_bytes;
    // A scratch area far beyond any memory makes the construction fail late.
    machine_hooks.host_figures = [](c_session*, int32_t& processors, int32_t& extra, int32_t& l1) {
        processors = 64;
        extra = 0;
        l1 = 1 << 20;
    };
    try {
        c_machine m(nullptr, nullptr);
        ADD_FAILURE() << "construction succeeded";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_OOM);
    }
    // No destructor runs for an object whose constructor throws, so the constructor's own cleanup
    // must return every byte and leave no global pointer to the dead object.
    EXPECT_EQ(mem_stats_read().current_bytes, before);
    EXPECT_EQ(global_machine, nullptr);
}

TEST_F(MachineState, OutputUnitsComeFromTheSession) {
    machine.reset();
    // The addresses serve only as identities for comparison; the test never reads through them.
    static file_unit* units[2] = {reinterpret_cast<file_unit*>(0x1000), reinterpret_cast<file_unit*>(0x2000)};
    machine_hooks.unit_by_lun = [](c_session*, int32_t lun) { return lun == -1 ? units[0] : lun == -2 ? units[1] : nullptr; };
    machine = std::make_unique<c_machine>(nullptr, nullptr);
    EXPECT_EQ(machine->out_unit, units[0]);
    EXPECT_EQ(machine->err_unit, units[1]);
}

}  // namespace
}  // namespace tl::test
