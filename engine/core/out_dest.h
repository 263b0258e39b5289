// Output destinations: reports built up bit by bit (value headers, HELP lines, device
// descriptions) write here instead of concatenating strings by hand.
#pragma once

#include <cstdint>

#include "core/engine_string.h"

namespace tl {

// Alignment of the field set for the next write.
enum e_out_align : int32_t {
    OUT_ALIGN_RIGHT = 0,  // pad before the text
    OUT_ALIGN_LEFT = 1,   // pad after the text
    // any other value: no padding
};

// One virtual operation, write; width and alignment apply to the next write only.
class c_out {
public:
    int32_t width = 0;      // minimum width of the next write; 0 = none
    int32_t alignment = 0;  // e_out_align, or anything else for no padding
    int32_t fill = ' ';     // padding character

    virtual void write(const char* text, uint32_t length) = 0;
    virtual ~c_out() = default;

    // Field format of the next write (the fill character stays until changed).
    void set_field(int32_t field_width, int32_t field_alignment) {
        width = field_width;
        alignment = field_alignment;
    }

    void write_cstr(const char* text);
    void write_text(const char* engine_text) { write(engine_text, text_length(engine_text)); }
    void write_newline() { write("\n", 1); }
    void write_int(int32_t value);
    void write_uint(uint32_t value);
    void write_uint64(uint64_t value);
    void write_int64(int64_t value);
    void write_float(float value) { write_double(double(value)); }
    void write_double(double value);  // the "%g" text
    void write_address(const void* address);  // "0x%llX"

protected:
    c_out() = default;
    c_out(const c_out&) = default;
    c_out& operator=(const c_out&) = default;
};

// Appends to one engine string that the caller reads when done.
class c_out_buff final : public c_out {
public:
    c_out_buff() = default;
    c_out_buff(const c_out_buff&) = delete;
    c_out_buff& operator=(const c_out_buff&) = delete;
    ~c_out_buff() override { buffer_.release(); }

    // Pads as the pending field asks, then clears width and alignment. E_OOM when the string
    // cannot grow; what was written before stays.
    void write(const char* text, uint32_t length) override;

    const c_string<512>& string() const { return buffer_; }
    c_string<512>& string() { return buffer_; }
    const char* text() const { return buffer_.text(); }
    uint32_t length() const { return buffer_.length(); }

private:
    c_string<512> buffer_;
};

}  // namespace tl
