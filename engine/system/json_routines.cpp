#include "system/json_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "host/file_pattern.h"
#include "host/host_files.h"
#include "io/file_unit.h"
#include "io/free_format.h"
#include "io/unit_kind.h"
#include "io/unit_stream.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "system/builtin_call.h"

#include <jansson.h>
#include <zlib.h>

#include <memory>
#include <string>

namespace tl {

using routine_args::flag;
using routine_args::follow;

const char* const kw_json_parse[] = {"dictionary", "fold_case", "toarray", "tostruct", nullptr};
const char* const kw_json_serialize[] = {"lowercase", nullptr};

namespace {

constexpr int32_t KW_DICTIONARY = 0;
constexpr int32_t KW_FOLD_CASE = 1;
constexpr int32_t KW_TOARRAY = 2;
constexpr int32_t KW_TOSTRUCT = 3;
constexpr int32_t KW_LOWERCASE = 0;

enum e_json_flag : uint32_t {
    JSON_TO_DICTIONARY = 1,
    JSON_FOLD_CASE = 2,
    JSON_TO_ARRAY = 4,
    JSON_TO_STRUCT = 8,
};

[[noreturn]] void invalid_json() { raise_error_text(E_INTERN, "invalid JSON"); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first character that is not white space, 0 when there is none.
char first_visible(const std::string& text) {
    for (char c : text)
        if (!is_blank(c)) return c;
    return 0;
}

bool opens_json(char c) { return c == '[' || c == '{'; }

bool is_ascii(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 128) return false;
    return true;
}

// A name that exists as it is wins; braces and "~" are expanded only when none does; empty when
// nothing exists.
std::string existing_file(const std::string& name) {
    if (file_info(name.c_str()).exists) return name;
    s_glob g{};
    struct s_free {
        s_glob& g;
        ~s_free() { glob_free(g); }
    } release{g};
    try {
        file_glob(g, name.c_str(), GLOB_BRACE | GLOB_TILDE);
    } catch (const c_error&) {
        return {};
    }
    if (g.path_count < 1) return {};
    std::string found = g.results.at(0);
    return file_info(found.c_str()).exists ? found : std::string();
}

// Every line of the file (gzip or plain), each followed by a blank. A file that cannot be opened
// raises the error opening a unit gives, naming it.
std::string file_text(const std::string& path) {
    if (is_directory(path.c_str())) raise_error_text(IO_OPEN, path.c_str());
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) raise_error_text(IO_OPEN, path.c_str());
    std::string text;
    char buffer[65536];
    for (;;) {
        const int n = gzread(f, buffer, sizeof buffer);
        if (n <= 0) {
            // Compressed data cut off or damaged are no shorter text.
            int code = Z_OK;
            gzerror(f, &code);
            if (code == Z_OK) break;
            gzclose(f);
            raise_error_text(E_NOREAD, path.c_str());
        }
        text.append(buffer, size_t(n));
    }
    gzclose(f);
    // Line ends become the separating blanks.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    if (!text.empty() && text.back() != ' ') text += ' ';
    return text;
}

struct s_json_tree {
    json_t* root = nullptr;
    ~s_json_tree() {
        if (root) json_decref(root);
    }
};

void json_to_value(c_arg& arg, json_t* node, uint32_t flags, c_data& out);

// A container made by a conversion step replaced by what a built-in method makes of it.
void convert_container(c_arg& arg, const char* method, c_data& object) {
    s_scoped_cell converted;
    call_builtin_function(arg, method, {&object}, {}, converted.cell);
    object.release();
    object.move(converted.cell);
}

void array_to_value(c_arg& arg, json_t* node, uint32_t flags, c_data& out) {
    s_scoped_cell made;
    make_list(made.cell, [&](c_list& list) {
        const size_t n = json_array_size(node);
        for (size_t i = 0; i < n; ++i) {
            s_scoped_cell element;
            json_to_value(arg, json_array_get(node, i), flags, element.cell);
            list.insert(element.cell, list_end_marker, LIST_NO_COPY);
        }
    });
    if (flags & JSON_TO_ARRAY) convert_container(arg, "LIST::TOARRAY", made.cell);
    out.move(made.cell);
}

void object_to_value(c_arg& arg, json_t* node, uint32_t flags, c_data& out) {
    c_hash* table = c_hash::create_unregistered();
    table->kind = (flags & JSON_TO_DICTIONARY) ? HASH_KIND_DICTIONARY : HASH_KIND_ORDERED;
    table->fold_case = (flags & JSON_FOLD_CASE) ? 1 : 0;
    s_scoped_cell made;
    try {
        for (void* it = json_object_iter(node); it; it = json_object_iter_next(node, it)) {
            const char* key_text = json_object_iter_key(it);
            const size_t key_length = json_object_iter_key_len(it);
            if (!is_ascii(key_text, key_length)) raise_error(E_REQ_ASCII);
            s_scoped_cell key, value;
            key.cell.set_string(key_text, uint32_t(key_length));
            json_to_value(arg, json_object_iter_value(it), flags, value.cell);
            // Keys the table treats as equal keep the first one's place and the last one's value.
            table->put_value(key.cell, value.cell, true);
        }
    } catch (...) {
        c_hash::destroy(table);
        throw;
    }
    new_hash_object(table, made.cell);
    if (flags & JSON_TO_STRUCT) convert_container(arg, "HASH::TOSTRUCT", made.cell);
    out.move(made.cell);
}

void json_to_value(c_arg& arg, json_t* node, uint32_t flags, c_data& out) {
    switch (json_typeof(node)) {
        case JSON_ARRAY: array_to_value(arg, node, flags, out); return;
        case JSON_OBJECT: object_to_value(arg, node, flags, out); return;
        case JSON_STRING: {
            const char* s = json_string_value(node);
            const size_t n = json_string_length(node);
            if (!is_ascii(s, n)) raise_error(E_REQ_ASCII);
            out.set_string(s, uint32_t(n));
            return;
        }
        case JSON_INTEGER: out.set_long64(int64_t(json_integer_value(node))); return;
        case JSON_REAL: out.set_double(json_real_value(node)); return;
        case JSON_TRUE:
        case JSON_FALSE:
            out.make_scalar(BYTE, c_data::SUBKIND_BOOLEAN, nullptr);
            out.value.u1 = json_typeof(node) == JSON_TRUE ? 1 : 0;
            return;
        case JSON_NULL: out.set_null(); return;
    }
    invalid_json();
}

// The argument's text: its elements joined, each followed by a blank when there are several.
std::string argument_text(c_data& value) {
    const auto* s = static_cast<const c_string<32>*>(value.address());
    const int64_t n = value.n_elements();
    if (n == 1) return std::string(s->text(), s->length());
    std::string text;
    for (int64_t i = 0; i < n; ++i) {
        text.append(s[i].text(), s[i].length());
        text += ' ';
    }
    return text;
}

}  // namespace

