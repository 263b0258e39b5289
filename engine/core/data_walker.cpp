/*
 * Walks a nested value depth first and hands out its leaf data one contiguous block per step,
 * without copying it. The walker keeps a stack of frames, one for each open array or structure,
 * and each frame remembers its next element or tag so that a later call can resume there. A step
 * descends until it reaches a basic block, then closes the frames which that block completed. The
 * output record belongs to the caller and is reset at the start of each step, so its data, names
 * and outline must be used before the next one.
 */
#include "core/data_walker.h"

#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/type_table.h"

namespace tl {

// ---- output record ---------------------------------------------------------------------------------

s_walk_output* s_walk_output::create() { return new s_walk_output(); }

void s_walk_output::destroy(s_walk_output* out) {
    if (!out) return;
    out->release();
    delete out;
}

void s_walk_output::release() {
    outline.release();
    names.release();
}

// Five COMPLEX elements become ten FLOAT values. The dimension record is not changed, so its count
// still refers to complex elements.
int32_t s_walk_output::split_complex() {
    const int32_t had = type;
    if (type == COMPLEX || type == DCOMPLEX) {
        type = type == COMPLEX ? FLOAT : DOUBLE;
        count *= 2;
    }
    return had;
}

namespace {

// The options, the type and the last holder survive from step to step; the rest is reset.
void clear_step(s_walk_output& out) {
    out.data = nullptr;
    out.count = 0;
    out.dims = nullptr;
    out.subkind = 0;
    out.done = 0;
    out.entered = 0;
    out.closed = 0;
    while (out.names.count) out.names.pop();
    out.outline.clear();
}

void yield(s_walk_output& out, void* data, int64_t count, int32_t type, c_dims* dims, uint32_t subkind) {
    out.data = data;
    out.count = count;
    out.type = type;
    out.dims = dims;
    out.subkind = subkind;
}

void split_if_asked(s_walk_output& out) {
    if (out.options & WALK_SPLIT_COMPLEX) out.split_complex();
}

}  // namespace

// ---- walker ------------------------------------------------------------------------------------------

c_data_walker* c_data_walker::create(c_data* root) { return new c_data_walker(root); }

void c_data_walker::destroy(c_data_walker* walker) { delete walker; }

// The returned reference is good only until the next push, which may move the frames. top_ always
// equals the number of frames minus one.
s_walk_frame& c_data_walker::push(const s_walk_frame& frame) {
    frames_.push_back(frame);
    ++top_;
    return frames_[uint64_t(top_)];
}

void c_data_walker::pop() {
    frames_.pop_back();
    --top_;
}

void c_data_walker::mark(s_walk_output& out, uint32_t code) {
    if (out.options & WALK_OUTLINE) out.outline.push_back(code);
}

void c_data_walker::push_struct(s_walk_output& out, uint8_t* instance, c_struct_desc* desc, uint32_t subkind) {
    push({instance, 1, int64_t(desc->n_tags), 0, WALK_FRAME_STRUCT, UNDEFINED, nullptr, desc, subkind});
    mark(out, OUTLINE_STRUCT_BEGIN);
    ++out.entered;
}

// One leaf can finish several levels. After the last tag of the last structure in an array tag,
// the marks are } and ], followed by a comma if the outer structure has more tags. The loop stops
// at the first unfinished frame, and emptying the stack completes the walk.
void c_data_walker::pop_finished(s_walk_output& out) {
    while (top_ >= 0) {
        const s_walk_frame& f = frames_[uint64_t(top_)];
        if (f.position < f.total) return;
        // The kind is read before pop, because f refers to the frame being removed.
        const bool structure = f.kind == WALK_FRAME_STRUCT;
        pop();
        if (structure) {
            mark(out, OUTLINE_STRUCT_END);
            ++out.closed;
        } else {
            mark(out, OUTLINE_ARRAY_END);
        }
        if (top_ >= 0) {
            const s_walk_frame& up = frames_[uint64_t(top_)];
            if (up.position < up.total) mark(out, OUTLINE_NEXT);
        }
    }
    out.done |= 1;
}

void c_data_walker::next(s_walk_output& out) {
    clear_step(out);
    // No frames means the walk has not begun. A finished walk also leaves the stack empty, so
    // calling again after completion starts over at the root.
    if (top_ < 0) {
        c_data& r = *root_;
        if (r.is_scalar()) {
            if (r.type() == STRUCT) {
                push_struct(out, static_cast<uint8_t*>(r.address()), r.desc(), r.subkind());
            } else {
                yield(out, r.address(), 1, r.type(), nullptr, r.subkind());
                out.done |= 1;
                split_if_asked(out);
            }
        } else if (r.is_array() && r.dims) {
            if (r.type() == STRUCT) {
                push({static_cast<uint8_t*>(r.value.block.data), r.dims->count, r.dims->count, 0, WALK_FRAME_BLOCK,
                      STRUCT, r.dims, r.desc(), r.subkind()});
                mark(out, OUTLINE_ARRAY_BEGIN);
            } else {
                yield(out, r.value.block.data, r.dims->count, r.type(), r.dims, r.subkind());
                out.done |= 1;
                mark(out, OUTLINE_ARRAY_BEGIN);
                mark(out, OUTLINE_ARRAY_END);
                split_if_asked(out);
            }
        } else {
            raise_error_cell(E_UNDEF, root_);
        }
    }

    while (!out.is_done()) {
        // Frames are re-read by index: pushing may move the frame block.
        s_walk_frame& f = frames_[uint64_t(top_)];
        // An array of structures with no elements also ends here. If this finishes the walk, the
        // step returns done with null data and a count of 0, which callers must accept.
        if (f.position >= f.total) {  // a structure without tags
            pop_finished(out);
            continue;
        }
        if (f.kind == WALK_FRAME_BLOCK) {
            if (f.type != STRUCT) {
                yield(out, f.data, f.count, f.type, f.dims, f.subkind);
                f.position = f.total;
                pop_finished(out);
                break;
            }
            // The position advances before the push, since f may be invalid afterwards. With
            // instances of 24 bytes, element 2 starts at offset 48.
            const int64_t e = f.position++;
            push_struct(out, f.data + e * f.desc->length(), f.desc, f.subkind);
            continue;
        }
        // A structure frame: the next tag.
        c_struct_desc* desc = f.desc;
        // These values are copied out of the frame because the pushes below may move it.
        const uint32_t subkind = f.subkind;
        uint8_t* instance = f.data;
        const uint32_t tag = uint32_t(f.position++);
        const bool more_tags = f.position < f.total;
        const char* name = desc->tag_name(tag);
        out.names.push(name, text_length(name));
        mark(out, OUTLINE_TAG);
        out.holder = desc;
        out.holder_subkind = subkind;
        const c_data& tmpl = desc->tag_template(tag);
        const s_tag_view view = desc->tag_view(tag);
        uint8_t* data = instance + view.offset;
        if (tmpl.is_array()) {
            push({data, view.count, view.count, 0, WALK_FRAME_BLOCK, view.type, tmpl.dims, view.desc, view.sub_kind});
            mark(out, OUTLINE_ARRAY_BEGIN);
        } else if (!tmpl.is_scalar()) {
            raise_error_text(E_NEVER, "walk");
        } else if (view.type == STRUCT) {
            push_struct(out, data, view.desc, view.sub_kind);
        } else {
            yield(out, data, 1, view.type, nullptr, view.sub_kind);
            split_if_asked(out);
            // With more tags left the frame stays open, so pop_finished returns at once and the
            // comma has to be marked here. After the last tag, pop_finished writes the closing
            // marks instead.
            if (more_tags) mark(out, OUTLINE_NEXT);
            pop_finished(out);
            break;
        }
    }
    // Every step that returns normally ends its outline with exactly one of these marks.
    mark(out, out.is_done() ? OUTLINE_COMPLETE : OUTLINE_CONTINUE);
}

}  // namespace tl
