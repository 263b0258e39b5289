/*
 * Writes values to a file unit as text when no format is given, and passes the work on when one
 * is. The PRINT form lays each element out in its type's default field; the implied form writes
 * plain rows at depth 0 and a nested outline or JSON for structures and deeper levels. Both drive
 * a c_data_walker, which hands out one block of equal-typed elements per step, and both release
 * the walk output on normal and on exceptional exit. Where a line breaks or a separator goes
 * depends on the unit's column, so writes must keep their order. Objects may supply their own text
 * through the shared print_hooks table, and their heap name is the fallback.
 */
#include "io/free_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "convert/default_formats.h"
#include "convert/elem_types.h"
#include "convert/number_to_text.h"
#include "convert/printf_engine.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/data_walker.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/value_text.h"
#include "io/format_output.h"
#include "io/unit_stream.h"
#include "io/unit_text_out.h"
#include "objects/class_def.h"

namespace tl {
namespace {

// Default hooks. The callers take 0 as "the object answered", so returning 1 sends them on to the
// built-in text and leaves the answer cell unused.
int answer_by_name(c_data&, c_data&) { return 1; }
int implied_answer_by_name(c_data&, c_data&, c_data&, int32_t) { return 1; }
void no_variable_name(c_data&, c_data& name) { name.set_empty_string(); }
bool classed_object(s_heap_handle handle) { return object_class_of(handle) != nullptr; }

// A text owned by one call, released however the call ends.
struct s_scratch_text {
    // Copying is disabled because the destructor releases s, and a second owner would release it
    // again.
    c_string<32> s{};
    s_scratch_text() = default;
    s_scratch_text(const s_scratch_text&) = delete;
    s_scratch_text& operator=(const s_scratch_text&) = delete;
    ~s_scratch_text() { s.release(); }
};

// A cell owned by one call.
struct s_scratch_cell {
    c_data cell;
    ~s_scratch_cell() { cell.release(); }
};

// A string-sink unit on the stack.
struct s_sink_unit {
    // unit_init must come before the unit is opened as a string sink. What was written is read
    // back with unit_string_text, which has to happen before the destructor runs.
    file_unit unit;
    s_sink_unit() {
        unit_init(unit);
        unit_open_string(unit, nullptr, UK_STRING_WRITE);
    }
    ~s_sink_unit() { unit_destroy(unit); }
    s_sink_unit(const s_sink_unit&) = delete;
    s_sink_unit& operator=(const s_sink_unit&) = delete;
};

// put is for text composed by this code, put_scanned for characters that come out of string values
// or object answers. They differ only in the last argument of unit_write_text, so picking the
// wrong one changes how the unit treats the characters.
void put(file_unit& u, const char* text, uint64_t n) { unit_write_text(u, text, n, true); }
void put(file_unit& u, const char* text) { unit_write_text(u, text, std::strlen(text), true); }
void put_scanned(file_unit& u, const char* text, uint64_t n) { unit_write_text(u, text, n, false); }

// Calls f with the element tag of a basic type code.
template <class F>
void with_tag(int32_t type, F&& f) {
    // Each case passes an empty tag object whose type alone carries the information. f is
    // therefore instantiated for every element type, and a generic lambda given here has to
    // compile for all of them; callers use if constexpr to shut out types they don't handle.
    switch (type) {
#define TL_TAG_CASE(tag, value_type, code) \
    case code:                             \
        f(tag{});                          \
        return;
        TL_ELEM_TAGS(TL_TAG_CASE)
#undef TL_TAG_CASE
    default:
        // Reached for type codes that have no entry in TL_ELEM_TAGS.
        raise_error_text(E_INTERN, "leaf type");
    }
}

// The element's text in its type's PRINT field.
void print_field(int32_t type, const void* element, c_string<32>& out) {
    // The tag turns the run-time code into a static type, and T::code then selects that type's
    // default format item.
    with_tag(type, [&](auto tag) {
        using T = decltype(tag);
        format_element<T>(element, out, default_format_items[T::code]);
    });
}

// k counts elements, not bytes: element 3 of a FLOAT block lies 12 bytes in. The product is formed
// in 64 bits, so large arrays don't overflow it.
const void* element_at(const void* data, int32_t type, int64_t k) {
    return static_cast<const uint8_t*>(data) + k * int64_t(type_size(type));
}

// Walks a chain of references to the cell at its end. A reference without a target is returned as
// it stands, so the result can still be a reference.
const c_data& followed(const c_data& v) {
    const c_data* p = &v;
    while (p->is_ref() && p->target) p = p->target;
    return *p;
}
c_data& followed(c_data& v) { return const_cast<c_data&>(followed(static_cast<const c_data&>(v))); }

// Only a scalar object reference qualifies; an array of objects is never offered to the print
// overload.
bool is_valid_object(const c_data& v) {
    return v.type() == OBJREF && v.is_scalar() && print_hooks.live_object(v.value.handle);
}

// Rows and pages of a block: d0 elements a row, d1 rows a page.
struct s_block_shape {
    // Example: dimensions 3x2x4 with 24 elements give d0 = 3, d1 = 2 and rows = 8, so a page ends
    // after every second row. Without dimensions the whole block is one row.
    int64_t d0 = 1;
    int64_t d1 = 1;
    int64_t rows = 1;
    explicit s_block_shape(const s_walk_output& out) {
        if (out.dims && out.dims->n_dims > 0) {
            // An extent of 0 is raised to 1 because d0 is a divisor below and d1 is used in a
            // modulo by the callers.
            d0 = out.dims->extent(0) > 0 ? out.dims->extent(0) : 1;
            d1 = out.dims->n_dims > 1 && out.dims->extent(1) > 0 ? out.dims->extent(1) : 1;
        } else {
            d0 = out.count > 0 ? out.count : 1;
        }
        // Rounds up, so a last row that isn't full still counts. An empty block has 0 rows and the
        // row loops don't run.
        rows = (out.count + d0 - 1) / d0;
    }
};

// ---- the PRINT form ------------------------------------------------------------------------------

class c_print_form {
public:
    explicit c_print_form(file_unit& unit) : u_(unit) {}

