// Helpers for the conversion tests: element values as typed bytes, and running one table
// kernel in any addressing variant and calling form.
#pragma once

#include <cstdint>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <vector>

#include "convert/conv_table.h"
#include "convert/elem_types.h"

namespace tl::test {

struct s_val {
    int type;
    unsigned char bytes[16];
};

template <class Tag>
s_val val(typename Tag::value v) {
    s_val r{Tag::code, {}};
    std::memcpy(r.bytes, &v, sizeof v);
    return r;
}
inline s_val c4v(float re, float im) { return val<c4>(s_complex{re, im}); }
inline s_val c8v(double re, double im) { return val<c8>(s_dcomplex{re, im}); }

inline size_t esize(int type) { return static_cast<size_t>(type_table[type].size); }
inline const char* type_name(int type) { return type_table[type].name; }

// Runs the [from][to] kernel of `variant` over n elements given contiguously in `source`;
// gathered sources and scattered targets lie in reverse order at a padded stride, so the
// element address lists are really followed. Returns the target elements contiguously.
// The target starts filled with `fill`.
inline std::vector<unsigned char> run_conversion(int from, int to, int variant, bool plain,
                                                 const std::vector<unsigned char>& source, int64_t n,
                                                 unsigned char fill = 0xAA) {
    const size_t fs = esize(from), ts = esize(to);
    const size_t fstride = fs + 8, tstride = ts + 8;
    // Numbers may sit misaligned (inside structure instances); string objects never do.
    const size_t fskew = from == STRING ? 0 : 1, tskew = to == STRING ? 0 : 1;
    std::vector<unsigned char> spread_source(static_cast<size_t>(n) * fstride + 1);
    std::vector<const void*> source_list(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) {
        unsigned char* at = spread_source.data() + static_cast<size_t>(n - 1 - k) * fstride + fskew;
        std::memcpy(at, source.data() + static_cast<size_t>(k) * fs, fs);
        source_list[static_cast<size_t>(k)] = at;
    }
    std::vector<unsigned char> target(static_cast<size_t>(n) * ts, fill);
    std::vector<unsigned char> spread_target(static_cast<size_t>(n) * tstride + 1, fill);
    std::vector<void*> target_list(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k)
        target_list[static_cast<size_t>(k)] = spread_target.data() + static_cast<size_t>(n - 1 - k) * tstride + tskew;

    const bool gathered = (variant & conv_gather) != 0;
    const bool scattered = (variant & conv_scatter) != 0;
    const void* s = gathered ? static_cast<const void*>(source_list.data()) : source.data();
    void* t = scattered ? static_cast<void*>(target_list.data()) : target.data();
    if (plain) {
        conv_plain_table[variant][from][to](n, s, t);
    } else {
        kernel_args args{};
        args.count = n;
        args.first = 12345;  // must not matter
        args.a = const_cast<void*>(s);
        args.b = t;
        conv_table[from][to][variant](&args);
    }
    if (scattered)
        for (int64_t k = 0; k < n; ++k)
            std::memcpy(target.data() + static_cast<size_t>(k) * ts, target_list[static_cast<size_t>(k)], ts);
    return target;
}

// The first installed locale whose decimal point is a comma (the caller frees it), or
// locale_t(0) when there is none.
inline locale_t comma_locale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR",
                             "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8"}) {
        const locale_t l = newlocale(LC_NUMERIC_MASK, name, locale_t(0));
        if (l == locale_t(0)) continue;
        const locale_t old = uselocale(l);
        const bool is_comma = std::strcmp(localeconv()->decimal_point, ",") == 0;
        uselocale(old);
        if (is_comma) return l;
        freelocale(l);
    }
    return locale_t(0);
}

}  // namespace tl::test
