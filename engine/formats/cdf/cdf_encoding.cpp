/*
 * Converts arrays of CDF values in place between the host's IEEE little-endian form and the byte
 * form an encoding number calls for. form_of picks the form; big-endian data goes to
 * swap_elements, VAX data to convert_vax, which takes the floating values one by one. On the way
 * to the file, to_vax builds a value's bits as one integer and put_words lays them out; on the way
 * back, get_words gathers them and from_vax rounds the result through round_to. No state is kept
 * between calls.
 */
#include "formats/cdf/cdf_encoding.h"

#include "formats/cdf/cdf_bytes.h"
#include "formats/cdf/cdf_types.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tl::cdf {

namespace {

// A VAX floating form: bits in all, exponent bits, exponent bias (value 0.1fff x 2^(e - bias)).
struct s_vax_form {
    int bits, exp_bits, bias;
    // What the sign and the exponent leave: 23 bits for F, 55 for D and 52 for G. The mantissa's
    // leading 1 is not stored, so the precision is one bit more.
    int frac_bits() const { return bits - 1 - exp_bits; }
};
constexpr s_vax_form vax_f{32, 8, 128};
constexpr s_vax_form vax_d{64, 8, 128};
constexpr s_vax_form vax_g{64, 11, 1024};

enum class e_form { host, big, vax_d, vax_g };

// Numbers not listed fall to the host form without an error, so an encoding has to be checked
// before it gets here, as c_cdf_file::set_encoding does.
e_form form_of(int32_t encoding) {
    switch (encoding) {
        case 1: case 2: case 5: case 7: case 9: case 11: case 12: return e_form::big;
        case 3: case 14: return e_form::vax_d;
        case 15: return e_form::vax_g;
        default: return e_form::host;
    }
}

// The value's fields as one integer, sign highest; the file holds its 16-bit words from the
// highest down, each little-endian.
void put_words(uint64_t s, int bits, uint8_t* out) {
    // 1.0 as an F float is the integer 0x40800000: its high word 0x4080 goes first, as the bytes
    // 80 40, then 00 00.
    for (int w = 0; w < bits / 16; ++w) {
        const uint16_t word = uint16_t(s >> (bits - 16 * (w + 1)));
        out[2 * w] = uint8_t(word);
        out[2 * w + 1] = uint8_t(word >> 8);
    }
}

uint64_t get_words(const uint8_t* in, int bits) {
    uint64_t s = 0;
    for (int w = 0; w < bits / 16; ++w) s = s << 16 | uint64_t(in[2 * w]) | uint64_t(in[2 * w + 1]) << 8;
    return s;
}

uint64_t to_vax(double x, const s_vax_form& f) {
    const uint64_t sign_bit = uint64_t(1) << (f.bits - 1);
    if (std::isnan(x) || std::isinf(x)) return sign_bit;  // the reserved operand
    // Minus zero loses its sign here, since a sign bit with exponent 0 would read back as the
    // reserved operand.
    if (x == 0) return 0;
    const uint64_t sign = std::signbit(x) ? sign_bit : 0;
    int e = 0;
    const double m = std::frexp(std::fabs(x), &e);  // [0.5, 1)
    const int frac_bits = f.frac_bits();
    const int max_exp = (1 << f.exp_bits) - 1;
    // For 1.0 frexp gives m = 0.5 and e = 1, so the F field is 129. Field 0 belongs to zero and
    // the reserved operand, which leaves 1 to max_exp for values.
    int field = e + f.bias;
    if (field > max_exp) return sign | uint64_t(max_exp) << frac_bits | ((uint64_t(1) << frac_bits) - 1);
    if (field < 1) {
        // Below the smallest value, 0.5 x 2^(1 - bias): the nearer of it and 0 (0 on a tie).
        if (field == 0 && m > 0.5) return sign | uint64_t(1) << frac_bits;
        return 0;
    }
    // The source's mantissa has no more bits than the form's: exact.
    const uint64_t mant = uint64_t(std::ldexp(m, frac_bits + 1));
    // The mask drops the leading 1, which from_vax puts back.
    return sign | uint64_t(field) << frac_bits | (mant & ((uint64_t(1) << frac_bits) - 1));
}

// mant x 2^q, rounded to nearest even at `precision` bits with no bit below 2^lsb_min.
double round_to(uint64_t mant, int q, int precision, int lsb_min) {
    int length = 0;
    for (uint64_t m = mant; m; m >>= 1) ++length;
    // r is the power of two of the lowest bit kept. A D mantissa has 56 bits and a double 53, so 3
    // are rounded off; lsb_min lifts r where the result is subnormal and holds fewer bits.
    int r = q + length - precision;
    if (r < lsb_min) r = lsb_min;
    const int shift = r - q;
    if (shift <= 0) return std::ldexp(double(mant), q);
    if (shift >= 64) return 0.0;
    const uint64_t kept = mant >> shift, rest = mant & ((uint64_t(1) << shift) - 1), half = uint64_t(1) << (shift - 1);
    // A round up may carry k to 2^precision, which a double still holds exactly.
    const uint64_t k = kept + ((rest > half || (rest == half && (kept & 1))) ? 1 : 0);
    return std::ldexp(double(k), r);
}

double from_vax(uint64_t s, const s_vax_form& f, int precision, int lsb_min) {
    const int frac_bits = f.frac_bits();
    const bool negative = (s >> (f.bits - 1)) & 1;
    const int field = int((s >> frac_bits) & ((uint64_t(1) << f.exp_bits) - 1));
    // With the sign clear, field 0 is zero whatever the fraction bits hold.
    if (field == 0) return negative ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    const uint64_t mant = (s & ((uint64_t(1) << frac_bits) - 1)) | uint64_t(1) << frac_bits;
    // mant is taken as a whole number, so the exponent drops by its frac_bits + 1 bits.
    const double a = round_to(mant, field - f.bias - (frac_bits + 1), precision, lsb_min);
    return negative ? -a : a;
}

enum class e_kind { other, real4, real8, epoch16 };

e_kind kind_of(int32_t type) {
    switch (type) {
        case CDF_REAL4: case CDF_FLOAT: return e_kind::real4;
        case CDF_REAL8: case CDF_DOUBLE: case CDF_EPOCH: return e_kind::real8;
        case CDF_EPOCH16: return e_kind::epoch16;
        default: return e_kind::other;
    }
}

template <bool to_file>
void convert_vax(bool g, int32_t type, int64_t n, uint8_t* p) {
    const e_kind kind = kind_of(type);
    if (kind == e_kind::other) return;  // integers and characters: already little-endian
    if (kind == e_kind::real4) {
        for (int64_t i = 0; i < n; ++i, p += 4) {
            if constexpr (to_file) {
                float x;
                // The value is copied out first, as the result overwrites the same bytes; memcpy
                // also lets p be unaligned.
                std::memcpy(&x, p, 4);
                float_to_vax_f(x, p);
            } else {
                const float x = vax_f_to_float(p);
                std::memcpy(p, &x, 4);
            }
        }
        return;
    }
    // An EPOCH16 is a pair of doubles, each converted on its own.
    const int64_t count = kind == e_kind::epoch16 ? 2 * n : n;
    for (int64_t i = 0; i < count; ++i, p += 8) {
        if constexpr (to_file) {
            double x;
            std::memcpy(&x, p, 8);
            if (g) double_to_vax_g(x, p);
            else double_to_vax_d(x, p);
        } else {
            const double x = g ? vax_g_to_double(p) : vax_d_to_double(p);
            std::memcpy(p, &x, 8);
        }
    }
}

}  // namespace

