/*
 * Writes values through a compiled format by letting the format drive the walk. Each value is
 * split into elements, and each element asks format_next_item for its data item, which carries out
 * the texts, line ends and column moves standing before that item. The element is then turned into
 * text in one reused scratch string and written to the current writer: the unit itself, or a
 * string sink when the format moves columns. After the last value the same walk runs once more
 * with at_end set, and the sink hands over what is left of an open line.
 */
#include "io/format_output.h"

#include "convert/elem_types.h"
#include "convert/format_cache.h"
#include "convert/number_to_text.h"
#include "core/data_cell.h"
#include "core/data_walker.h"
#include "core/error.h"
#include "core/type_table.h"
#include "io/unit_stream.h"
#include "io/unit_text_out.h"

namespace tl {
namespace {

// Ties the release of the scratch string to its scope, so an error raised while an element is
// being formatted does not leak it.
struct s_scratch_text {
    c_string<32> s{};
    s_scratch_text() = default;
    s_scratch_text(const s_scratch_text&) = delete;
    s_scratch_text& operator=(const s_scratch_text&) = delete;
    ~s_scratch_text() { s.release(); }
};

// Walks a chain of references to the cell at its end; a reference without a target ends the chain
// and is itself returned.
c_data& followed(c_data& v) {
    c_data* p = &v;
    while (p->is_ref() && p->target) p = p->target;
    return *p;
}

// Formats with column moves write each line into a string sink first, which moves its write
// offset within the line and hands the finished line to the unit at each line end.
class c_line_sink {
public:
    c_line_sink(file_unit& target, bool wanted) : target_(target), used_(wanted) {
        // Done even when the sink is not used, because the destructor destroys sink_ in both
        // cases.
        unit_init(sink_);
        if (!used_) return;
        unit_open_string(sink_, nullptr, UK_STRING_WRITE);
        sink_.forward_unit = &target;
        sink_.width = -1;
        sink_.wrap_width = -1;
    }
    ~c_line_sink() { unit_destroy(sink_); }
    c_line_sink(const c_line_sink&) = delete;
    c_line_sink& operator=(const c_line_sink&) = delete;

