#include "exec/call_frames.h"

#include "compiler/code_unit.h"
#include "compiler/program_units.h"
#include "core/error.h"
#include "core/memory.h"
#include "exec/control_signal.h"
#include "exec/executor_services.h"
#include "exec/machine.h"
#include "exec/segment_tables.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tl {

namespace {


// The unit whose variables u uses (u itself when it names none).
s_unit_view scope_view_of(c_exec* u, const s_unit_view& v) {
    if (!v.scope || v.scope == u) return v;
    return unit_view_of(v.scope);
}

bool is_module_kind(uint32_t kind) { return (kind & 2) != 0; }
bool is_command_kind(uint32_t kind) { return (kind & 1) != 0; }

// Last index of the run of adjacent cells holding index i: the reserved run, else i's chunk.
uint64_t adjacent_last_index(const c_cell_stack& stack, uint32_t i) {
    if (i < stack.run_capacity()) return uint64_t(stack.run_capacity()) - 1;
    const uint32_t k = seg_chunk_of(i);
    return (uint64_t(2) << k) - 2;
}

constexpr uint32_t undefined_flags(uint32_t kind) { return c_data::FLAGS_UNDEF | (kind << c_data::SEGM_SHIFT); }

void set_undefined(c_data& cell, uint32_t kind) {
    cell.undef();
    cell.flags = undefined_flags(kind);
}

}  // namespace

// ---- frames ------------------------------------------------------------------------------------------

void c_machine::grow_frames() {
    const uint64_t n = uint64_t(frames_last - frames) + 1;
    // A push now puts a frame at index n, the n-th above $MAIN$.
    if (n > call_depth_limit) raise_error_text(E_FAILED, "routine calls nested too deeply");
    const uint64_t grown = std::min(n + n / 8 + 64, call_depth_limit + 1);
    const int64_t current = frame - frames;
    s_call_frame* block = mem_alloc<s_call_frame>(grown);
    std::memcpy(static_cast<void*>(block), frames, n * sizeof(s_call_frame));
    for (uint64_t i = n; i < grown; ++i) block[i].clear();
    mem_free(frames);
    frames = block;
    frame = frames + current;
    frames_last = frames + (grown - 1);
}

void c_machine::set_call_depth_limit(uint64_t limit) {
    call_depth_limit = limit;
    // A larger array than the limit needs ends early: the next push past it grows and fails.
    if (frames && uint64_t(frames_last - frames) > limit && uint64_t(frame - frames) <= limit)
        frames_last = frames + limit;
}

void c_machine::release_frame_extras(s_call_frame& f) {
    if (!(f.flags & FRAME_OWNS_EXTRA)) return;
    const uint32_t first = f.first_extra > frame_vars_reserved ? uint32_t(f.first_extra) : frame_vars_reserved;
    if (frame_vars.size > first) frame_vars.pop(frame_vars.size - first);
    f.flags &= ~FRAME_OWNS_EXTRA;
    f.extra_count = 0;
}

void c_machine::pop_frame_simple() {
    if (frame == frames) raise_error(E_INTERN);
    --frame;
    unit = frame->unit;
    ip = frame->return_ip;
}

// ---- variable segments -------------------------------------------------------------------------------

void release_cells_down(c_data* first, c_data* cell) {
    for (++cell; cell != first;) {
        --cell;
        if (!is_released_flags(cell->flags)) cell->undef();
    }
}

