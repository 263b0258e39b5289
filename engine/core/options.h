// c_options: the command-line option parser the session keeps.
#pragma once

#include <cstdint>

#include "core/arena.h"
#include "core/engine_string.h"
#include "core/name_map.h"
#include "core/object_vector.h"
#include "core/vector.h"

namespace tl {

// Engine-text pointers whose empty value is the empty text.
struct s_text_pointer_traits {
    static void construct(const char** p) { *p = empty_text(); }
    static void assign(const char*& dst, const char* const& src) { dst = src; }
    static void release(const char*&) {}
};

// The option list names the options, separated by ",": "name=i" takes an integer, "name=s" a
// text, a bare name is a flag (an integer option that becomes 1 when given). Arguments are read
// once, at construction:
//   -name, -name=value, or -name value (the next argument, when the option takes a value, the
//   argument carries none and it is not the last); a later occurrence overrides an earlier one;
//   "-32" is skipped; -arg W adds W to the extra arguments, -args adds every remaining argument
//   and ends the reading; an argument shorter than 2 or not starting with "-" is a word; any
//   other argument raises E_NOOPT with the argument.
class c_options {
public:
    c_options(const char* option_list, uint32_t count, const char* const* arguments);
    ~c_options();
    c_options(const c_options&) = delete;
    c_options& operator=(const c_options&) = delete;

    // Unknown names raise E_NOOPT with the name.
    int32_t int_option(const char* name, uint32_t length) const;
    int32_t int_option(const char* name) const;
    // An engine text; the empty text when the option was not given.
    const char* string_option(const char* name, uint32_t length) const;
    const char* string_option(const char* name) const;

    // Every plain argument, each followed by a blank.
    const c_string<32>& words() const { return words_; }
    // The arguments given after -arg and -args, each followed by a blank.
    const c_string<32>& extra_arguments() const { return extra_; }

private:
    c_name_index<uint32_t> int_names_{};
    c_vector<int32_t> int_values_{};
    c_name_index<uint32_t> string_names_{};
    c_object_vector<const char*, s_text_pointer_traits> string_values_{};
    c_name_index<uint32_t> value_names_{};  // options declared with =i or =s
    c_arena arena_{};                       // option names and string values
    c_string<32> words_{};
    c_string<32> extra_{};

    void read_option_list(const char* option_list);
    void read_arguments(uint32_t count, const char* const* arguments);
    const char* store(const char* text, uint32_t length, bool with_hash);
    void release_all();
};

}  // namespace tl