void sf_json_parse(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_JSON_PARSE");
    c_data& given = follow(arg.args[0]);
    if (!given.is_defined()) raise_error_arg(E_UNDEF, 1);
    check_string(given, 1);
    std::string text = argument_text(given);
    char first = first_visible(text);
    if (!first) raise_error_arg(E_EMPTY, 1);
    if (!opens_json(first)) {
        // Not JSON: the text names a file holding it (the first match of the text as a pattern).
        check_scalar(given, 1);
        const std::string path = existing_file(text);
        text = file_text(path.empty() ? text : path);
        first = first_visible(text);
        if (!first) raise_error_arg(E_EMPTY, 1);
        if (!opens_json(first)) invalid_json();
    }
    if (!is_ascii(text.data(), text.size())) raise_error_text(E_INTERN, "ASCII required");

    uint32_t flags = 0;
    if (flag(arg, KW_DICTIONARY)) flags |= JSON_TO_DICTIONARY;
    else if (flag(arg, KW_FOLD_CASE)) flags |= JSON_FOLD_CASE;
    if (flag(arg, KW_TOARRAY)) flags |= JSON_TO_ARRAY;
    if (flag(arg, KW_TOSTRUCT)) flags |= JSON_TO_STRUCT;

    json_error_t error;
    s_json_tree tree;
    tree.root = json_loadb(text.data(), text.size(), 0, &error);
    if (!tree.root) invalid_json();
    s_scoped_cell result;
    json_to_value(arg, tree.root, flags, result.cell);
    arg.result->move(result.cell);
}

namespace {

bool serializable(c_data& value) {
    const int32_t type = value.type();
    if (type == STRUCT) return true;
    if (type == OBJREF) return value.is_scalar() && (list_of_value(value) || hash_of_value(value));
    return value.is_array() && (type_has(type, TYPE_NUMERIC) || type == STRING);
}

struct s_json_sink {
    file_unit unit;
    s_json_sink() {
        unit_init(unit);
        unit_open_string(unit, nullptr, UK_STRING_WRITE);
        // One line, however long.
        unit.width = 2147483647;
        unit.wrap_width = 2147483647;
    }
    ~s_json_sink() { unit_destroy(unit); }
    s_json_sink(const s_json_sink&) = delete;
    s_json_sink& operator=(const s_json_sink&) = delete;
};

}  // namespace

void sf_json_serialize(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_JSON_SERIALIZE");
    c_data& value = follow(arg.args[0]);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    if (!serializable(value)) raise_error_arg_text(E_INVTYPE, 1, "LIST, HASH, array or structure required");
    s_json_sink sink;
    // Plain arrays take the nested form, the one with brackets.
    const int32_t depth = value.type() == STRUCT || value.type() == OBJREF ? 0 : 1;
    value_to_text(sink.unit, value, depth, TEXT_JSON | (flag(arg, KW_LOWERCASE) ? TEXT_LOWER_TAGS : 0));
    s_scoped_cell out;
    out.cell.set_string_text(unit_string_text(sink.unit));
    arg.result->move(out.cell);
}

}  // namespace tl