    // One value; value_index 0 for the first in the list.
    void value(c_data& v, int64_t value_index, bool overload_allowed, bool end_string_pages) {
        // An object with a print overload is asked first, and a hook result of 0 means it
        // answered. The answer is printed by a recursive call with overloading off, so an answer
        // that is itself an object isn't asked again. Any other result falls through to the normal
        // walk, which prints the heap name.
        if (overload_allowed && u_.print_overload && is_valid_object(v)) {
            s_scratch_cell answer;
            if (print_hooks.print(v, answer.cell) == 0) {
                c_data& shown = followed(answer.cell);
                if (shown.is_null()) {
                    put(u_, "!NULL");
                    return;
                }
                // NULL was dealt with above, so this catches only an answer that was left
                // undefined.
                if (!shown.is_defined()) raise_error(E_UNDEF);
                value(shown, value_index, false, true);
                return;
            }
        }
        c_data_walker walker(&v);
        s_walk_output out;
        // These three describe the current value only and start afresh with each one, while
        // previous_array_ is a member and carries over to the next value.
        bool first_block = true;
        bool wrote_element = false;
        bool previous_string = false;
        try {
            do {
                // Whatever follows an array starts on a new line, be it the next tag of a
                // structure or the next value in the list. The column test avoids an empty line
                // when the line has already ended.
                if (previous_array_ && u_.column != 0) unit_newline(u_);
                walker.next(out);
                const bool array = out.data && out.dims != nullptr;
                // An array also starts on its own line within a value, except as the first block:
                // a plain array printed after a scalar continues the scalar's line.
                if (array && u_.column != 0 && !first_block) unit_newline(u_);
                for (int32_t i = 0; i < out.entered; ++i) put(u_, "{");
                if (out.data) {
                    block(out, value_index, end_string_pages, wrote_element, previous_string);
                    previous_array_ = array;
                    previous_string = out.type == STRING;
                    first_block = false;
                }
                for (int32_t i = 0; i < out.closed; ++i) put(u_, "}");
            } while (!out.is_done());
        } catch (...) {
            // The walk output is released by hand on this path and on the normal one; a new exit
            // from the loop has to do the same.
            out.release();
            throw;
        }
        out.release();
    }

private:
    // Writes one block row by row. k runs through the whole block across rows, and the k <
    // out.count test ends a last row that is short.
    void block(const s_walk_output& out, int64_t value_index, bool end_string_pages, bool& wrote_element,
               bool previous_string) {
        const int32_t type = out.type;
        if (type == STRUCT || type == UNDEFINED) raise_error_text(E_INTERN, "leaf type");
        const s_block_shape shape(out);
        const int64_t page_rows = shape.d1;
        s_scratch_text text;
        int64_t k = 0;
        for (int64_t row = 0; row < shape.rows; ++row) {
            // The line end comes before a row rather than after it, so the last row stays open and
            // the next value can continue on it.
            if (row > 0) unit_newline(u_);
            for (int64_t col = 0; col < shape.d0 && k < out.count; ++col, ++k) {
                element(type, element_at(out.data, type, k), text.s, value_index, out.count, wrote_element,
                        previous_string);
                wrote_element = true;
                ++u_.transfer_count;
            }
            // The newline at a page end closes the row, and the one at the start of the next row
            // then leaves an empty line between pages. With 3x2x2 elements there are 4 rows, and
            // the gap falls after the second. After the last page a line end is written only for
            // strings and only if the caller asked for it.
            const bool page_end = (row + 1) % page_rows == 0 || row + 1 == shape.rows;
            const bool last_page = row + 1 == shape.rows;
            if (page_end && (!last_page || (end_string_pages && type == STRING))) unit_newline(u_);
        }
    }

