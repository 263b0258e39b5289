// Seeded samples of finite doubles for comparing number texts with the C library's printf (any
// bit pattern, decimal-looking values, neighbours of powers of ten and decimal ties), and C's
// %#g built from its definition.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tl::test {

inline std::vector<double> sample_doubles(size_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<double> out;
    out.reserve(count);
    while (out.size() < count) {
        const uint64_t bits = random();
        double x = 0;
        switch (out.size() % 5) {
        case 0:  // any finite bit pattern
            std::memcpy(&x, &bits, sizeof x);
            if (!std::isfinite(x)) continue;
            break;
        case 1:  // a value of a few decimal digits times a power of ten
            x = double(bits % 100000000) * std::pow(10.0, int(bits >> 40) % 61 - 38);
            break;
        case 2: {  // just beside a power of ten
            const double p = std::pow(10.0, int(bits % 61) - 30);
            x = (bits >> 8) & 1 ? std::nextafter(p, 0.0) : std::nextafter(p, INFINITY);
            break;
        }
        case 3:  // an integer ending in 5: a tie at the digit before it when it is exact
            x = double(((bits >> 12) % 100000000000000ull) * 10 + 5) * std::pow(10.0, int(bits % 8));
            break;
        default:  // a uniform fraction scaled
            x = std::ldexp(double(bits >> 11), int(bits % 200) - 150);
            break;
        }
        if (bits >> 63) x = -x;
        out.push_back(x);
    }
    return out;
}

// C's %#W.Pg (flags: more flags after '#') by its definition: style f with precision P - 1 - X
// when P > X >= -4, else style e with precision P - 1, X being the exponent of style e. Built on
// the C library's styles e and f, as its own %#g loses digits in some cases (999.6 by %#.3g).
inline std::string printf_alternate_g(double x, const char* flags, int width, int precision, bool upper) {
    const int p = precision > 0 ? precision : 1;
    char e[512];
    std::snprintf(e, sizeof e, "%.*e", p - 1, x);
    const int exponent = std::atoi(std::strchr(e, 'e') + 1);
    const std::string style = p > exponent && exponent >= -4 ? "f" : upper ? "E" : "e";
    const int digits = style == "f" ? p - 1 - exponent : p - 1;
    const std::string format = std::string("%#") + flags + "*.*" + style;
    char out[512];
    std::snprintf(out, sizeof out, format.c_str(), width, digits, x);
    return out;
}

}  // namespace tl::test