c_data* c_machine::new_segment(uint32_t vars, uint32_t temps, uint32_t hidden) {
    if (temps > 0xffff || hidden > 0xffff) raise_error_text(E_INTERN, "segment too large");
    const uint64_t need = 1 + uint64_t(temps) + hidden + vars;
    if (need > uint64_t(1) << 30) raise_error_number(E_OOM, int64_t(need * sizeof(c_data)));
    // A segment's cells are adjacent: the rest of a run that is too short stays empty.
    uint32_t skipped = 0;
    for (;;) {
        const uint32_t end = segments.size;
        const uint64_t room = adjacent_last_index(segments, end) - end + 1;
        if (need <= room) break;
        for (uint64_t i = 0; i < room; ++i) set_undefined(segments.push(), STORAGE_UNKNOWN);
        skipped += uint32_t(room);
    }
    // The whole segment lies in one run: its cells are made at once.
    const uint32_t header = segments.size;
    while (uint64_t(segments.capacity) < header + need) segments.add_chunk();
    c_data* head = &segments.at(header);
    segments.size = header + uint32_t(need);
    set_undefined(*head, STORAGE_UNKNOWN);
    s_segment_header{vars, hidden | (temps << 16), skipped, segment_top}.write(*head);
    // Cells past the end of the stack are in their released state: only the kind is missing.
    c_data* cell = head + 1;
    for (uint32_t i = 0; i < temps; ++i) (cell++)->flags = undefined_flags(STORAGE_TEMP);
    for (uint32_t i = 0; i < hidden; ++i) (cell++)->flags = undefined_flags(STORAGE_HIDDEN);
    for (uint32_t i = 0; i < vars; ++i) (cell++)->flags = undefined_flags(STORAGE_LOCAL);
    segment_top = header;
    frame->segment = int32_t(header);
    frame->segment_head = head;
    return head + 1 + temps + hidden;
}

bool segments_hold_variables(c_exec* module, uint64_t count) {
    c_machine* m = global_machine;
    if (!m || !m->frames) return true;
    for (s_call_frame* f = m->frames; f <= m->frame; ++f) {
        if (!(f->flags & FRAME_HELD) || f->segment <= int32_t(segment_bottom) || !f->unit) continue;
        if (unit_scope(f->unit) != module) continue;
        const uint32_t at = uint32_t(f->segment);
        const s_segment_header h = s_segment_header::read(m->segments.at(at));
        if (count <= h.var_count) continue;
        if (at + h.cell_count() + (count - h.var_count) > adjacent_last_index(m->segments, at)) return false;
    }
    return true;
}

int64_t c_machine::frame_of_cell(const c_data* cell, int64_t below) {
    if (!frames || !cell) return -1;
    for (int64_t i = 0; i < below && frames + i <= frame; ++i) {
        const s_call_frame& f = frames[i];
        if (!f.unit) continue;
        const c_data* first = nullptr;
        uint64_t count = 0;
        if (f.segment == 0) {
            c_exec* scope = unit_scope(f.unit);
            first = unit_cells(scope);
            const s_cell_counts n = unit_cell_counts(scope);
            count = uint64_t(n.own) + n.temps + n.hidden + n.vars;
        } else {
            first = &segments.at(uint32_t(f.segment));
            count = 1 + uint64_t(s_segment_header::read(*first).cell_count());
        }
        if (first && cell >= first && cell < first + count) return i;
    }
    return -1;
}

void c_machine::grow_segment(uint32_t count) {
    if (count == 0) return;
    c_data& head = segments.at(segment_top);
    s_segment_header h = s_segment_header::read(head);
    const uint64_t end = uint64_t(segment_top) + 1 + h.cell_count();
    if (segment_top == segment_bottom || end != segments.size) raise_error(E_INTERN);
    // In the reserved run the segment grows in place; past it, within its chunk.
    if (end - 1 + count <= adjacent_last_index(segments, segment_top)) {
        for (uint32_t i = 0; i < count; ++i) set_undefined(segments.push(), STORAGE_LOCAL);
        h.var_count += count;
        h.write(head);
        return;
    }
    // Too little room: a larger segment takes over every cell of this one.
    const uint32_t old_top = segment_top;
    const int32_t current_segment = frame->segment;
    c_data* const current_head = frame->segment_head;
    c_data* old_first = &head + 1;
    new_segment(h.var_count + count, h.temp_count(), h.hidden_count());
    c_data& new_head = segments.at(segment_top);
    s_segment_header nh = s_segment_header::read(new_head);
    nh.skipped += h.skipped + 1 + h.cell_count();
    nh.previous = h.previous;
    nh.write(new_head);
    c_data* new_first = &new_head + 1;
    for (uint32_t i = 0; i < h.cell_count(); ++i) new_first[i].move(old_first[i]);
    head.undef();
    follow_moved_cells(old_first, h.cell_count(), new_first);
    frame->segment = current_segment;
    frame->segment_head = current_head;
    // The frames of the moved segment follow it; a header noted before the move is noted anew.
    for (s_call_frame* f = frames; f <= frame; ++f) {
        if (f->segment != int32_t(old_top)) continue;
        f->segment = int32_t(segment_top);
        if (f->segment_head) f->segment_head = &new_head;
    }
}