    void element(int32_t type, const void* e, c_string<32>& text, int64_t value_index, int64_t block_count,
                 bool wrote_element, bool previous_string) {
        // Strings have no fixed field, so they are separated and wrapped here; the other types
        // rely on the width of their print field.
        if (type == STRING) {
            const auto* s = static_cast<const c_string<32>*>(e);
            if (u_.column != 0) {
                // The 1 reserves room for the separating blank. With a wrap width of 80 and the
                // column at 75, a string of 4 stays on the line (80), one of 5 moves to the next
                // (81). A negative width turns wrapping off, and a string longer than the line
                // isn't split here.
                if (u_.wrap_width >= 0 && int64_t(u_.column) + s->length() + 1 > u_.wrap_width)
                    unit_newline(u_);
                else if (wrote_element || (value_index > 0 && block_count > 1) || previous_string)
                    put(u_, " ");
            }
            put_scanned(u_, s->text(), s->length());
            return;
        }
        if (type == POINTER || type == OBJREF) {
            heap_name_text(type, e, text);
        } else {
            print_field(type, e, text);
        }
        put(u_, text.text(), text.length());
    }

    file_unit& u_;
    // Kept in the form rather than in value(), so that an array ending one value forces a new line
    // before the next value.
    bool previous_array_ = false;  // the block before, of this value or the previous one
};

void check_text_unit(const file_unit& u) {
    // Checks the open state first, so a closed unit reports IO_NOTOPEN whatever its other
    // settings. Units in xdr or rawio mode don't take text.
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    if (u.xdr || u.rawio) raise_unit_error(IO_INVOP, u);
}

void print_form(file_unit& u, int64_t count, c_data* const* values) {
    check_text_unit(u);
    // All values are checked before the first is written, so an undefined third argument raises
    // its error, with argument number 3, without the first two having been printed. NULL is let
    // through because it has a text of its own.
    for (int64_t i = 0; i < count; ++i) {
        const c_data& v = followed(*values[i]);
        if (!v.is_null() && !v.is_defined()) raise_error_arg(E_UNDEF, int32_t(i + 1));
    }
    u.wrap_width = u.width;
    // One form serves the whole list, since it remembers whether the value before ended in an
    // array.
    c_print_form form(u);
    for (int64_t i = 0; i < count; ++i) {
        c_data& v = followed(*values[i]);
        if (v.is_null())
            put(u, "!NULL");
        else
            form.value(v, i, true, false);
        // Flushing happens after each value, not once at the end, and only for units with a
        // negative number.
        if (u.lun < 0 && u.auto_flush) unit_flush(u);
    }
}

// ---- the implied-print form ----------------------------------------------------------------------

// printf of one real into a text.
void printf_real(double x, const char* format, c_string<32>& out) {
    // The engine's result is taken as the full length of the text, as with snprintf. If that
    // reaches 128, only the 127 characters that fit are kept.
    char local[128];
    const int n = printf_engine_double(local, sizeof local, format, x);
    if (n < 0) raise_error_text(E_INTERN, "printf");
    out.assign(local, uint32_t(size_t(n) < sizeof local ? n : int(sizeof local) - 1));
}

template <class T>
double real_part_of(const void* e, int part) {
    // Copying the bytes out avoids any demand on the alignment of e. part matters only for complex
    // types, and the final branch is there so that with_tag can instantiate this for types that
    // are not real.
    typename T::value v;
    std::memcpy(&v, e, sizeof v);
    if constexpr (is_complex_tag<T>)
        return double(part == 0 ? v.re : v.im);
    else if constexpr (is_real_tag<T>)
        return double(v);
    else
        return 0.0;
}

// JSON string escapes; bytes of 128 and above are refused.
void put_json_string(file_unit& u, const c_string<32>& s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    constexpr uint32_t chunk = 256;
    // The longest escape turns one byte into six, so a chunk of 256 input bytes always fits in
    // 1536 and the inner loop needs no bounds check.
    char work[chunk * 6];
    put(u, "\"", 1);
    const auto* text = reinterpret_cast<const unsigned char*>(s.text());
    for (uint32_t start = 0; start < s.length(); start += chunk) {
        const uint32_t end = start + chunk < s.length() ? start + chunk : s.length();
        uint32_t n = 0;
        for (uint32_t i = start; i < end; ++i) {
            const unsigned char c = text[i];
            if (c >= 128) raise_error(E_REQ_ASCII);
            const char* escape = nullptr;
            switch (c) {
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '\b': escape = "\\b"; break;
            case '\t': escape = "\\t"; break;
            case '\n': escape = "\\n"; break;
            case '\f': escape = "\\f"; break;
            case '\r': escape = "\\r"; break;
            default: break;
            }
            if (escape) {
                work[n++] = escape[0];
                work[n++] = escape[1];
            } else if (c < 32) {
                std::memcpy(work + n, "\\u00", 4);
                work[n + 4] = hex[c >> 4];
                work[n + 5] = hex[c & 15];
                n += 6;
            } else {
                work[n++] = char(c);
            }
        }
        put_scanned(u, work, n);
    }
    put(u, "\"", 1);
}

class c_implied_form {
public:
    // With TEXT_CONTINUE the output goes on from text already on the line, so at_start_ begins
    // false and the first item gets no indentation.
    c_implied_form(file_unit& unit, c_data& value, int32_t depth, int32_t flags)
        : u_(unit), root_(value), d_(depth), flags_(flags), json_((flags & TEXT_JSON) != 0),
          at_start_((flags & TEXT_CONTINUE) == 0) {}

