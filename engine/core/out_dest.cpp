/*
 * Turns numbers and addresses into text and hands each to the virtual write in one call, so that a
 * pending field covers the whole number. The string-backed destination takes the field, clears it,
 * then appends text and padding to its own buffer.
 */
#include "core/out_dest.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tl {
namespace {

// Writes a printf text of a number; the buffer holds any of the forms used here.
template <typename... A>
void write_formatted(c_out& out, const char* format, A... args) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) n = 0;
    // snprintf returns the length the full text would have had, so a cut text is clamped to the 63
    // characters in the buffer.
    if (size_t(n) >= sizeof buffer) n = int(sizeof buffer) - 1;
    out.write(buffer, uint32_t(n));
}

}  // namespace

void c_out::write_cstr(const char* text) { write(text, uint32_t(std::strlen(text))); }

void c_out::write_int(int32_t value) { write_formatted(*this, "%" PRId32, value); }
void c_out::write_uint(uint32_t value) { write_formatted(*this, "%" PRIu32, value); }
void c_out::write_uint64(uint64_t value) { write_formatted(*this, "%" PRIu64, value); }
void c_out::write_int64(int64_t value) { write_formatted(*this, "%" PRId64, value); }
void c_out::write_double(double value) { write_formatted(*this, "%g", value); }

void c_out::write_address(const void* address) {
    write_formatted(*this, "0x%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

void c_out_buff::write(const char* text, uint32_t length) {
    const uint32_t w = uint32_t(width);
    const int32_t a = alignment;
    // Cleared before anything is appended, so a write that raises does not leave its field to the
    // next one.
    width = 0;
    alignment = 0;
    const char f = char(fill);
    // With width 6 and the text "42", four fill characters go in first; a text as long as the
    // width or longer is never cut.
    if (a == OUT_ALIGN_RIGHT && length < w) {
        const char* own = buffer_.text();
        if (length != 0 && text >= own && text < own + buffer_.length()) {
            // Writing part of our own text: the padding may move the block, so copy it first.
            c_string<32> part{};
            part.init(text, length);
            try {
                buffer_.append_fill(w - length, f);
                buffer_.append(part.text(), length);
            } catch (...) {
                part.release();
                throw;
            }
            part.release();
            return;
        }
        buffer_.append_fill(w - length, f);
        buffer_.append(text, length);
        return;
    }
    buffer_.append(text, length);
    if (a == OUT_ALIGN_LEFT && length < w) buffer_.append_fill(w - length, f);
}

}  // namespace tl