    file_unit& writer() { return used_ ? sink_ : target_; }
    // A line left open by $ goes to the unit as it stands.
    void finish() {
        if (!used_) return;
        const char* text = unit_string_text(sink_);
        const uint32_t n = text_length(text);
        if (n) unit_write_bytes(target_, text, n);
    }

private:
    file_unit& target_;
    file_unit sink_;
    bool used_;
};

// ---- X runs ----------------------------------------------------------------------------------------

enum e_run_result {
    RUN_COLLAPSE,  // move straight to the target, skipping the run's items
    RUN_AS_IS,     // each item moves on its own
    RUN_NO_MOVE,   // trailing part: no move, the trailing part ends
};

struct s_run {
    e_run_result result;
    int64_t target;
    int64_t last;  // index of the run's last item
};

bool is_data(int32_t code) { return code >= FMT_I && code <= FMT_A; }

// The X at index x with the position items after it, examined from position p.
s_run examine_run(const s_format& f, int64_t x, int64_t p, bool at_end) {
    const int64_t n = int64_t(f.items.size);
    // c is the position the run would reach, p the one it starts from. last trails j, so the item
    // that stops the run is left to the normal walk.
    int64_t c = p + f.items[uint64_t(x)].width;
    int64_t last = x;
    bool other_item = false;
    for (int64_t j = x + 1;; ++j) {
        if (j >= n) return {at_end ? RUN_NO_MOVE : RUN_COLLAPSE, c, last};
        const s_format_item& item = f.items[uint64_t(j)];
        const int32_t code = item.code;
        if (is_data(code)) {
            if (at_end) return {RUN_NO_MOVE, c, last};
            // Blanks are written only if the run ends to the right of its start. With 3X,T5,I2
            // from position 10, c goes to 13 and then to 4 (T5 is stored as 4), so the run becomes
            // one seek to 4 and writes no blanks.
            return {c > p ? RUN_AS_IS : RUN_COLLAPSE, c, last};
        }
        switch (code) {
        case FMT_TEXT:
            return {c > p ? RUN_AS_IS : RUN_COLLAPSE, c, last};
        case FMT_SLASH:
            return {at_end ? RUN_NO_MOVE : RUN_COLLAPSE, c, last};
        case FMT_GROUP_CLOSE:
            return {at_end ? RUN_AS_IS : RUN_COLLAPSE, c, last};
        case FMT_COLON:
            if (at_end) return {RUN_NO_MOVE, c, last};
            break;
        case FMT_T:
            c = item.width;
            other_item = true;
            // The run already leads to the right, so it is not collapsed: 3X,T20 from position 10
            // writes three blanks, and the T then seeks to 19 on its own.
            if (!at_end && c > p) return {RUN_AS_IS, c, last};
            break;
        case FMT_TLR:
            c += item.width;
            // Stops at the line start as move_by does, so a collapsed run and separate moves agree
            // on the column.
            if (c < 0) c = 0;
            other_item = true;
            if (!at_end && item.width > 0 && c > p) return {RUN_AS_IS, c, last};
            break;
        case FMT_X:
            // In the trailing part, an X that comes after a T, TL, TR or opening group ends the
            // walk without a move; X items with none of these between them add up.
            if (at_end && other_item) return {RUN_NO_MOVE, c, last};
            c += item.width;
            break;
        case FMT_GROUP_OPEN:
            other_item = true;
            break;
        default:  // $
            break;
        }
        last = j;
    }
}

// The walk passes over the run's items as if it had acted on each: groups are entered.
void skip_run(s_format& f, int64_t last) {
    for (int64_t j = f.position + 1; j <= last; ++j) {
        s_format_item& item = f.items[uint64_t(j)];
        if (item.code == FMT_GROUP_OPEN) {
            ++item.uses;
        } else if (item.code == FMT_GROUP_CLOSE) {
            f.items[uint64_t(item.group)].uses = 0;  // passed over: the group is done
        } else {
            // Marks the item as used up, so that the walk does not act on it again in this pass.
            item.uses = item.repeat;
        }
    }
    f.position = int32_t(last);
}

void move_by(file_unit& u, int64_t move) {
    int64_t to = unit_tell(u) + move;
    if (to < 0) to = 0;
    unit_seek(u, to);
}

// An X with a move: returns false when the trailing part ends here.
bool do_x(s_format& f, s_format_item& x, file_unit& u, bool at_end) {
    const int64_t p = unit_tell(u);
    x.group = int32_t(p);
    // f.position must still be the index of x here; skip_run starts from it too.
    const s_run run = examine_run(f, f.position, p, at_end);
    switch (run.result) {
    case RUN_NO_MOVE:
        return false;
    case RUN_COLLAPSE:
        unit_seek(u, run.target);
        skip_run(f, run.last);
        return true;
    case RUN_AS_IS:
        unit_write_blanks(u, x.width);
        return true;
    }
    return true;
}

// ---- values ------------------------------------------------------------------------------------------

template <class F>
void with_tag(int32_t type, F&& f) {
    switch (type) {
#define TL_TAG_CASE(tag, value_type, code) \
    case code:                             \
        f(tag{});                          \
        return;
        // Turns the run-time type code into a compile-time tag: the list expands to one case per
        // element type, each calling f with its own tag.
        TL_ELEM_TAGS(TL_TAG_CASE)
#undef TL_TAG_CASE
    default:
        raise_error_text(E_INTERN, "leaf type");
    }
}

class c_formatted_writer {
public:
    c_formatted_writer(s_format& format, file_unit& writer, file_unit& unit)
        : f_(format), w_(writer), u_(unit) {}

    void value(c_data& v) {
        value_ = &v;
        c_data_walker walker(&v);
        s_walk_output out;
        try {
            do {
                walker.next(out);
                if (out.data) block(out);
            } while (!out.is_done());
        } catch (...) {
            // Element code inside block can raise, so the walk output is released on this path as
            // well as after a full walk.
            out.release();
            throw;
        }
        out.release();
    }

private:
    void block(const s_walk_output& out) {
        const int32_t type = out.type;
        // The value written is named, with the type of the elements that have no text form.
        if (type == POINTER || type == OBJREF) raise_error_cell_text(E_INVTYPE, value_, type_table[type].name);
        if (type == STRUCT) raise_error_text(E_INTERN, "structure leaf");
        if (type == UNDEFINED) raise_error(E_UNDEF);
        const auto* data = static_cast<const uint8_t*>(out.data);
        const int64_t size = type_size(type);
        with_tag(type, [&](auto tag) {
            using T = decltype(tag);
            for (int64_t k = 0; k < out.count; ++k) {
                element<T>(data + k * size);
                // Counted on the caller's unit even when the text goes to the sink. A complex
                // number adds 1 although it takes two data items.
                ++u_.transfer_count;
            }
        });
    }