    void write() {
        bool last_was_comma = false;
        if (root_.is_null()) {
            text("null");
        } else {
            walk(last_was_comma);
        }
        // The walk may have ended with a separating comma already; last_was_comma keeps a second
        // one from being added.
        if ((flags_ & TEXT_COMMA) && !last_was_comma) text(",");
        // Ends the line only if something stands on it, since strings and rows at depth 0 end
        // their own lines.
        if (u_.column != 0 && (flags_ & TEXT_END_LINE) && !json_) line_end();
    }

private:
    void text(const char* t) { text(t, std::strlen(t)); }
    void text(const char* t, uint64_t n) {
        put(u_, t, n);
        at_start_ = false;
    }
    // An empty string leaves at_start_ as it was, so the next item on the line can still be
    // indented.
    void scanned(const char* t, uint64_t n) {
        put_scanned(u_, t, n);
        if (n) at_start_ = false;
    }
    void line_end() {
        unit_newline(u_);
        at_start_ = true;
    }
    void indent(int32_t levels) {
        // Writes blanks without clearing at_start_; the text that follows does that. A second
        // indent before any text would add to the first.
        if (levels > 0) unit_write_blanks(u_, 4 * int64_t(levels));
    }
    void indent_at_start() {
        if (at_start_ && !json_) indent(d_);
    }

