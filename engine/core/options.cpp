/*
 * Declares a set of options from a comma-separated list, then fills in their values from an
 * argument array, all within the constructor. The integer and string name maps hand out slot
 * numbers that index the value vector beside them, so a map and its vector must grow in step.
 * Names and string values are copied into the arena, which has to live as long as the maps that
 * point into it. Plain words gather in one text and the arguments passed on by arg or args in
 * another; the lookups by name afterwards only read.
 */
#include "core/options.h"

#include "core/error.h"
#include "core/string_list.h"
#include "core/text_split.h"

#include <cstring>

namespace tl {
namespace {

constexpr uint32_t option_table_hint = 32;
constexpr uint32_t option_arena_chunk = 1024;

// A short-lived engine text, released on every way out.
struct s_temp_text {
    c_string<64> s{};
    s_temp_text(const char* text, uint32_t length) { s.init(text, length); }
    ~s_temp_text() { s.release(); }
    s_temp_text(const s_temp_text&) = delete;
    s_temp_text& operator=(const s_temp_text&) = delete;
    const char* text() const { return s.text(); }
};

// An optional sign, then decimal digits up to the first other character, in 32 bits.
int32_t integer_value(const char* text, uint32_t length) {
    uint32_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    // Unsigned arithmetic lets a long number wrap modulo 2^32: "4294967297" reads as 1. "-12x"
    // reads as -12, and text without leading digits as 0.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + uint32_t(text[i] - '0');
    if (negative) value = 0u - value;
    return int32_t(value);
}

bool text_is(const char* text, uint32_t length, const char* word) {
    return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
}

// The key ends at the last "=".
const char* last_equals(const char* text, uint32_t length) {
    for (uint32_t i = length; i > 0; --i)
        if (text[i - 1] == '=') return text + i - 1;
    return nullptr;
}

void destroy_index(c_name_index<uint32_t>& index) {
    if (index.entries.data) index.destroy();
}

}  // namespace

c_options::c_options(const char* option_list, uint32_t count, const char* const* arguments) {
    try {
        int_names_.init(option_table_hint);
        string_names_.init(option_table_hint);
        value_names_.init(option_table_hint);
        arena_.default_chunk_size = option_arena_chunk;
        read_option_list(option_list);
        read_arguments(count, arguments);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so whatever was built
        // so far is released here.
        release_all();
        throw;
    }
}

c_options::~c_options() { release_all(); }

void c_options::release_all() {
    destroy_index(int_names_);
    destroy_index(string_names_);
    destroy_index(value_names_);
    int_values_.release();
    string_values_.destroy();
    arena_.free_chunks();
    words_.release();
    extra_.release();
}

// The temporary gives the arena a text of exactly this length, since a name may be only the front
// of its source. Names are stored with their hash, string values with 0.
const char* c_options::store(const char* text, uint32_t length, bool with_hash) {
    s_temp_text t(text, length);
    return arena_.store_text(t.text(), with_hash ? hash_words(t.text(), length) : 0);
}

void c_options::read_option_list(const char* option_list) {
    c_string_list entries{};
    try {
        split_string(option_list, entries, ",");
        for (uint32_t k = 0; k < entries.count; ++k) {
            const char* t = entries.at(k);
            const uint32_t n = text_length(t);
            // In the list "v,n=i,f=s", v is an integer flag, n an integer option that may take the
            // next argument, and f a string option.
            const bool takes_value = n > 2 && t[n - 2] == '=';
            const char* name = store(t, takes_value ? n - 2 : n, true);
            if (takes_value) value_names_.add_next(name);
            if (!takes_value || t[n - 1] == 'i') {
                int_names_.add_next(name);
                // A repeated name gets its old slot back with added at 0; pushing another value
                // then would put later slots out of step.
                if (int_names_.added) int_values_.push_back(0);
            } else {
                string_names_.add_next(name);
                if (string_names_.added) string_values_.push_back(empty_text());
            }
        }
    } catch (...) {
        entries.release();
        throw;
    }
    entries.release();
}

void c_options::read_arguments(uint32_t count, const char* const* arguments) {
    for (uint32_t i = 0; i < count; ++i) {
        const char* a = arguments[i];
        const uint32_t n = uint32_t(std::strlen(a));
        if (text_is(a, n, "-32")) continue;
        // An empty argument and a lone "-" count as plain words too.
        if (n < 2 || a[0] != '-') {
            words_.append(a, n);
            words_.push_char(' ');
            continue;
        }
        const char* p = a + 1;
        const uint32_t pn = n - 1;
        const char* eq = last_equals(p, pn);
        const uint32_t key_length = eq ? uint32_t(eq - p) : pn;
        // "-D=a=b" gives the key "D=a" and the value "b".
        const char* value = eq ? eq + 1 : p + pn;
        uint32_t value_length = eq ? uint32_t(p + pn - value) : 0;
        const bool last = i + 1 == count;

        s_temp_text key(p, key_length);
        uint32_t slot = 0;
        // Integer names are tried first, so a name declared both ways is set as an integer.
        if (int_names_.find(key.text(), slot)) {
            // A plain flag leaves the word after it alone; only a name declared with "=" may
            // consume it.
            if (value_length == 0 && !last && value_names_.contains(key.text())) {
                value = arguments[++i];
                value_length = uint32_t(std::strlen(value));
            }
            // A bare "-v" sets 1, while "-v=0" sets 0.
            int_values_[slot] = value_length == 0 ? 1 : integer_value(value, value_length);
        } else if (string_names_.find(key.text(), slot)) {
            if (value_length == 0 && !last) {
                value = arguments[++i];
                value_length = uint32_t(std::strlen(value));
            }
            string_values_[slot] = store(value, value_length, false);
        } else if (text_is(p, pn, "arg")) {
            if (!last) {
                extra_.append_cstr(arguments[++i]);
                extra_.push_char(' ');
            }
        } else if (text_is(p, pn, "args")) {
            // Everything after args is taken verbatim, even "-32" or a declared option.
            for (++i; i < count; ++i) {
                extra_.append_cstr(arguments[i]);
                extra_.push_char(' ');
            }
            return;
        } else {
            raise_error_text(E_NOOPT, a, n);
        }
    }
}

int32_t c_options::int_option(const char* name, uint32_t length) const {
    s_temp_text key(name, length);
    uint32_t slot = 0;
    if (!int_names_.find(key.text(), slot)) raise_error_text(E_NOOPT, name, length);
    return int_values_[slot];
}

int32_t c_options::int_option(const char* name) const { return int_option(name, uint32_t(std::strlen(name))); }

const char* c_options::string_option(const char* name, uint32_t length) const {
    s_temp_text key(name, length);
    uint32_t slot = 0;
    if (!string_names_.find(key.text(), slot)) raise_error_text(E_NOOPT, name, length);
    // The text is the arena's copy, or the empty text if the option was not given, so it must not
    // be used after this object is gone.
    return string_values_[slot];
}

const char* c_options::string_option(const char* name) const {
    return string_option(name, uint32_t(std::strlen(name)));
}

}  // namespace tl
