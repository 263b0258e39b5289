/*
 * Turns values into bytes on a unit and back, one leaf block at a time. The two value functions
 * walk a value and hand its blocks to write_block or read_block, which pick native, reversed or
 * XDR form from the unit's xdr and swap_endian. The F77 functions frame such a transfer: begin
 * reads the record length or reserves room for it, the readers check and advance f77_consumed
 * against it, and end checks the trailer or fills the length in. Begin, values and end must run in
 * that order on one unit, because the file_unit holds the state they share.
 */
#include "io/unformatted_io.h"

#include <algorithm>
#include <cstring>

#include "convert/truth_values.h"
#include "core/data_cell.h"
#include "core/data_walker.h"
#include "core/error.h"
#include "core/type_table.h"
#include "io/unit_stream.h"

namespace tl {
namespace {

// Reverses each part of part_size bytes in n bytes.
void reverse_parts(uint8_t* bytes, uint64_t n, uint32_t part_size) {
    // A part size of 0 would keep the loop below from advancing, and a single byte has no order to
    // reverse.
    if (part_size < 2) return;
    // A tail shorter than a part stays as it is: 10 bytes in parts of 4 reverse bytes 0 to 3 and 4
    // to 7 and leave 8 and 9.
    for (uint64_t i = 0; i + part_size <= n; i += part_size) std::reverse(bytes + i, bytes + i + part_size);
}

void put_be32(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

// The bytes are taken in host order unless reverse is set: on a little-endian host 00 00 00 05
// gives 5 only with reverse. The copies avoid an unaligned access.
uint32_t get_u32(const uint8_t* in, bool reverse) {
    uint8_t b[4];
    std::memcpy(b, in, 4);
    if (reverse) std::reverse(b, b + 4);
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// Zero bytes up to the next multiple of 4 after n bytes.
uint32_t xdr_pad(uint64_t n) { return uint32_t((4 - n % 4) % 4); }

void write_be32(file_unit& u, uint32_t v) {
    uint8_t b[4];
    put_be32(b, v);
    unit_write_bytes(u, b, 4);
}

// The padding is not added to the transfer count. After 5 bytes it writes 3 zeros, after 8 none.
void write_pad(file_unit& u, uint64_t n) {
    static constexpr uint8_t zeros[4] = {0, 0, 0, 0};
    if (const uint32_t k = xdr_pad(n)) unit_write_bytes(u, zeros, k);
}

// Reads n bytes, adding what arrived to the transfer count (and the F77 count) also when the
// read fails.
void read_counted(file_unit& u, void* buffer, uint64_t n, bool count_bytes) {
    // Lives outside the try so that the handler can still add the bytes that came in before the
    // failure.
    uint64_t got = 0;
    try {
        unit_read_whole(u, buffer, n, &got);
    } catch (...) {
        if (count_bytes) u.transfer_count += got;
        u.f77_consumed += uint32_t(got);
        throw;
    }
    if (count_bytes) u.transfer_count += got;
    u.f77_consumed += uint32_t(got);
}

// The word is framing, not data: neither transfer_count nor f77_consumed moves.
uint32_t read_u32(file_unit& u, bool reverse) {
    uint8_t b[4];
    uint64_t got = 0;
    unit_read_whole(u, b, 4, &got);
    return get_u32(b, reverse);
}

void skip_pad(file_unit& u, uint64_t n) {
    uint8_t scratch[4];
    if (const uint32_t k = xdr_pad(n)) unit_read_whole(u, scratch, k, nullptr);
}

bool is_heap_reference(int32_t type) { return type == POINTER || type == OBJREF; }

// The bytes of one element in the unit's order: 2-byte integers become 4-byte units under XDR,
// complex numbers are reversed part by part. Returns the byte count.
uint32_t encode_element(const uint8_t* element, int32_t type, bool xdr, uint8_t* out) {
    const uint32_t size = uint32_t(type_size(type));
    if (xdr && (type == INT || type == UINT)) {
        int16_t v;
        // Widening keeps the value: on a little-endian host INT -2 is stored as FE FF and goes out
        // as FF FF FF FE, while UINT 65534, with the same bytes, goes out as 00 00 FF FE.
        std::memcpy(&v, element, 2);
        const uint8_t fill = (type == INT && v < 0) ? 0xFF : 0x00;
        out[0] = out[1] = fill;
        out[2] = element[1];
        out[3] = element[0];
        return 4;
    }
    std::memcpy(out, element, size);
    const bool complex = type == COMPLEX || type == DCOMPLEX;
    // Reverses without asking, so write_block must call this only for units whose order is
    // reversed. Halving the part for complex types keeps the real part ahead of the imaginary one.
    reverse_parts(out, size, complex ? size / 2 : size);
    return size;
}

void write_block(file_unit& u, int32_t type, const uint8_t* data, int64_t n) {
    const bool xdr = u.xdr != 0;
    // XDR alone asks for the reversal; with swap_endian set as well the bytes are still reversed
    // once, not twice.
    const bool reverse = xdr || u.swap_endian;
    switch (type) {
    case BYTE:
    case SBYTE:
        if (xdr) {
            // The length prefix has 32 bits. The test comes before the first write, so a refused
            // run leaves nothing on the unit.
            if (uint64_t(n) >= (uint64_t(1) << 32)) raise_error_text(E_INTERN, "byte run too long for XDR");
            write_be32(u, uint32_t(n));
        }
        unit_write_bytes(u, data, uint64_t(n));
        // Prefix and padding stay out of the count: 5 bytes under XDR put 4 + 5 + 3 = 12 bytes on
        // the unit and add 5.
        u.transfer_count += uint64_t(n);
        if (xdr) write_pad(u, uint64_t(n));
        return;
    case STRING: {
        const auto* strings = reinterpret_cast<const c_string<32>*>(data);
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t k = strings[i].length();
            if (u.kind == UK_WINDOW_OUT) {
                if (k) unit_write_bytes(u, strings[i].text(), k);
            } else {
                if (xdr) {
                    // XDR strings carry their length twice, an empty one only once: "abc" becomes
                    // 3, 3, the text and one zero byte, 12 bytes in all. read_strings relies on
                    // this form.
                    write_be32(u, k);
                    if (k) write_be32(u, k);
                }
                if (k) unit_write_bytes(u, strings[i].text(), k);
                if (xdr) write_pad(u, k);
            }
            ++u.transfer_count;
        }
        return;
    }
    default:
        break;
    }
    if (is_heap_reference(type) || type < 0 || type > STRING) raise_error_text(E_INTERN, "pointer or object data");
    // Byte and string blocks have returned by now, so this refuses the other types on the window
    // console.
    if (u.kind == UK_WINDOW_OUT) raise_unit_error(IO_INVOP, u);
    const int64_t size = type_size(type);
    if (!reverse) {
        unit_write_bytes(u, data, uint64_t(n * size));
        u.transfer_count += uint64_t(n);
        return;
    }
    // Reversed orders go out through a small buffer, counted as whole elements written.
    uint8_t buffer[4096];
    int64_t i = 0;
    while (i < n) {
        uint32_t used = 0;
        int64_t in_buffer = 0;
        // Asks for 16 free bytes whatever the element size, so an element is never split between
        // two writes: 8-byte elements go out 511 at a time (4088 bytes), 16-byte ones 256 at a
        // time.
        while (i < n && used + 16 <= sizeof buffer) {
            used += encode_element(data + i * size, type, xdr, buffer + used);
            ++i;
            ++in_buffer;
        }
        unit_write_bytes(u, buffer, used);
        u.transfer_count += uint64_t(in_buffer);
    }
}

void check_f77_room(const file_unit& u, uint64_t bytes) {
    // Refuses before reading: with 12 bytes of a 20-byte record consumed, a 12-byte block needs 24
    // and raises IO_READ. The sum is 64 bits wide, so it does not wrap.
    if (u.f77 && uint64_t(u.f77_length) < bytes + u.f77_consumed) raise_unit_error(IO_READ, u);
}

void read_strings(file_unit& u, c_string<32>* strings, int64_t n, bool xdr, bool reverse) {
    for (int64_t i = 0; i < n; ++i) {
        c_string<32>& s = strings[i];
        // Without XDR the variable's present length sets how much is read: a 5-character string
        // takes 5 bytes, an empty one takes none but still counts as a transferred element.
        uint32_t k = s.length();
        check_f77_room(u, k);
        if (xdr) {
            const uint32_t first = read_u32(u, reverse);
            k = first != 0 ? read_u32(u, reverse) : 0;
            s.resize(k);
        }
        if (k > 0) {
            uint64_t got = 0;
            try {
                unit_read_whole(u, s.text(), k, &got);
            } catch (...) {
                // Cuts the string to the bytes that arrived, so it does not end in text the read
                // never delivered.
                s.set_length(uint32_t(got));
                throw;
            }
            // The string ends at the first NUL: 4 bytes "ab", NUL, NUL leave length 2, while the
            // record count below still moves by 4.
            const void* nul = std::memchr(s.text(), 0, k);
            s.set_length(nul ? uint32_t(static_cast<const char*>(nul) - s.text()) : k);
            if (xdr) skip_pad(u, k);
        }
        ++u.transfer_count;
        u.f77_consumed += k;
    }
}

void read_block(file_unit& u, int32_t type, uint8_t* data, int64_t n) {
    const bool xdr = u.xdr != 0;
    const bool reverse = xdr || u.swap_endian;
    if (type == STRING) {
        read_strings(u, reinterpret_cast<c_string<32>*>(data), n, xdr, reverse);
        return;
    }
    if (is_heap_reference(type) || type < 0 || type > STRING) raise_error_text(E_INTERN, "pointer or object data");
    const int64_t size = type_size(type);
    check_f77_room(u, uint64_t(n * size));
    if (type == BYTE || type == SBYTE) {
        if (xdr) {
            const uint32_t length = read_u32(u, reverse);
            if (int64_t(length) != n) raise_error_text(E_INTERN, "XDR byte count differs from the variable");
        }
        read_counted(u, data, uint64_t(n), true);
        if (xdr) skip_pad(u, uint64_t(n));
        return;
    }
    if (xdr && (type == INT || type == UINT)) {
        for (int64_t i = 0; i < n; ++i) {
            uint8_t unit4[4];
            unit_read_whole(u, unit4, 4, nullptr);
            // Keeps the low half of the big-endian unit, low byte first: 00 00 01 02 becomes 02
            // 01, which is 258 on a little-endian host. The sign fill is dropped, so INT and UINT
            // share this path.
            data[2 * i] = unit4[3];
            data[2 * i + 1] = unit4[2];
            ++u.transfer_count;
            u.f77_consumed += 2;
        }
        return;
    }
    // Straight into the variable, reversed in place; the count is of whole elements.
    uint64_t got = 0;
    const bool complex = type == COMPLEX || type == DCOMPLEX;
    const uint32_t part = uint32_t(complex ? size / 2 : size);
    try {
        unit_read_whole(u, data, uint64_t(n * size), &got);
    } catch (...) {
        // For 4-byte elements a read that stops after 10 bytes counts 2 elements, consumes 10
        // record bytes and reverses the first 8; the 2 odd bytes stay as they came.
        u.transfer_count += got / uint64_t(size);
        u.f77_consumed += uint32_t(got);
        if (reverse) reverse_parts(data, got - got % uint64_t(size), part);
        throw;
    }
    u.transfer_count += got / uint64_t(size);
    u.f77_consumed += uint32_t(got);
    if (reverse) reverse_parts(data, got, part);
}

// Calls block(type, data, count) for every leaf block of a value.
template <class F>
void for_each_block(c_data& value, F&& block) {
    c_data_walker walker(&value);
    s_walk_output out;
    try {
        for (;;) {
            walker.next(out);
            if (out.data && out.count > 0) block(out.type, static_cast<uint8_t*>(out.data), out.count);
            // Asked after the block is handed on, so an output that is both the last and holds
            // data is not lost.
            if (out.is_done()) break;
        }
    } catch (...) {
        out.release();
        throw;
    }
    out.release();
}

}  // namespace

void unit_write_values(file_unit& u, int32_t count, c_data* const* values) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    for (int32_t v = 0; v < count; ++v)
        for_each_block(*values[v], [&](int32_t type, uint8_t* data, int64_t n) { write_block(u, type, data, n); });
}

void unit_read_values(file_unit& u, int32_t count, c_data* const* variables, int32_t first_position) {
    if (!u.open) raise_unit_error(IO_NOTOPEN, u);
    for (int32_t v = 0; v < count; ++v) {
        // Tested as each variable's turn comes, so earlier ones have already been read when this
        // raises. With first_position 2, the second variable is named as argument 3.
        if (!arg_is_variable(variables[v])) raise_error_arg(E_NAMED, first_position + v);
        const auto read = [&](int32_t type, uint8_t* data, int64_t n) { read_block(u, type, data, n); };
        try {
            for_each_block(*variables[v], read);
        } catch (...) {
            // A failed read may already have put file bytes into the variable, so the elements are
            // settled on this path too.
            settle_boolean_elements(*variables[v]);
            throw;
        }
        settle_boolean_elements(*variables[v]);
    }
}

void unit_f77_read_begin(file_unit& u) {
    if (!u.f77) return;
    u.f77_length = read_u32(u, u.swap_endian != 0);
    u.f77_consumed = 0;
}

void unit_f77_read_end(file_unit& u) {
    if (!u.f77) return;
    // Steps over data the caller did not ask for: 12 bytes consumed of a 20-byte record move the
    // unit 8 further, onto the trailing length.
    if (u.f77_consumed < u.f77_length) unit_seek(u, unit_tell(u) + int64_t(u.f77_length - u.f77_consumed));
    u.f77_trailer = read_u32(u, u.swap_endian != 0);
    if (u.f77_trailer != u.f77_length) raise_unit_error(IO_READ, u);
}

void unit_f77_read_pass_record(file_unit& u) noexcept {
    if (!u.f77) return;
    // The subtraction is unsigned and would wrap if more had been consumed than the record holds,
    // hence the comparison first.
    const int64_t rest = u.f77_consumed < u.f77_length ? int64_t(u.f77_length - u.f77_consumed) : 0;
    try {
        unit_seek(u, unit_tell(u) + rest + 4);
    } catch (...) {
        // The read's own error is the one the caller sees.
    }
}

void unit_f77_write_begin(file_unit& u) {
    if (!u.f77) return;
    // The record length is written back over a placeholder: the unit must be positionable.
    if (u.kind == UK_GZIP_WRITE) raise_unit_error(IO_INVOP, u);
    u.f77_length = 0;
    // Marks the leading length word itself, not the first data byte after it.
    u.f77_start = unit_tell(u);
    write_be32(u, 0);
}

void unit_f77_write_end(file_unit& u) {
    if (!u.f77) return;
    u.f77_end = unit_tell(u);
    // The 4 takes off the leading word: a start of 100 and an end of 124 give a length of 20.
    uint32_t length = uint32_t(u.f77_end - u.f77_start - 4);
    u.f77_length = length;
    if (u.swap_endian) length = __builtin_bswap32(length);
    unit_seek(u, u.f77_start);
    unit_write_bytes(u, &length, 4);
    // Back to the end of the data, so the trailing length follows it and the unit is left just
    // after the record.
    unit_seek(u, u.f77_end);
    unit_write_bytes(u, &length, 4);
}

}  // namespace tl