    void walk(bool& last_was_comma) {
        // At depth 0 a value that isn't a structure is written as bare rows, so its marks are
        // ignored and no brackets or commas appear.
        const bool outline = d_ > 0 || root_.type() == STRUCT;
        c_data_walker walker(&root_);
        s_walk_output out;
        out.options = WALK_OUTLINE;
        // Lives across steps because struct_begin and array_end choose their layout by the mark
        // just before, which may belong to the previous step.
        uint32_t last_mark = 0;
        try {
            do {
                walker.next(out);
                // m is shared by the two mark loops. The first takes opening marks and tag names
                // and stops at the first closing or separating mark, then the data is written, and
                // the second loop goes on from there. For TAG, ARRAY_BEGIN, ARRAY_END, NEXT the
                // block lands between the brackets. name_index moves only on tags, since names has
                // one entry per tag mark.
                uint64_t m = 0;
                uint32_t name_index = 0;
                if (outline) {
                    for (; m < out.outline.size; ++m) {
                        const uint32_t mark = out.outline[m];
                        if (mark == OUTLINE_ARRAY_BEGIN)
                            array_begin();
                        else if (mark == OUTLINE_STRUCT_BEGIN)
                            struct_begin(last_mark);
                        else if (mark == OUTLINE_TAG)
                            tag(out.names.at(name_index++));
                        else
                            break;
                        last_mark = mark;
                    }
                }
                if (out.data) block(out);
                if (outline) {
                    for (; m < out.outline.size; ++m) {
                        const uint32_t mark = out.outline[m];
                        if (mark == OUTLINE_ARRAY_END) {
                            array_end(last_mark);
                        } else if (mark == OUTLINE_STRUCT_END) {
                            struct_end();
                        } else if (mark == OUTLINE_NEXT) {
                            text(",");
                            if (!json_) line_end();
                        } else {
                            break;
                        }
                        last_mark = mark;
                    }
                }
            } while (!out.is_done());
        } catch (...) {
            out.release();
            throw;
        }
        out.release();
        last_was_comma = last_mark == OUTLINE_NEXT;
    }

    void array_begin() {
        if (d_ > 0) indent_at_start();
        text("[");
    }

    // After a tag the brace stays on the tag's line. As the first item of an array the structure
    // adds two levels, one for the array and one for itself: from depth 1 the brace is indented at
    // 2 and the fields at 3. Later elements of that array take the last branch, indented at 2
    // again. Depth is counted in JSON too, because depth 0 would switch the blocks to the plain
    // row layout.
    void struct_begin(uint32_t previous) {
        if (previous == OUTLINE_TAG) {
            text("{");
            if (!json_) line_end();
            ++d_;
        } else if (previous == OUTLINE_ARRAY_BEGIN) {
            ++d_;
            if (!json_) {
                line_end();
                indent(d_);
                text("{");
                line_end();
            } else {
                text("{");
            }
            ++d_;
        } else {
            if (!json_) indent(d_);
            text("{");
            if (!json_) line_end();
            ++d_;
        }
    }

    void tag(const char* name) {
        if (!json_) indent(d_);
        text("\"");
        const uint32_t n = text_length(name);
        if (flags_ & TEXT_LOWER_TAGS) {
            s_scratch_text lower;
            lower.s.assign(name, n);
            lower.s.to_lower();
            text(lower.s.text(), lower.s.length());
        } else {
            text(name, n);
        }
        text(json_ ? "\":" : "\": ");
    }

    void array_end(uint32_t previous) {
        // Undoes the extra level that struct_begin added for an array of structures. With the
        // depth back at 2 after the last closing brace, the bracket is indented at 1 and the depth
        // returns to 1. Arrays of simple elements added no level and close on the same line.
        if (previous == OUTLINE_STRUCT_END) {
            if (!json_) {
                line_end();
                indent(d_ - 1);
            }
            --d_;
        }
        text("]");
    }

    void struct_end() {
        if (!json_) {
            // The last field usually leaves its line open; the test avoids an empty line if it was
            // already ended. The brace goes one level left of the fields, and the depth drops only
            // after that indent is computed.
            if (u_.column != 0) line_end();
            indent(d_ - 1);
        }
        text("}");
        --d_;
    }

    // Line ends of rows and pages at depth 0.
    void row_end(const s_block_shape& shape, int64_t row) {
        // The first call ends the row, the second leaves an empty line between pages. With d1 = 2
        // and 4 rows the gap comes after the second row, and none follows the last.
        if (u_.column != 0) line_end();
        const bool page_end = (row + 1) % shape.d1 == 0;
        if (page_end && row + 1 < shape.rows) line_end();
    }