namespace {

// A segment of the stack and where a relayout puts it.
struct s_segment_place {
    uint32_t old_head;
    uint32_t new_head;
    uint32_t cells;      // header included, before the growth
    uint32_t skipped;    // empty cells before the new header
    s_segment_header h;
};

// A cell in its released state with the given storage kind, its old words forgotten unreleased.
void forget_cell(c_data& cell, uint32_t kind) {
    cell.flags = undefined_flags(kind);
    cell.aux = 0;
    cell.pointer_word = nullptr;
    std::memset(cell.value.bytes, 0, sizeof cell.value);
}

}  // namespace

uint32_t c_machine::grow_segment_at(uint32_t header, uint32_t count) {
    if (header == segment_top) {
        grow_segment(count);
        return segment_top;
    }
    if (count == 0) return header;
    if (header <= segment_bottom || header > segment_top) raise_error(E_INTERN);
    // The segments from this one up to the newest, bottom first.
    std::vector<uint32_t> chain;
    for (uint32_t at = segment_top; at != header;) {
        if (at <= header) raise_error(E_INTERN);
        chain.push_back(at);
        at = s_segment_header::read(segments.at(at)).previous;
    }
    chain.push_back(header);
    std::reverse(chain.begin(), chain.end());
    // Their new places, laid out as new_segment lays them: each in one run of adjacent cells.
    std::vector<s_segment_place> places;
    places.reserve(chain.size());
    uint64_t cursor = uint64_t(header) - s_segment_header::read(segments.at(header)).skipped;
    for (size_t i = 0; i < chain.size(); ++i) {
        const s_segment_header h = s_segment_header::read(segments.at(chain[i]));
        const uint64_t cells = 1 + uint64_t(h.cell_count());
        const uint64_t need = cells + (i == 0 ? count : 0);
        if (need > uint64_t(1) << 30) raise_error_number(E_OOM, int64_t(need * sizeof(c_data)));
        uint64_t skipped = 0;
        for (;;) {
            if (cursor + need >= uint64_t(1) << 31) raise_error_number(E_OOM, int64_t(need * sizeof(c_data)));
            const uint64_t room = adjacent_last_index(segments, uint32_t(cursor)) - cursor + 1;
            if (need <= room) break;
            cursor += room;
            skipped += room;
        }
        places.push_back({chain[i], uint32_t(cursor), uint32_t(cells), uint32_t(skipped), h});
        cursor += need;
    }
    // A built-in holds a held frame's cells by address: none of them may move.
    for (const s_segment_place& p : places) {
        if (p.new_head == p.old_head) continue;
        for (const s_call_frame* f = frames; f <= frame; ++f)
            if (f->segment == int32_t(p.old_head) && (f->flags & FRAME_HELD)) return 0;
    }
    const uint64_t new_end = cursor;
    while (uint64_t(segments.capacity) < new_end) segments.add_chunk();
    // The moving segments' cells are set aside, top first, and written at their new places: the
    // new places lie above the old ones and may overlap them.
    uint64_t moving_cells = 0;
    for (const s_segment_place& p : places)
        if (p.new_head != p.old_head) moving_cells += p.cells;
    std::vector<unsigned char> aside(moving_cells * sizeof(c_data));
    std::vector<s_moved_run> runs;
    uint64_t offset = 0;
    for (const s_segment_place& p : places) {
        if (p.new_head == p.old_head) continue;
        c_data* first = &segments.at(p.old_head);
        std::memcpy(aside.data() + offset * sizeof(c_data), static_cast<const void*>(first), p.cells * sizeof(c_data));
        for (uint32_t i = 0; i < p.cells; ++i) forget_cell(first[i], STORAGE_UNKNOWN);
        runs.push_back({first, p.cells, &segments.at(p.new_head)});
        offset += p.cells;
    }
    offset = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        const s_segment_place& p = places[i];
        for (uint32_t k = 1; k <= p.skipped; ++k) forget_cell(segments.at(p.new_head - k), STORAGE_UNKNOWN);
        c_data* first = &segments.at(p.new_head);
        if (p.new_head != p.old_head) {
            std::memcpy(static_cast<void*>(first), aside.data() + offset * sizeof(c_data), p.cells * sizeof(c_data));
            offset += p.cells;
        }
        s_segment_header h = p.h;
        h.skipped = p.skipped;
        h.previous = i == 0 ? p.h.previous : places[i - 1].new_head;
        if (i == 0) {
            for (uint32_t k = 0; k < count; ++k) forget_cell(first[p.cells + k], STORAGE_LOCAL);
            h.var_count += count;
        }
        h.write(*first);
    }
    segments.size = uint32_t(new_end);
    segment_top = places.back().new_head;
    for (s_call_frame* f = frames; f <= frame; ++f) {
        if (f->segment < int32_t(header)) continue;
        for (const s_segment_place& p : places) {
            if (f->segment != int32_t(p.old_head)) continue;
            f->segment = int32_t(p.new_head);
            if (f->segment_head) f->segment_head = &segments.at(p.new_head);
            break;
        }
    }
    std::sort(runs.begin(), runs.end(), [](const s_moved_run& a, const s_moved_run& b) {
        return reinterpret_cast<uintptr_t>(a.old_first) < reinterpret_cast<uintptr_t>(b.old_first);
    });
    follow_moved_segments(runs.data(), runs.size());
    return places.front().new_head;
}