void float_to_vax_f(float x, uint8_t* out) { put_words(to_vax(double(x), vax_f), 32, out); }
float vax_f_to_float(const uint8_t* in) { return float(from_vax(get_words(in, 32), vax_f, 24, -149)); }
void double_to_vax_d(double x, uint8_t* out) { put_words(to_vax(x, vax_d), 64, out); }
double vax_d_to_double(const uint8_t* in) { return from_vax(get_words(in, 64), vax_d, 53, -1074); }
void double_to_vax_g(double x, uint8_t* out) { put_words(to_vax(x, vax_g), 64, out); }
double vax_g_to_double(const uint8_t* in) { return from_vax(get_words(in, 64), vax_g, 53, -1074); }

bool encoding_is_host_form(int32_t encoding) { return form_of(encoding) == e_form::host; }

void to_file_form(int32_t encoding, int32_t type, int64_t n, void* data) {
    switch (form_of(encoding)) {
        case e_form::host: return;
        case e_form::big: swap_elements(type, n, data); return;
        case e_form::vax_d: convert_vax<true>(false, type, n, static_cast<uint8_t*>(data)); return;
        case e_form::vax_g: convert_vax<true>(true, type, n, static_cast<uint8_t*>(data)); return;
    }
}

void to_host_form(int32_t encoding, int32_t type, int64_t n, void* data) {
    switch (form_of(encoding)) {
        case e_form::host: return;
        // Swapping bytes is its own inverse, so both directions make the same call.
        case e_form::big: swap_elements(type, n, data); return;
        case e_form::vax_d: convert_vax<false>(false, type, n, static_cast<uint8_t*>(data)); return;
        case e_form::vax_g: convert_vax<false>(true, type, n, static_cast<uint8_t*>(data)); return;
    }
}

}  // namespace tl::cdf