    template <class T>
    void element(const void* e) {
        if constexpr (is_complex_tag<T>) {
            using P = typename part_tag<T>::type;
            const auto* parts = static_cast<const typename P::value*>(e);
            // The two parts take successive data items: with (F4.1,F6.2) the first part uses F4.1
            // and the second F6.2.
            number<P>(&parts[0]);
            number<P>(&parts[1]);
        } else if constexpr (is_string_tag<T>) {
            s_format_item& item = *format_next_item(f_, w_, false);
            format_element<str>(e, text_.s, item);
            unit_write_text(w_, text_.s.text(), text_.s.length(), false);
        } else {
            number<T>(e);
        }
    }

    template <class T>
    void number(const void* e) {
        s_format_item& item = *format_next_item(f_, w_, false);
        format_element<T>(e, text_.s, item);
        unit_write_text(w_, text_.s.text(), text_.s.length(), true);
    }

    s_format& f_;
    file_unit& w_;
    file_unit& u_;
    s_scratch_text text_;
    c_data* value_ = nullptr;  // the value being written, named by its errors
};

}  // namespace

s_format_item* format_next_item(s_format& f, file_unit& u, bool at_end) {
    for (;;) {
        s_format_item* item = f.next_item(at_end);
        if (!item) return nullptr;
        // The format has started over for more data, and each new pass begins on a new line: three
        // integers through (I4) give three lines.
        if (!at_end && f.reverted) unit_newline(u);
        switch (item->code) {
        case FMT_COLON:
            // A colon stops the walk only in the trailing part; while values are still being
            // written it has no effect.
            if (at_end) return item;
            break;
        case FMT_SLASH:
            unit_newline(u);
            break;
        case FMT_TEXT:
            unit_write_text(u, item->text.text(), item->text.length(), false);
            break;
        case FMT_T:
            unit_seek(u, item->width);
            break;
        case FMT_TLR:
            if (item->width != 0) move_by(u, item->width);
            break;
        case FMT_X:
            // Null arises here only with at_end set, since examine_run gives RUN_NO_MOVE in no
            // other case; callers that want a data item depend on that.
            if (item->width != 0 && !do_x(f, *item, u, at_end)) return nullptr;
            break;
        case FMT_GROUP_OPEN:
        case FMT_GROUP_CLOSE:
        case FMT_DOLLAR:
            break;
        default:
            if (is_data(item->code)) return item;
            break;
        }
    }
}

void unit_print_with_format(file_unit& u, int64_t count, c_data* const* values, s_format& f) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    if (u.xdr || u.rawio) raise_unit_error(IO_INVOP, u);
    // Undefined values are looked for before anything is written, so that error prints nothing. A
    // !NULL passes this loop and is raised when its turn comes, after the values before it.
    // Positions in both errors count from 1.
    for (int64_t i = 0; i < count; ++i) {
        const c_data& v = followed(*values[i]);
        if (!v.is_null() && !v.is_defined()) raise_error_arg(E_UNDEF, int32_t(i + 1));
    }
    c_format_pin pin(f);
    c_line_sink sink(u, (f.flags & FORMAT_HAS_POSITION) != 0);
    file_unit& w = sink.writer();
    u.wrap_width = -1;
    f.require_items();
    c_formatted_writer writer(f, w, u);
    for (int64_t i = 0; i < count; ++i) {
        c_data& v = followed(*values[i]);
        if (v.is_null()) raise_error_arg(E_UNDEF, int32_t(i + 1));
        writer.value(v);
        if (u.lun < 0 && u.auto_flush) unit_flush(u);
    }
    // Called for the texts and line ends it executes, not for the item it returns. With count 0 it
    // is the only walk, so ('done') still prints its text.
    format_next_item(f, w, true);
    if (f.flags & FORMAT_HAS_DOLLAR)
        unit_sync(w);
    else
        unit_newline(w);
    // Must come last, because a line held open by $ is still only in the sink. An error raised
    // earlier skips this step, and the sink's unfinished line is dropped with it.
    sink.finish();
}

}  // namespace tl