    void block(const s_walk_output& out) {
        const int32_t type = out.type;
        if (type_has(type, TYPE_INTEGER))
            integers(out);
        else if (type == FLOAT || type == DOUBLE || type == COMPLEX || type == DCOMPLEX)
            reals(out);
        else if (type == STRING)
            strings(out);
        else if (type == POINTER)
            handles(out);
        else if (type == OBJREF)
            objects(out);
        else
            raise_error_text(E_INTERN, "leaf type");
    }

    void integers(const s_walk_output& out) {
        const int32_t type = out.type;
        // Each block carries its own mark: a boolean tag of a structure writes true and false too.
        const bool boolean = type == BYTE && (out.subkind & 2) != 0;
        s_scratch_text t;
        // At depth 0 numbers go into the same fixed-width fields as PRINT, which keeps columns
        // aligned. Deeper levels use bare digits separated by commas.
        if (d_ == 0) {
            const s_block_shape shape(out);
            int64_t k = 0;
            for (int64_t row = 0; row < shape.rows; ++row) {
                for (int64_t col = 0; col < shape.d0 && k < out.count; ++col, ++k) {
                    const void* e = element_at(out.data, type, k);
                    if (boolean)
                        text(*static_cast<const uint8_t*>(e) ? "true " : "false ");
                    else {
                        print_field(type, e, t.s);
                        text(t.s.text(), t.s.length());
                    }
                }
                row_end(shape, row);
            }
            return;
        }
        indent_at_start();
        for (int64_t k = 0; k < out.count; ++k) {
            const void* e = element_at(out.data, type, k);
            if (boolean) {
                text(*static_cast<const uint8_t*>(e) ? "true" : "false");
                if (!json_) text(" ");
            } else {
                decimal(type, e, t.s);
                text(t.s.text(), t.s.length());
            }
            if (k + 1 < out.count) text(json_ ? "," : ", ");
        }
    }

    // Gives the digits without padding, unlike print_field. count goes in as the buffer size and
    // comes back as the number of digits, and first points into the local buffer, so the text must
    // be assigned before returning. For a type that isn't an integer out stays unchanged.
    static void decimal(int32_t type, const void* e, c_string<32>& out) {
        with_tag(type, [&](auto tag) {
            using T = decltype(tag);
            if constexpr (is_integer_tag<T>) {
                typename T::value v;
                std::memcpy(&v, e, sizeof v);
                char buffer[integer_digits_buffer];
                uint32_t count = sizeof buffer;
                const char* first = integer_digits<T>(buffer, count, v, 10);
                out.assign(first, count);
            }
        });
    }

    void real_text(int32_t type, const void* e, c_string<32>& out) {
        // JSON has no text for NaN or the infinities.
        if (json_ && (type == FLOAT || type == DOUBLE)) {
            // Only real types need this test, because reals() refuses complex values in JSON
            // before any element gets here.
            const double x = type == FLOAT ? double(*static_cast<const float*>(e)) : *static_cast<const double*>(e);
            if (!std::isfinite(x)) {
                out.assign("null", 4);
                return;
            }
        }
        // Depth 0 pads to 16 or 25 characters so that rows line up; nested values take no padding.
        // The # flag keeps trailing zeros: a float 1.5 becomes 1.5000000 when nested, and the same
        // text with 7 blanks before it at depth 0.
        const bool wide = d_ == 0;
        const bool single = type == FLOAT || type == COMPLEX;
        const char* format = single ? (wide ? "%#16.8g" : "%#.8g") : (wide ? "%#25.17g" : "%#.17g");
        with_tag(type, [&](auto tag) {
            using T = decltype(tag);
            if constexpr (is_complex_tag<T>) {
                s_scratch_text im;
                // The real part is written into out first and the parenthesis inserted in front of
                // it, so at depth 0 the padding ends up inside the parentheses.
                printf_real(real_part_of<T>(e, 0), format, out);
                printf_real(real_part_of<T>(e, 1), format, im.s);
                out.insert(0, "(", 1);
                out.push_char(',');
                out.append(im.s.text(), im.s.length());
                out.push_char(')');
            } else {
                printf_real(real_part_of<T>(e, 0), format, out);
            }
        });
    }