c_data* activation_variables(c_machine& m, c_exec* module, int32_t segment_index, uint32_t& count, bool complete) {
    const s_unit_view v = unit_view_of(module);
    count = v.var_count;
    if (v.activations && *v.activations > 1 && segment_index > 0 && uint32_t(segment_index) < m.segments_end()) {
        uint32_t at = uint32_t(segment_index);
        s_segment_header h = s_segment_header::read(m.segments.at(at));
        if (complete && h.var_count < v.var_count) {
            const uint32_t missing = v.var_count - h.var_count;
            at = m.grow_segment_at(at, missing);
            if (at == 0) raise_error_number(E_OOM, int64_t(uint64_t(missing) * sizeof(c_data)));
            if (m.unit) m.install_frame_segments(m.unit);
            h = s_segment_header::read(m.segments.at(at));
        }
        c_data* head = &m.segments.at(at);
        count = h.var_count;
        return head + 1 + h.temp_count() + h.hidden_count();
    }
    return v.cells ? v.cells + v.own_count + v.temp_count + v.hidden_count : nullptr;
}

namespace {

// Entries 4 to 7 for a unit's stored cells, read through its view.
[[gnu::noinline]] c_data* install_unit_viewed(c_data** table, c_exec* owner) {
    c_data* cells = unit_cells(owner);
    const s_cell_counts n = unit_cell_counts(owner);
    c_exec* scope = unit_scope(owner);
    c_data* scope_cells = scope == owner ? cells : unit_cells(scope);
    const s_cell_counts sn = scope == owner ? n : unit_cell_counts(scope);
    table[SEG_LITERALS] = cells;
    table[SEG_TEMPS] = cells ? cells + n.own : nullptr;
    table[SEG_HIDDEN_TEMPS] = cells ? cells + n.own + n.temps : nullptr;
    table[SEG_VARIABLES] = scope_cells ? scope_cells + sn.own + sn.temps + sn.hidden : nullptr;
    return table[SEG_VARIABLES];
}

}  // namespace

