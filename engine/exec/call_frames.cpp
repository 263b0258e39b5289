#include "exec/call_frames.h"

#include "core/error.h"
#include "core/memory.h"
#include "exec/code_unit.h"
#include "exec/machine.h"
#include "exec/program_units.h"

#include <cstring>

namespace tl {

namespace {

s_unit_view view_of(c_exec* u) { return unit_view_of(u); }

// The unit whose variables u uses (u itself when it names none).
s_unit_view scope_view_of(c_exec* u, const s_unit_view& v) {
    if (!v.scope || v.scope == u) return v;
    return view_of(v.scope);
}

bool is_module_kind(uint32_t kind) { return (kind & 2) != 0; }
bool is_command_kind(uint32_t kind) { return (kind & 1) != 0; }

// Last index of the stack chunk holding index i.
uint64_t chunk_last_index(uint32_t i) {
    const uint32_t k = seg_chunk_of(i);
    return (uint64_t(2) << k) - 2;
}

void set_undefined(c_data& cell, uint32_t kind) {
    cell.undef();
    cell.flags = c_data::FLAGS_UNDEF | (kind << c_data::SEGM_SHIFT);
}

}  // namespace

// ---- frames ------------------------------------------------------------------------------------------

void c_machine::grow_frames() {
    const uint64_t n = uint64_t(frames_last - frames) + 1;
    const uint64_t grown = n + n / 8 + 64;
    const int64_t current = frame - frames;
    s_call_frame* block = mem_alloc<s_call_frame>(grown);
    std::memcpy(static_cast<void*>(block), frames, n * sizeof(s_call_frame));
    for (uint64_t i = n; i < grown; ++i) block[i].clear();
    mem_free(frames);
    frames = block;
    frame = frames + current;
    frames_last = frames + (grown - 1);
}

void c_machine::push_frame(c_exec* callee) {
    if (frame == frames_last) grow_frames();
    frame->return_ip = ip;
    ++frame;
    frame->clear();
    frame->unit = callee;
    unit = callee;
}

void c_machine::release_frame_extras(s_call_frame& f) {
    if (!(f.flags & FRAME_OWNS_EXTRA)) return;
    const uint32_t first = f.first_extra > frame_vars_reserved ? uint32_t(f.first_extra) : frame_vars_reserved;
    if (frame_vars.size > first) frame_vars.pop(frame_vars.size - first);
    f.flags &= ~FRAME_OWNS_EXTRA;
    f.extra_count = 0;
}

void c_machine::pop_frame() {
    if (frame == frames) raise_error(E_INTERN);
    release_frame_extras(*frame);
    --frame;
    unit = frame->unit;
    ip = frame->return_ip;
}

void c_machine::pop_frame_simple() {
    if (frame == frames) raise_error(E_INTERN);
    --frame;
    unit = frame->unit;
    ip = frame->return_ip;
}

// ---- variable segments -------------------------------------------------------------------------------

c_data* c_machine::new_segment(uint32_t vars, uint32_t temps, uint32_t hidden) {
    if (temps > 0xffff || hidden > 0xffff) raise_error_text(E_INTERN, "segment too large");
    const uint64_t need = 1 + uint64_t(temps) + hidden + vars;
    if (need > uint64_t(1) << 30) raise_error_number(E_OOM, int64_t(need * sizeof(c_data)));
    // A segment never spans two chunks: the rest of a chunk that is too short stays empty.
    uint32_t skipped = 0;
    for (;;) {
        const uint32_t end = segments.size;
        const uint64_t room = chunk_last_index(end) - end + 1;
        if (need <= room) break;
        for (uint64_t i = 0; i < room; ++i) set_undefined(segments.push(), STORAGE_UNKNOWN);
        skipped += uint32_t(room);
    }
    const uint32_t header = segments.size;
    c_data& head = segments.push();
    set_undefined(head, STORAGE_UNKNOWN);
    s_segment_header{vars, hidden | (temps << 16), skipped, segment_top}.write(head);
    for (uint32_t i = 0; i < temps; ++i) set_undefined(segments.push(), STORAGE_TEMP);
    for (uint32_t i = 0; i < hidden; ++i) set_undefined(segments.push(), STORAGE_HIDDEN);
    for (uint32_t i = 0; i < vars; ++i) set_undefined(segments.push(), STORAGE_LOCAL);
    segment_top = header;
    frame->segment = int32_t(header);
    return &head + 1 + temps + hidden;
}

void c_machine::grow_segment(uint32_t count) {
    if (count == 0) return;
    c_data& head = segments.at(segment_top);
    s_segment_header h = s_segment_header::read(head);
    const uint64_t end = uint64_t(segment_top) + 1 + h.cell_count();
    if (segment_top == segment_bottom || end != segments.size) raise_error(E_INTERN);
    if (end - 1 + count <= chunk_last_index(segment_top)) {
        for (uint32_t i = 0; i < count; ++i) set_undefined(segments.push(), STORAGE_LOCAL);
        h.var_count += count;
        h.write(head);
        return;
    }
    // Too little room in this chunk: a larger segment takes over every cell of this one.
    const uint32_t old_top = segment_top;
    const int32_t current_segment = frame->segment;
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
    frame->segment = current_segment;
    for (s_call_frame* f = frames; f <= frame; ++f)
        if (f->segment == int32_t(old_top)) f->segment = int32_t(segment_top);
}

c_data* c_machine::install_unit_segments(c_exec* owner) {
    const s_unit_view v = view_of(owner);
    const s_unit_view sv = scope_view_of(owner, v);
    segment_table[SEG_LITERALS] = v.cells;
    segment_table[SEG_TEMPS] = v.cells ? v.cells + v.own_count : nullptr;
    segment_table[SEG_HIDDEN_TEMPS] = v.cells ? v.cells + v.own_count + v.temp_count : nullptr;
    segment_table[SEG_VARIABLES] = sv.cells ? sv.cells + sv.own_count + sv.temp_count + sv.hidden_count : nullptr;
    return segment_table[SEG_VARIABLES];
}

void c_machine::install_segment_at(c_exec* running, uint32_t header) {
    const s_unit_view v = view_of(running);
    c_data* head = &segments.at(header);
    const s_segment_header h = s_segment_header::read(*head);
    segment_table[SEG_LITERALS] = v.cells;
    if (is_command_kind(v.kind)) {
        segment_table[SEG_TEMPS] = v.cells ? v.cells + v.own_count : nullptr;
        segment_table[SEG_HIDDEN_TEMPS] = v.cells ? v.cells + v.own_count + v.temp_count : nullptr;
    } else {
        segment_table[SEG_TEMPS] = head + 1;
        segment_table[SEG_HIDDEN_TEMPS] = head + 1 + h.temp_count();
    }
    segment_table[SEG_VARIABLES] = head + 1 + h.temp_count() + h.hidden_count();
}

void c_machine::install_frame_segments(c_exec* running) {
    const s_unit_view v = view_of(running);
    const s_unit_view sv = scope_view_of(running, v);
    if (!sv.activations || *sv.activations <= 1)
        install_unit_segments(running);
    else
        install_segment_at(running, segment_top);
}

// ---- leaving routines --------------------------------------------------------------------------------

void c_machine::finish_leave_profile(const s_unit_view& v) {
    if (!modes.profile_user && !modes.count_lines) return;
    const uint64_t now = machine_clock();
    clock_run = now;
    if (!modes.profile_user) return;
    if (v.profile_total) *v.profile_total += int64_t(now - clock_entry);
    if (v.profile_own) *v.profile_own += int64_t(now - clock_switch);
    clock_switch = now;
    if (!entry_clocks.empty()) clock_entry = entry_clocks.pop_back();
}

const code_unit* c_machine::finish_leave() {
    if (unit) {
        const s_unit_view v = view_of(unit);
        const s_unit_view sv = scope_view_of(unit, v);
        if (sv.activations && *sv.activations >= 2 && segment_top != segment_bottom) {
            const s_segment_header h = s_segment_header::read(segments.at(segment_top));
            // The module may have been compiled again with more variables meanwhile.
            if (sv.var_count > h.var_count) grow_segment(sv.var_count - h.var_count);
            install_segment_at(unit, segment_top);
        }
    }
    machine_hooks.flush_pending_releases(heap);
    return ip ? ip + ip->length() : nullptr;
}

const code_unit* c_machine::leave_routine() {
    c_exec* leaving = frame->unit;
    const s_unit_view v = view_of(leaving);
    finish_leave_profile(v);
    if (v.cells) {
        for (uint32_t i = 0; i < v.temp_count; ++i) v.cells[v.own_count + i].undef();
        c_data* vars = v.cells + v.own_count + v.temp_count + v.hidden_count;
        for (uint32_t i = 0; i < v.var_count; ++i) vars[i].undef();
    }
    pop_frame();
    if (v.activations && *v.activations > 0) --*v.activations;
    return finish_leave();
}

const code_unit* c_machine::leave_recursive_routine() {
    c_exec* leaving = frame->unit;
    const s_unit_view v = view_of(leaving);
    c_data& head = segments.at(segment_top);
    const s_segment_header h = s_segment_header::read(head);
    if (segment_top == segment_bottom || h.previous < segment_bottom) raise_error(E_INTERN);
    finish_leave_profile(v);
    for (uint32_t i = 0; i < h.temp_count(); ++i) (&head + 1)[i].undef();
    pop_frame();
    if (v.activations && *v.activations > 0) --*v.activations;
    const uint32_t drop = 1 + h.cell_count() + h.skipped;
    segment_top = h.previous;
    segments.pop(drop);
    return finish_leave();
}

bool c_machine::pop_one_frame() {
    if (frame == frames) return false;
    const s_unit_view v = view_of(frame->unit);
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

void c_machine::reset_to_main() {
    while (frame != frames) {
        s_call_frame* before = frame;
        // A frame of a kind nobody leaves is dropped as it is, so the walk always ends.
        if (!pop_one_frame() || frame == before) pop_frame_simple();
    }
}

// ---- stack queries -----------------------------------------------------------------------------------

void c_machine::mark_catch() {
    frame->flags |= FRAME_CATCH;
    const s_unit_view v = view_of(frame->unit);
    frame->catch_position = (ip && v.code) ? int32_t(ip - v.code) : 0;
}

int32_t c_machine::scope_level() const {
    int32_t level = 1;
    for (const s_call_frame* f = frames + 1; f <= frame; ++f)
        if (is_module_kind(view_of(f->unit).kind)) ++level;
    return level;
}

c_exec* c_machine::module_at_level(int32_t level, int32_t* segment_index) const {
    const s_call_frame* found = nullptr;
    if (level == 0) {
        found = frame;
    } else if (level > 0) {
        int32_t n = 0;
        for (const s_call_frame* f = frames; f <= frame && !found; ++f)
            if (is_module_kind(view_of(f->unit).kind) && ++n == level) found = f;
    } else {
        // The first module frame met going down runs the current routine; -1 is its caller.
        int32_t n = 0;
        for (const s_call_frame* f = frame; f >= frames && !found; --f)
            if (is_module_kind(view_of(f->unit).kind) && n-- == level) found = f;
    }
    if (!found) return nullptr;
    if (segment_index) *segment_index = found->segment;
    const s_unit_view v = view_of(found->unit);
    return v.scope ? v.scope : found->unit;
}

bool c_machine::in_lifecycle_method() const {
    for (const s_call_frame* f = frames + 1; f <= frame; ++f) {
        const s_unit_view v = view_of(f->unit);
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
        if (is_command_kind(view_of(f->unit).kind)) return f->unit;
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
