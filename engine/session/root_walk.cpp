#include "session/root_walk.h"

#include "compiler/program_units.h"
#include "exec/machine.h"
#include "objects/heap.h"
#include "session/session.h"

namespace tl {

c_data* (*root_walk_widget_cell)(void* widget) = nullptr;

namespace {

bool emit(s_root_walk& w, c_data* cells, int64_t n) {
    if (!cells || n <= 0) return false;
    w.cells = cells;
    w.count = n;
    return true;
}

// A compiled unit's variables (part 0) or its temporaries and second temporaries (part 1),
// which lie next to each other in its cell vector.
bool emit_unit_part(s_root_walk& w, c_exec& unit, int64_t part) {
    if (unit.cells.size < unit.cell_count()) return false;  // groups not installed yet
    if (part == 0) return emit(w, unit.variables(), int64_t(unit.variable_count));
    return emit(w, unit.temps(), int64_t(unit.temp_count + unit.hidden_count));
}

// Both parts of a unit, resuming at the phase.
bool emit_unit_parts(s_root_walk& w, c_exec& unit) {
    while (w.phase < 2)
        if (emit_unit_part(w, unit, w.phase++)) return true;
    return false;
}

c_module* module_of(c_prog* unit) {
    if (!unit || unit->compiled != 1) return nullptr;
    return as_module(static_cast<c_exec*>(unit));
}

c_heap* heap_of(const s_root_walk& w) {
    if (w.session && w.session->heap) return w.session->heap;
    return w.executor ? w.executor->heap : nullptr;
}

// The used cells of chunk `position` of a segmented store; the kind ends at the first empty one.
template <typename Store>
bool emit_chunk(s_root_walk& w, Store& store) {
    uint32_t used = 0;
    c_data* chunk = store.chunk_at(uint32_t(w.position), used);
    if (!chunk || used == 0) return false;
    ++w.position;
    return emit(w, chunk, used);
}

// ---- the kinds ----

bool walk_main(s_root_walk& w) {
    c_module* main = w.session ? w.session->main_module : nullptr;
    return main && emit_unit_parts(w, *main);
}

bool walk_modules(s_root_walk& w) {
    if (!w.session) return false;
    for (; w.position < 2; ++w.position, w.index = 0, w.phase = 0) {
        const c_slot_table& table = w.position == 0 ? w.session->functions : w.session->procedures;
        if (w.index == 0) w.index = 1;  // slot 0 is $NULL$'s
        for (; w.index < table.size(); ++w.index, w.phase = 0) {
            c_module* module = module_of(table.at(int32_t(w.index)));
            if (module && emit_unit_parts(w, *module)) return true;
        }
    }
    return false;
}

bool walk_call_stack(s_root_walk& w) {
    c_machine* m = w.executor;
    if (!m || !m->frames || !m->frame) return false;
    const int64_t depth = m->frame_depth();
    while (w.index <= depth) {
        c_exec* unit = m->frames[w.index++].unit;
        if (!unit || !unit->command_like() || unit == w.last_unit) continue;
        w.last_unit = unit;
        if (emit_unit_part(w, *unit, 1)) return true;
    }
    return false;
}

bool walk_commons(s_root_walk& w) {
    if (!w.session) return false;
    const auto& blocks = w.session->common_blocks;
    while (w.index < int64_t(blocks.size())) {
        s_common_record* block = blocks[size_t(w.index++)];
        if (block && emit(w, block->store.variables.data, int64_t(block->store.variables.size))) return true;
    }
    return false;
}

bool walk_sysvars(s_root_walk& w) {
    if (!w.session) return false;
    c_sysvar_table& table = w.session->sysvars;
    if (w.index >= int64_t(table.count())) return false;
    return emit(w, &table.cell(uint32_t(w.index++)), 1);
}

bool walk_widgets(s_root_walk& w) {
    if (!w.session || !root_walk_widget_cell) return false;
    const c_vector<void*>& widgets = w.session->widgets;
    while (w.index < int64_t(widgets.size)) {
        void* widget = widgets.data[w.index++];
        if (widget && emit(w, root_walk_widget_cell(widget), 1)) return true;
    }
    return false;
}

bool walk_segments(s_root_walk& w) { return w.executor && emit_chunk(w, w.executor->segments); }

bool walk_handles(s_root_walk& w) {
    c_handle_table* table = w.executor ? w.executor->handles : nullptr;
    if (!table || w.index >= int64_t(table->records.size)) return false;
    return emit(w, &table->record(uint32_t(w.index++))->value, 1);
}

bool walk_heap_roots(s_root_walk& w) {
    c_heap* heap = heap_of(w);
    if (!heap) return false;
    if (!w.list) {
        w.list = heap->roots.data;
        w.phase = int64_t(heap->roots.size);
    }
    while (w.list && w.index < w.phase) {
        c_data* cell = w.list[w.index++];
        if (emit(w, cell, 1)) return true;
    }
    return false;
}

bool walk_keyword_copies(s_root_walk& w) {
    c_machine* m = w.executor;
    if (!m || !m->run_levels) return false;
    while (w.index < int64_t(m->run_level_capacity)) {
        s_run_level* level = m->run_levels[w.index++];
        if (level && emit(w, level->keyword_temps, level->keyword_cell_count)) return true;
    }
    return false;
}

bool walk_frame_vars(s_root_walk& w) {
    c_machine* m = w.executor;
    if (!m || w.index >= int64_t(m->frame_vars.size)) return false;
    return emit(w, &m->frame_vars.at(uint32_t(w.index++)).cell, 1);
}

bool walk_nothing(s_root_walk&) { return false; }

bool walk_heap_cells(s_root_walk& w) {
    c_heap* heap = heap_of(w);
    return heap && emit_chunk(w, heap->cells);
}

using kind_walker = bool (*)(s_root_walk& w);

constexpr kind_walker kind_walkers[ROOT_DONE] = {
    walk_main,     walk_modules,    walk_call_stack,     walk_commons,    walk_sysvars,
    walk_widgets,  walk_segments,   walk_handles,        walk_heap_roots, walk_keyword_copies,
    walk_frame_vars, walk_nothing,  walk_heap_cells,
};

}  // namespace

bool s_root_walk::next() {
    count = 0;
    cells = nullptr;
    while (state >= 0 && state < ROOT_DONE) {
        if ((kinds >> state) & 1u)
            if (kind_walkers[state](*this)) return true;
        position = phase = index = 0;
        last_unit = nullptr;
        list = nullptr;
        ++state;
    }
    state = ROOT_DONE;
    return false;
}

void walk_session_roots(void* context, void (*visit)(void* context, c_data* cells, uint64_t count)) {
    s_root_walk walk;
    walk.kinds = root_mask_collect & ~uint16_t(1u << ROOT_HEAP_ROOTS);
    walk.session = global_session;
    walk.executor = global_session ? global_session->executor : global_machine;
    while (walk.next()) visit(context, walk.cells, uint64_t(walk.count));
}

}  // namespace tl
