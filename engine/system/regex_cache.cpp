#include "system/regex_cache.h"

#include "core/error.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "system/pcre2_posix.h"

#include <cstddef>
#include <cstring>
#include <memory>

namespace tl {

const int32_t regex_flag_fold_case = REG_ICASE;
const int32_t regex_flag_no_subexpr = REG_NOSUB;

struct s_regex {
    regex_t pattern{};
};

namespace {

uint64_t compiles = 0;

[[noreturn]] void raise_regex_error(int code, const regex_t* compiled) {
    char message[256];
    size_t n = regerror(code, compiled, message, sizeof message);
    n = n > sizeof message ? sizeof message - 1 : (n ? n - 1 : 0);
    // The library pads the offset it reports.
    while (n > 0 && message[n - 1] == ' ') --n;
    raise_error_text(E_INTERN, message, n);
}

// A compiled pattern, or E_INTERN; nothing is left to free on failure.
s_regex* compile_pattern(const char* pattern, int32_t flags) {
    ++compiles;
    auto made = std::make_unique<s_regex>();
    const int rc = regcomp(&made->pattern, pattern, flags);
    if (rc != 0) raise_regex_error(rc, &made->pattern);
    return made.release();
}

void free_pattern(s_regex* r) {
    if (!r) return;
    regfree(&r->pattern);
    delete r;
}

void destroy_entry(s_regex_cache_entry* entry) {
    if (!entry) return;
    free_pattern(entry->compiled);
    entry->key.release();
    delete entry;
}

}  // namespace

uint64_t regex_compile_count() { return compiles; }

size_t regex_subexpressions(const s_regex& compiled) { return compiled.pattern.re_nsub; }

// The match slots are handed to the library as they are.
static_assert(sizeof(regmatch_t) == sizeof(s_regex_match) && offsetof(regmatch_t, rm_so) == offsetof(s_regex_match, start) &&
              offsetof(regmatch_t, rm_eo) == offsetof(s_regex_match, end) && sizeof(regoff_t) == sizeof(int32_t));

bool regex_search(const s_regex& compiled, const char* text, size_t n_slots, s_regex_match* slots, bool not_bol) {
    auto* m = n_slots ? reinterpret_cast<regmatch_t*>(slots) : nullptr;
    const int rc = regexec(&compiled.pattern, text, n_slots, m, not_bol ? REG_NOTBOL : 0);
    if (rc == REG_NOMATCH) return false;
    if (rc != 0) raise_regex_error(rc, &compiled.pattern);
    return true;
}

s_regex_cache_entry& regex_cache_lookup(void** slots, const char* pattern, uint32_t length, int32_t flags) {
    for (uint32_t i = 0; i < regex_cache_size; ++i) {
        auto* e = static_cast<s_regex_cache_entry*>(slots[i]);
        if (e && e->flags == flags && e->key.length() == length && std::memcmp(e->key.text(), pattern, length) == 0)
            return *e;
    }
    destroy_entry(static_cast<s_regex_cache_entry*>(slots[regex_cache_size - 1]));
    for (uint32_t i = regex_cache_size - 1; i > 0; --i) slots[i] = slots[i - 1];
    slots[0] = nullptr;
    auto* entry = new s_regex_cache_entry;
    slots[0] = entry;
    entry->compiled = compile_pattern(pattern, flags);
    entry->key.assign(pattern, length);
    entry->flags = flags;
    return *entry;
}

s_regex_cache_entry& regex_cache_lookup(c_machine& machine, const char* pattern, uint32_t length, int32_t flags) {
    machine_hooks.regex_free = regex_cache_free;
    return regex_cache_lookup(machine.regex_cache, pattern, length, flags);
}

void regex_cache_free(void* entry) { destroy_entry(static_cast<s_regex_cache_entry*>(entry)); }

void regex_cache_clear(void** slots) {
    for (uint32_t i = 0; i < regex_cache_size; ++i) {
        regex_cache_free(slots[i]);
        slots[i] = nullptr;
    }
}

void c_compiled_regex::compile(const char* pattern, int32_t flags) {
    release();
    compiled_ = compile_pattern(pattern, flags);
}

void c_compiled_regex::release() {
    free_pattern(compiled_);
    compiled_ = nullptr;
}

}  // namespace tl
