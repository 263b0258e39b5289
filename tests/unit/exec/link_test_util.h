// Program units with code, a source file and callback words, and a session with routine tables
// and a breakpoint list, for the link pass and the statement services.
#pragma once

#include "exec/breakpoints.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "exec/link_pass.h"
#include "exec/machine_test_util.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace tl::test {

// A fake unit whose code is written by the test. The hooks receive it as a c_exec pointer and get
// back to the code, source id and callback words through of().
struct linked_unit : fake_unit {
    uint32_t source_id = 0;
    s_callback_words words;

    // Drops the code the base may have set up, so that the first emit returns position 0.
    linked_unit(uint32_t k, uint32_t own_cells, uint32_t t, uint32_t h, uint32_t v) : fake_unit(k, own_cells, t, h, v) {
        code.clear();
    }
    // Undoes as_exec(). The cast is unchecked, so the pointer must come from a linked_unit and not
    // from a plain fake_unit.
    static linked_unit* of(c_exec* u) { return static_cast<linked_unit*>(reinterpret_cast<fake_unit*>(u)); }

    // Appends an instruction: header, compiler unit, then the given units; returns its position.
    int64_t emit(uint32_t op, std::vector<code_unit> rest) {
        const int64_t pos = int64_t(code.size());
        code_unit h{};
        // The length counts the header and the compiler unit, so three operands give 5.
        h.set_header(op, int32_t(rest.size() + 2));
        code.push_back(h);
        code.push_back(code_unit{});
        for (const code_unit& u : rest) code.push_back(u);
        return pos;
    }
};

inline code_unit operand_unit(uint32_t segment, uint32_t slot) {
    code_unit u{};
    u.set_operand(segment, slot);
    return u;
}
inline code_unit int_unit(int32_t w0, int32_t w1 = 0) {
    code_unit u{};
    u.set_i32(0, w0);
    u.set_i32(1, w1);
    return u;
}
// The record unit of a statement start: line word, no breakpoint, not reached.
inline code_unit line_unit(uint32_t source, int32_t line) {
    code_unit u{};
    u.half[0] = (uint64_t(source) << 32) | uint32_t(line);
    u.set_i32(statement_record::breakpoint_word, statement_record::no_breakpoint);
    return u;
}

// The session side: routine objects are fake addresses derived from index and kind.
struct fake_session {
    // Entry 0 is a filler, so real routines start at index 1 and 0 can mean "not found".
    std::vector<s_routine_entry> functions{1}, procedures{1};
    std::vector<s_breakpoint> breakpoints;
    std::map<std::string, int32_t> function_names, procedure_names;

    // The hooks capture nothing, so those that need the session's tables reach it through this
    // pointer. One session can be installed at a time.
    static fake_session*& current() {
        static fake_session* s = nullptr;
        return s;
    }
    // Index 4 gives 0x10400 plus the kind. The result serves for comparison and must not be
    // dereferenced. It stays apart from the user objects as long as the index is below 256.
    static void* system_object(int32_t index, int32_t kind) {
        return reinterpret_cast<void*>(uintptr_t(0x10000 + 0x100 * index + kind));
    }
    static c_exec* user_object(int32_t index, int32_t kind) {
        return reinterpret_cast<c_exec*>(uintptr_t(0x20000 + 0x100 * index + kind));
    }
    std::vector<s_routine_entry>& table(int32_t kind) { return kind == routine_kind_function ? functions : procedures; }

    void install() {
        current() = this;
        restore_link_hooks();
        link_hooks.unit_code = [](c_exec* u, int64_t& length) -> code_unit* {
            linked_unit* l = linked_unit::of(u);
            length = int64_t(l->code.size());
            return l->code.empty() ? nullptr : l->code.data();
        };
        link_hooks.resize_unit_code = [](c_exec* u, int64_t length) -> code_unit* {
            linked_unit* l = linked_unit::of(u);
            // Replaces the whole code with zeroed units; nothing of the old content is kept.
            l->code.assign(size_t(length), code_unit{});
            return l->code.data();
        };
        link_hooks.unit_source_id = [](c_exec* u) { return linked_unit::of(u)->source_id; };
        link_hooks.callback_words = [](c_exec* u) { return &linked_unit::of(u)->words; };
        link_hooks.system_routine = [](c_session*, int32_t i, int32_t k) { return system_object(i, k); };
        link_hooks.user_routine = [](c_session*, int32_t i, int32_t k) { return user_object(i, k); };
        link_hooks.routine_count = [](c_session*, int32_t k) { return int32_t(current()->table(k).size()); };
        link_hooks.routine_entry = [](c_session*, int32_t k, int32_t i, s_routine_entry& e) {
            auto& t = current()->table(k);
            // Refuses the filler at 0 and negative indices before the conversion to size_t, which
            // would turn a negative one into a huge number.
            if (i <= 0 || size_t(i) >= t.size()) return false;
            e = t[size_t(i)];
            return true;
        };
        link_hooks.breakpoints = [](c_session*, int32_t& count) -> s_breakpoint* {
            auto& b = current()->breakpoints;
            count = int32_t(b.size());
            return b.empty() ? nullptr : b.data();
        };
        machine_hooks.find_routine = [](c_session*, const char* name, int32_t kind) -> int32_t {
            auto& names = kind == routine_kind_function ? current()->function_names : current()->procedure_names;
            auto it = names.find(name);
            return it == names.end() ? 0 : it->second;
        };
    }
    ~fake_session() {
        // The hooks go first, since they read the pointer that is cleared next.
        restore_link_hooks();
        current() = nullptr;
    }

    void add_breakpoint(int32_t source, int32_t line, int32_t active = 1) {
        s_breakpoint b{};
        b.source_id = source;
        b.line = line;
        b.active = active;
        breakpoints.push_back(b);
    }
};

struct LinkTest : MachineTest {
    fake_session session;
    linked_unit main_linked{UNIT_MAIN, 0, 0, 0, 4};  // the $MAIN$ the statement services find
    void SetUp() override {
        MachineTest::SetUp();
        // The base fixture is set up before the session puts in its own hooks, so these are the
        // ones in force during the test.
        session.install();
        main_unit_slot() = &main_linked;
    }
    void TearDown() override {
        restore_link_hooks();
        MachineTest::TearDown();
    }
};

}  // namespace tl::test