    void reals(const s_walk_output& out) {
        const int32_t type = out.type;
        const bool complex = type == COMPLEX || type == DCOMPLEX;
        if (complex && json_) raise_error(E_NO_CMPLX);
        s_scratch_text t;
        if (d_ == 0) {
            const s_block_shape shape(out);
            int64_t k = 0;
            for (int64_t row = 0; row < shape.rows; ++row) {
                for (int64_t col = 0; col < shape.d0 && k < out.count; ++col, ++k) {
                    real_text(type, element_at(out.data, type, k), t.s);
                    text(t.s.text(), t.s.length());
                }
                row_end(shape, row);
            }
            return;
        }
        if (complex) {
            if (at_start_) indent(d_);
        } else {
            indent_at_start();
        }
        for (int64_t k = 0; k < out.count; ++k) {
            real_text(type, element_at(out.data, type, k), t.s);
            text(t.s.text(), t.s.length());
            if (k + 1 < out.count) text(", ");
        }
    }

    void strings(const s_walk_output& out) {
        const auto* s = static_cast<const c_string<32>*>(out.data);
        if (d_ == 0) {
            const s_block_shape shape(out);
            // Strings at depth 0 start on a fresh line, even when the output continues an earlier
            // one.
            if (u_.column != 0) line_end();
            const bool one_row = shape.rows <= 1;
            int64_t k = 0;
            for (int64_t row = 0; row < shape.rows; ++row) {
                for (int64_t col = 0; col < shape.d0 && k < out.count; ++col, ++k) {
                    if (col > 0) {
                        // A single row puts each string on a line of its own, while several rows
                        // keep a row's strings together: a vector of 3 gives 3 lines, a 2x3 array
                        // gives 3 lines of two strings joined by a blank.
                        if (one_row)
                            line_end();
                        else
                            text(" ");
                    }
                    scanned(s[k].text(), s[k].length());
                }
                line_end();
                const bool page_end = (row + 1) % shape.d1 == 0;
                if (page_end && row + 1 < shape.rows) line_end();
            }
            return;
        }
        for (int64_t k = 0; k < out.count; ++k) {
            if (json_) {
                put_json_string(u_, s[k]);
                // put_json_string writes to the unit directly and bypasses text(), so the mark has
                // to be cleared here.
                at_start_ = false;
                if (k + 1 < out.count) text(",");
                continue;
            }
            indent_at_start();
            text("\"");
            scanned(s[k].text(), s[k].length());
            text("\"");
            if (k + 1 < out.count) text(", ");
        }
    }

    // Heap names, rows at depth 0 as for integers.
    void handles(const s_walk_output& out) {
        const int32_t type = out.type;
        s_scratch_text t;
        const s_block_shape shape(out);
        int64_t k = 0;
        // The row loop also runs for nested values, but there the names are only joined by commas;
        // line ends belong to depth 0.
        for (int64_t row = 0; row < shape.rows; ++row) {
            for (int64_t col = 0; col < shape.d0 && k < out.count; ++col, ++k) {
                heap_name_text(type, element_at(out.data, type, k), t.s);
                text(t.s.text(), t.s.length());
                if (d_ > 0 && k + 1 < out.count) text(", ");
            }
            if (d_ == 0) row_end(shape, row);
        }
    }

    void objects(const s_walk_output& out) {
        // Only a single object without dimensions is asked for its own text. Arrays of objects,
        // and objects that give no answer, are written as heap names.
        if (out.count == 1 && !out.dims && answered_object(out)) return;
        handles(out);
    }

