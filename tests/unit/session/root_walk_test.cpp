// The root-cell walk over a started session: which cells each kind hands out, in which order,
// and that heap collection keeps exactly what those cells reach.
#include "session/started_session_test.h"

#include "compiler/program_units.h"
#include "convert/default_formats.h"
#include "core/char_tables.h"
#include "core/options.h"
#include "exec/machine.h"
#include "host/host_detect.h"
#include "io/unit_text_out.h"
#include "objects/heap.h"
#include "session/root_walk.h"
#include "toplevel/command_loop.h"
#include "toplevel/engine_entry.h"
#include "toplevel/session_lifecycle.h"

#include <string>
#include <vector>

namespace tl::test {
namespace {

// One stop of the walk: the kind being handed out, the address of its first cell and how many
// cells follow. Comparison goes by address, so an expected list matches when the walk hands out
// the session's own cells in the same order; equal copies would not do.
struct s_batch {
    int32_t state;
    const c_data* cells;
    int64_t count;
    bool operator==(const s_batch&) const = default;
};

class RootWalkTest : public StartedSessionTest {
protected:
    const char* startup_text() const override { return nullptr; }
    c_heap& heap() { return *s().heap; }
    void run(const std::string& text) { read_eval_loop(s(), text, LOOP_INPUT_TEXT); }

    // Drains a walk over the chosen kinds into a list. After the last batch the state must be
    // ROOT_DONE and another next() must still give false, so every test that uses this helper also
    // checks that a finished walk stays finished.
    std::vector<s_batch> walk(uint16_t kinds) {
        s_root_walk w;
        w.kinds = kinds;
        w.session = &s();
        w.executor = s().executor;
        std::vector<s_batch> batches;
        while (w.next()) batches.push_back({w.state, w.cells, w.count});
        EXPECT_EQ(w.state, ROOT_DONE);
        EXPECT_FALSE(w.next());
        return batches;
    }

    c_data& main_variable(const char* name) {
        c_module& main = *s().main_module;
        // Zero means the name is unknown; otherwise the low 32 bits are the index into the
        // module's cells. A variable at index 0 therefore needs a bit above those 32 to differ
        // from a missing one.
        const uint64_t word = main.find_variable(intern(name));
        EXPECT_NE(word, 0u) << name;
        return main.variables()[word & 0xffffffffu];
    }