c_data* c_machine::install_unit_segments(c_exec* owner) {
    if (install_own_cells(*this, owner)) return segment_table[SEG_VARIABLES];
    return install_unit_viewed(segment_table, owner);
}

void c_machine::install_segment_at(c_exec* running, uint32_t header) { install_segment_head(running, &segments.at(header)); }

namespace {

// Entries 4 to 7 for a segment, the unit read through its view.
[[gnu::noinline]] void install_head_viewed(c_data** table, c_exec* running, c_data* head) {
    c_data* cells = unit_cells(running);
    const s_segment_header h = s_segment_header::read(*head);
    table[SEG_LITERALS] = cells;
    if (is_command_kind(unit_kind(running))) {
        const s_cell_counts n = unit_cell_counts(running);
        table[SEG_TEMPS] = cells ? cells + n.own : nullptr;
        table[SEG_HIDDEN_TEMPS] = cells ? cells + n.own + n.temps : nullptr;
    } else {
        table[SEG_TEMPS] = head + 1;
        table[SEG_HIDDEN_TEMPS] = head + 1 + h.temp_count();
    }
    table[SEG_VARIABLES] = head + 1 + h.temp_count() + h.hidden_count();
}

}  // namespace

void c_machine::install_segment_head(c_exec* running, c_data* head) {
    // A recursive routine: everything but its literals comes from the segment.
    if (running && default_unit_views() && !running->command_like()) {
        install_recursive_segment(*this, *running, head, s_segment_header::read(*head));
        return;
    }
    install_head_viewed(segment_table, running, head);
}

void c_machine::install_frame_segments(c_exec* running) {
    if (!has_several_activations(unit_scope(running)))
        install_unit_segments(running);
    else
        install_segment_at(running, segment_top);
}

// ---- leaving routines --------------------------------------------------------------------------------

void c_machine::finish_leave_profile(c_exec* leaving) {
    const s_unit_view v = unit_view_of(leaving);
    const uint64_t now = machine_clock();
    clock_run = now;
    if (!modes.profile_user) return;
    if (v.profile_total) *v.profile_total += int64_t(now - clock_entry);
    if (v.profile_own) *v.profile_own += int64_t(now - clock_switch);
    clock_switch = now;
    if (!entry_clocks.empty()) clock_entry = entry_clocks.pop_back();
}

const code_unit* c_machine::finish_leave(bool installed) {
    if (unit) {
        c_exec* scope = unit_scope(unit);
        if (has_several_activations(scope) && segment_top != segment_bottom) {
            c_data* head = &segments.at(segment_top);
            const s_segment_header h = s_segment_header::read(*head);
            // The module may have been compiled again with more variables meanwhile.
            const uint32_t vars = unit_cell_counts(scope).vars;
            if (vars > h.var_count) {
                grow_segment(vars - h.var_count);
                head = &segments.at(segment_top);
                installed = false;
            }
            if (!installed) install_segment_head(unit, head);
        }
    }
    flush_heap_releases(heap);
    return ip ? ip + ip->length() : nullptr;
}

c_data* c_machine::call_result_cell(const code_unit* call) const {
    c_data* dest = segment_value(segment_table, call[call->length() - 1].operand());
    return dest && dest->is_ref() ? dest->target : dest;
}