    // The object's implied-print answer, when it gives one.
    bool answered_object(const s_walk_output& out) {
        s_scratch_cell object, name, answer;
        object.cell.set_objref(static_cast<const s_heap_handle*>(out.data)->slot,
                               static_cast<const s_heap_handle*>(out.data)->id);
        // Checked before any hook that takes the object is called, so a null or dead reference
        // goes straight to its heap name.
        if (!print_hooks.live_object(object.cell.value.handle)) return false;
        // A variable name is looked up only for the outermost value; for a nested object the name
        // cell is passed on as it was created.
        if (d_ == 0) print_hooks.variable_name(root_, name.cell);
        // The hook sees just the JSON and lower-case flags. Comma and line-end handling stays with
        // write(), so an answer needn't add them.
        if (print_hooks.implied_print(object.cell, name.cell, answer.cell, flags_ & (TEXT_JSON | TEXT_LOWER_TAGS)) != 0)
            return false;
        c_data& shown = followed(answer.cell);
        s_scratch_cell as_text;
        c_data* lines = &shown;
        // An answer that isn't a string is first printed in the PRINT form into a string sink.
        // as_text is declared outside this block because lines points at it until the end of the
        // method.
        if (shown.type() != STRING || !shown.is_defined()) {
            s_sink_unit sink;
            c_data* one = &shown;
            unit_print_formatted(sink.unit, 1, &one, nullptr);
            as_text.cell.set_string_text(unit_string_text(sink.unit));
            lines = &as_text.cell;
        }
        const auto* s = static_cast<const c_string<32>*>(lines->address());
        const int64_t n = lines->n_elements();
        for (int64_t k = 0; k < n; ++k) {
            // Each string of the answer is one line, except in JSON, where the pieces are joined
            // with nothing between them. Empty strings aren't indented, which avoids lines of
            // blanks only.
            if (k > 0 && !json_) line_end();
            if (d_ > 0 && at_start_ && !json_ && s[k].length() > 0) indent(d_);
            scanned(s[k].text(), s[k].length());
        }
        return true;
    }

    file_unit& u_;
    c_data& root_;
    // Current nesting level. 0 selects the plain row layout in the block writers, anything above
    // it the comma-separated one.
    int32_t d_;
    const int32_t flags_;
    const bool json_;
    // True while the current line still waits for its first text. The unit's column can't stand in
    // for it, because indentation moves the column without clearing this mark.
    bool at_start_;
};

}  // namespace

// Shared by all units and both layouts. Every entry must hold a callable function, as the callers
// use them without a null test.
s_print_hooks print_hooks = {answer_by_name, implied_answer_by_name, no_variable_name, classed_object};

// Puts back the same four functions as the initial value above; a change to one list belongs in
// the other as well.
void restore_print_hooks() { print_hooks = {answer_by_name, implied_answer_by_name, no_variable_name, classed_object}; }

// Builds the text from the handle's numbers, without touching what a pointer refers to. A pointer
// counts as null when its id is 0, an object only when slot and id are both 0. Id 7 gives
// <PtrHeapVar7> for a pointer and <ObjHeapVar7(NAME)> for an object of class NAME; if no class is
// found, the parenthesized part is dropped.
void heap_name_text(int32_t type, const void* element, c_string<32>& out) {
    s_heap_handle h;
    std::memcpy(&h, element, sizeof h);
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", h.id);
    if (type == POINTER) {
        if (h.id == 0) {
            out.assign_cstr("<NullPointer>");
            return;
        }
        out.assign_cstr("<PtrHeapVar");
        out.append(digits, uint32_t(n));
        out.push_char('>');
        return;
    }
    if (h.slot == 0 && h.id == 0) {
        out.assign_cstr("<NullObject>");
        return;
    }
    out.assign_cstr("<ObjHeapVar");
    out.append(digits, uint32_t(n));
    if (c_struct_desc* cls = object_class_of(h)) {
        const c_string<32>& name = cls->name_text();
        out.push_char('(');
        out.append(name.text(), name.length());
        out.push_char(')');
    }
    out.push_char('>');
}

void unit_print_formatted(file_unit& unit, int64_t count, c_data* const* values, s_format* format) {
    // A null format selects the PRINT form, which is also how answered_object turns an answer into
    // text.
    if (format)
        unit_print_with_format(unit, count, values, *format);
    else
        print_form(unit, count, values);
}

// References are followed here, so the form works on the final cell. A depth above 0 makes even a
// simple value use the nested layout, with brackets, commas and indentation as if it stood inside
// a structure.
void value_to_text(file_unit& unit, c_data& value, int32_t depth, int32_t flags) {
    if (unit.xdr || unit.rawio) raise_unit_error(IO_INVOP, unit);
    c_implied_form form(unit, followed(value), depth, flags);
    form.write();
}

}  // namespace tl