    // A pointer heap variable holding an INT, as PTR_NEW(5) makes it.
    s_heap_handle new_int_pointer(int16_t value) {
        // The handle is a plain pair of slot and id. For a root to reach the new cell, the caller
        // must store the pair into some c_data with set_pointer.
        s_heap_handle h{};
        heap().new_pointers(1, &h);
        heap().cell(h.slot).set_int(value);
        return h;
    }
    bool valid(s_heap_handle h) { return heap().is_valid_pointer(h); }
    void collect() { heap_free_core(heap(), nullptr, HEAP_FREE_BOTH, false); }
};

// Turns a kind into its bit of the mask, so kind 3 gives 8. Once the bits are joined, the order
// they were written in is gone: the order of batches is the walk's own.
constexpr uint16_t bit(e_root_kind k) { return uint16_t(1u << k); }

TEST_F(RootWalkTest, MaskZeroYieldsNothing) {
    // Gives $MAIN$ a variable, so that an empty result comes from the mask, which stays at its
    // default, and not from a session with nothing to hand out.
    run("a = 5");
    s_root_walk w;
    w.session = &s();
    w.executor = s().executor;
    EXPECT_FALSE(w.next());
    EXPECT_EQ(w.state, ROOT_DONE);
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(w.cells, nullptr);
}

TEST_F(RootWalkTest, SessionWithoutRoutinesYieldsMainThenCommonsThenEachSystemVariable) {
    // Modules, call stack and widgets are asked for as well, though they have nothing to give
    // here: the walk must pass through them without an empty batch.
    const uint16_t kinds = bit(ROOT_MAIN) | bit(ROOT_MODULES) | bit(ROOT_CALL_STACK) | bit(ROOT_COMMONS) |
                           bit(ROOT_SYSVARS) | bit(ROOT_WIDGETS);
    std::vector<s_batch> expected;
    // The fresh $MAIN$ has no cells: its batches are left out. COLORS is the start-up's common.
    const c_common& colors = s().colors_common->store;
    // A common block comes as one batch of all its variables, here 6, while system variables come
    // one cell at a time.
    expected.push_back({ROOT_COMMONS, colors.variables.data, 6});
    for (uint32_t i = 0; i < s().sysvars.count(); ++i) expected.push_back({ROOT_SYSVARS, &s().sysvars.cell(i), 1});
    EXPECT_EQ(walk(kinds), expected);

    run("a = 5 & b = [a, 2]");
    c_module& main = *s().main_module;
    ASSERT_EQ(main.variable_count, 2u);
    std::vector<s_batch> with_main{{ROOT_MAIN, main.variables(), 2}};
    // Temporaries and hidden cells lie together from temps() on and share one batch. How many
    // there are depends on how the text was compiled, so the counts are read from the module.
    if (main.temp_count + main.hidden_count)
        with_main.push_back({ROOT_MAIN, main.temps(), int64_t(main.temp_count + main.hidden_count)});
    with_main.insert(with_main.end(), expected.begin(), expected.end());
    EXPECT_EQ(walk(kinds), with_main);
}

TEST_F(RootWalkTest, RoutinesWithoutCellsAndCommonsWithoutVariablesArePassedOver) {
    // user_routine_index takes the name by reference and points it at the interned spelling, hence
    // variables and not literals.
    const char* f = "RW_F";
    const char* g = "RW_G";
    const char* p = "RW_P";
    c_module& with_cells = *s().function_module(s().user_routine_index(f, 2));
    s().function_module(s().user_routine_index(g, 2));  // stays empty
    c_module& procedure = *s().procedure_module(s().user_routine_index(p, 1));
    bool added = false;
    with_cells.add_variable(intern("X"), added);
    with_cells.add_variable(intern("Y"), added);
    // Naming a variable does not make its cell; the cells for X and Y are added here in one go.
    with_cells.add_variable_cells(2);
    // The last two arguments are counts that end up in one batch: 3 + 1 gives the 4 cells expected
    // at temps().
    with_cells.install_cells(nullptr, 0, 3, 1);
    procedure.add_variable(intern("Z"), added);
    procedure.add_variable_cells(1);
    s().common_block(intern("RW_EMPTY"));

    // Function modules come before procedure modules, and within a module the variables come
    // before the temporaries. RW_G and RW_EMPTY leave no trace.
    const std::vector<s_batch> expected{
        {ROOT_MODULES, with_cells.variables(), 2},
        {ROOT_MODULES, with_cells.temps(), 4},
        {ROOT_MODULES, procedure.variables(), 1},
        {ROOT_COMMONS, s().colors_common->store.variables.data, 6},
    };
    EXPECT_EQ(walk(bit(ROOT_MODULES) | bit(ROOT_COMMONS)), expected);
}

TEST_F(RootWalkTest, CallStackGivesTheTemporariesOfCommandLikeFramesOnly) {
    c_machine& m = *s().executor;
    c_command outer(UNIT_COMMAND, s().main_module);
    outer.install_cells(nullptr, 0, 2, 0);
    c_command no_temps(UNIT_EXECUTE, s().main_module);
    c_command inner(UNIT_EXECUTE, s().main_module);
    inner.install_cells(nullptr, 0, 1, 2);
    const char* f = "RW_MODULE";
    c_module& module = *s().function_module(s().user_routine_index(f, 2));
    module.install_cells(nullptr, 0, 5, 0);

    // The walk goes from the oldest frame to the newest, so outer is expected before inner.
    // no_temps is a command-like frame too, but has no cells to give.
    m.push_frame(&outer);
    m.push_frame(&module);  // a module's cells are walked with the routine tables, not here
    m.push_frame(&no_temps);
    m.push_frame(&inner);
    const std::vector<s_batch> expected{
        {ROOT_CALL_STACK, outer.temps(), 2},
        {ROOT_CALL_STACK, inner.temps(), 3},
    };
    EXPECT_EQ(walk(bit(ROOT_CALL_STACK)), expected);
    // The frames refer to units that are local to this test, so they are popped before those go
    // out of scope.
    for (int i = 0; i < 4; ++i) m.pop_frame_simple();
    EXPECT_TRUE(walk(bit(ROOT_CALL_STACK)).empty());
}

TEST_F(RootWalkTest, ExecutorStoresAndHeapCells) {
    c_machine& m = *s().executor;
    // The segment stack: its used chunks in order, ending at the first empty one.
    std::vector<s_batch> segments;
    for (uint32_t k = 0;; ++k) {
        uint32_t used = 0;
        c_data* chunk = m.segments.chunk_at(k, used);
        if (!chunk || used == 0) break;
        segments.push_back({ROOT_SEGMENTS, chunk, used});
    }
    // Without this, two empty lists would compare equal and the check would prove nothing.
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(walk(bit(ROOT_SEGMENTS)), segments);

    std::vector<s_batch> frame_vars;
    for (uint32_t i = 0; i < m.frame_vars.size; ++i) frame_vars.push_back({ROOT_FRAME_VARS, &m.frame_vars.at(i).cell, 1});
    EXPECT_EQ(walk(bit(ROOT_FRAME_VARS)), frame_vars);

    // The heap's root list, one cell per batch; the reserved kind gives nothing.
    c_data a, b;
    // The roots are declared after a and b and so are destroyed before the cells they name. The
    // walk follows the order of registration.
    c_heap_root ra(heap(), &a), rb(heap(), &b);
    const std::vector<s_batch> roots{{ROOT_HEAP_ROOTS, &a, 1}, {ROOT_HEAP_ROOTS, &b, 1}};
    EXPECT_EQ(walk(bit(ROOT_HEAP_ROOTS) | bit(ROOT_RESERVED)), roots);

    new_int_pointer(1);
    new_int_pointer(2);
    int64_t heap_cells = 0;
    // How the heap divides its cells into batches is left open; only the kind and the total are
    // checked.
    for (const s_batch& batch : walk(bit(ROOT_HEAP_CELLS))) {
        EXPECT_EQ(batch.state, ROOT_HEAP_CELLS);
        heap_cells += batch.count;
    }
    EXPECT_EQ(heap_cells, int64_t(heap().cells.size));
}

TEST_F(RootWalkTest, WidgetCellsComeThroughTheWidgetHook) {
    c_data held[2];
    s().widgets.push_back(&held[0]);
    s().widgets.push_back(nullptr);
    s().widgets.push_back(&held[1]);
    EXPECT_TRUE(walk(bit(ROOT_WIDGETS)).empty());  // no widget layer installed
    // The hook maps a widget to its cell. Here the widget pointers are cell addresses already, so
    // a cast is enough.
    root_walk_widget_cell = [](void* widget) { return static_cast<c_data*>(widget); };
    const std::vector<s_batch> expected{{ROOT_WIDGETS, &held[0], 1}, {ROOT_WIDGETS, &held[1], 1}};
    EXPECT_EQ(walk(bit(ROOT_WIDGETS)), expected);
    // The hook is global and would outlast this test, and the widget list points into a local
    // array; both are reset before the array goes.
    root_walk_widget_cell = nullptr;
    s().widgets.clear();
}

TEST_F(RootWalkTest, CollectionKeepsWhatTheSessionReaches) {
    // p goes into a structure and is then cleared, so only a.x reaches the first target.
    run("p = 0 & c = 0 & common rw_block, kept");
    // P must exist before it can be overwritten with a pointer, which is why the text above
    // assigns it first.
    const s_heap_handle in_struct = new_int_pointer(5);
    main_variable("P").set_pointer(in_struct.slot, in_struct.id);
    run("a = {x: p} & p = 0");
    ASSERT_TRUE(valid(in_struct));

    s_common_record* block = s().find_common(intern("RW_BLOCK"));
    ASSERT_NE(block, nullptr);
    const s_heap_handle in_common = new_int_pointer(6);
    block->store.variables[0].set_pointer(in_common.slot, in_common.id);

    const s_heap_handle in_sysvar = new_int_pointer(7);
    c_data* sysvar = &s().sysvars.cell(s().sysvars.define_sysvar_cstr("!RW_TEST"));
    sysvar->set_pointer(in_sysvar.slot, in_sysvar.id);

    // Two pointers holding each other and nothing else: garbage only collection finds.
    const s_heap_handle x = new_int_pointer(0), y = new_int_pointer(0);
    {
        // These two hold the targets while the cross links are set. At the closing brace they are
        // destroyed, and x and y are left with just each other.
        c_data hold_x, hold_y;
        hold_x.set_pointer(x.slot, x.id);
        hold_y.set_pointer(y.slot, y.id);
        heap().cell(x.slot).set_pointer(y.slot, y.id);
        heap().cell(y.slot).set_pointer(x.slot, x.id);
    }
    // The pair outlives its last outside holder, so its disappearance below is the work of the
    // collection.
    ASSERT_TRUE(valid(x));

    collect();
    EXPECT_TRUE(valid(in_struct));
    EXPECT_TRUE(valid(in_common));
    EXPECT_TRUE(valid(in_sysvar));
    EXPECT_FALSE(valid(x));
    EXPECT_FALSE(valid(y));

    // The handle being valid is not enough: the cell must still hold its 5, reached through the
    // structure.
    run("print, *a.x");
    EXPECT_EQ(output(), "       5\n");
}

}  // namespace
}  // namespace tl::test