void c_machine::release_old_result() {
    if (!ip) return;
    c_data* dest = call_result_cell(ip);
    if (!dest) return;
    // A temporary result holds nothing of the caller's; an undefined one has nothing to release.
    const bool releases = !dest->is_temp() && dest->is_defined();
    c_data& value = spare_cell;
    if (value.is_ref()) {
        c_data* target = value.target;
        if (target == dest || !(target->is_defined() || target->is_assoc() || target->is_null())) return;
        // What the reference shows is taken now when a release could take its target with it:
        // the caller's old value, or the routine's pointers for a heap variable.
        const uint32_t kind = target->storage_kind();
        if (releases || kind == STORAGE_PTR_HEAP || kind == STORAGE_OBJ_HEAP) {
            value.forget();
            assign_referred(value, *target);
        }
    }
    if (releases) dest->undef();
}

const code_unit* c_machine::leave_routine(bool with_value) {
    c_exec* leaving = frame->unit;
    if (modes.profile_user || modes.count_lines) finish_leave_profile(leaving);
    c_data* cells = unit_cells(leaving);
    const s_cell_counts n = cells ? unit_cell_counts(leaving) : s_cell_counts{};
    // The variables top first, as the short return and a recursive activation's segment release
    // theirs: the order of CLEANUP calls does not depend on the road.
    auto release_cells = [&] {
        if (!cells) return;
        for (uint32_t i = n.temps; i-- > 0;) cells[n.own + i].undef();
        c_data* vars = cells + n.own + n.temps + n.hidden;
        for (uint32_t i = n.vars; i-- > 0;) vars[i].undef();
    };
    if (!with_value) release_cells();
    pop_frame();
    int32_t* activations = unit_activations(leaving);
    if (activations && *activations > 0) --*activations;
    if (with_value) {
        // The routine's cells are its own, off the segment stack: the caller's cells can be
        // installed first.
        install_frame_segments(unit);
        release_old_result();
        release_cells();
    }
    return finish_leave(with_value);
}

const code_unit* c_machine::leave_recursive_routine(bool with_value) {
    c_exec* leaving = frame->unit;
    c_data& head = segments.at(segment_top);
    const s_segment_header h = s_segment_header::read(head);
    if (segment_top == segment_bottom || h.previous < segment_bottom) raise_error(E_INTERN);
    if (modes.profile_user || modes.count_lines) finish_leave_profile(leaving);
    if (!with_value)
        for (uint32_t i = 0; i < h.temp_count(); ++i) (&head + 1)[i].undef();
    pop_frame();
    int32_t* activations = unit_activations(leaving);
    if (activations && *activations > 0) --*activations;
    const uint32_t top = segment_top;
    segment_top = h.previous;
    if (with_value) {
        // The caller's segment lies below this one, as it was before the call (finish_leave
        // grows it when its routine has gained variables meanwhile).
        install_frame_segments(unit);
        release_old_result();
        for (uint32_t i = 0; i < h.temp_count(); ++i) (&head + 1)[i].undef();
    }
    const uint32_t own = 1 + h.cell_count();
    if (uint64_t(segments.size) == uint64_t(top) + own) {
        // The segment is the top of the stack and lies in one chunk: released in one run, top first.
        // The temporaries were emptied above and nothing has filled them since.
        const c_data* temps_end = &head + 1 + h.temp_count();
        for (c_data* cell = &head + own; cell-- != temps_end;) cell->undef();
        head.undef();
        segments.size -= own;
        segments.pop(h.skipped);
    } else {
        segments.pop(own + h.skipped);
    }
    return finish_leave(with_value);
}

bool c_machine::pop_one_frame() {
    if (frame == frames) return false;
    const s_unit_view v = unit_view_of(frame->unit);
    switch (v.kind) {
    case UNIT_COMMAND:
    case UNIT_EXECUTE: machine_hooks.command_pop(*this); return true;
    case UNIT_MODULE:
        if (v.activations && *v.activations > 1)
            leave_recursive_routine();
        else
            leave_routine();
        return true;
    case UNIT_MAIN: leave_routine(); return true;
    case UNIT_CALLBACK: pop_frame(); return true;
    default: return false;
    }
}

void c_machine::main_code_replaced() {
    if (run_level > 0) return;  // compiled while code runs: nothing of the old code is kept
    if (frame > frames && unit_view_of(frames[1].unit).kind != UNIT_COMMAND) reset_to_main();
    if (frame == frames) {
        stop_kept = 0;
        ip = nullptr;
    }
}

void c_machine::reset_to_main() {
    // Frames that go take any stopped state with them: nothing is left to continue.
    if (frame != frames) stop_kept = 0;
    while (frame != frames) {
        // Counted by depth: a CLEANUP run meanwhile may replace the frames array.
        const int32_t before = frame_depth();
        // A frame of a kind nobody leaves is dropped as it is, so the walk always ends.
        try {
            if (!pop_one_frame() || frame_depth() == before) pop_frame_simple();
        } catch (const c_error&) {
            // A CLEANUP that a leaving frame ran has failed (its own run reported that) or raised
            // RETALL: the walk goes on, the main level is where it ends either way.
            if (frame_depth() == before) pop_frame_simple();
        } catch (arch::e_signal) {
            if (frame_depth() == before) pop_frame_simple();
        }
    }
}

// ---- stack queries -----------------------------------------------------------------------------------

bool c_machine::runs_now(const c_exec* unit) const {
    if (run_level == 0 || !frames || !frame) return false;
    for (const s_call_frame* f = frames + std::max<int64_t>(run_base_frame + 1, 0); f <= frame; ++f)
        if (f->unit == unit) return true;
    return false;
}

void c_machine::mark_catch() {
    frame->flags |= FRAME_CATCH;
    const s_unit_view v = unit_view_of(frame->unit);
    frame->catch_position = (ip && v.code) ? int32_t(ip - v.code) : 0;
}

int32_t c_machine::scope_level() const {
    int32_t level = 1;
    for (const s_call_frame* f = frames + 1; f <= frame; ++f)
        if (is_module_kind(unit_view_of(f->unit).kind)) ++level;
    return level;
}

c_exec* c_machine::module_at_level(int32_t level, int32_t* segment_index) const {
    const s_call_frame* found = nullptr;
    if (level == 0) {
        found = frame;
    } else if (level > 0) {
        int32_t n = 0;
        for (const s_call_frame* f = frames; f <= frame && !found; ++f)
            if (is_module_kind(unit_view_of(f->unit).kind) && ++n == level) found = f;
    } else {
        // The first module frame met going down runs the current routine; -1 is its caller.
        int32_t n = 0;
        for (const s_call_frame* f = frame; f >= frames && !found; --f)
            if (is_module_kind(unit_view_of(f->unit).kind) && n-- == level) found = f;
    }
    if (!found) return nullptr;
    if (segment_index) *segment_index = found->segment;
    const s_unit_view v = unit_view_of(found->unit);
    return v.scope ? v.scope : found->unit;
}

bool c_machine::in_lifecycle_method() const {
    for (const s_call_frame* f = frames + 1; f <= frame; ++f) {
        const s_unit_view v = unit_view_of(f->unit);
        if (scope_view_of(f->unit, v).call_flags & call_flag_lifecycle) return true;
    }
    return false;
}

s_call_frame* c_machine::find_command_frame(const c_exec* command) const {
    for (s_call_frame* f = frames; f <= frame; ++f)
        if (f->unit == command) return f;
    return nullptr;
}

c_exec* c_machine::next_command_unit(const c_exec* after) const {
    const s_call_frame* f = frames;
    if (after) {
        while (f <= frame && f->unit != after) ++f;
        if (f > frame) return nullptr;
        ++f;
    }
    for (; f <= frame; ++f)
        if (is_command_kind(unit_view_of(f->unit).kind)) return f->unit;
    return nullptr;
}

void* c_machine::assign_context_at(int64_t index, int32_t& kind) const {
    if (index >= 0 && index < assign_context_count && assign_contexts) {
        kind = 2;
        return assign_contexts[index];
    }
    kind = 0;
    return nullptr;
}

}  // namespace tl
