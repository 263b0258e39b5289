#include "io/file_name_args.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "host/file_pattern.h"
#include "io/io_routine_support.h"

#include <algorithm>
#include <string_view>

namespace tl {

namespace {

c_string<32>* text_elements(const c_data& cell) { return static_cast<c_string<32>*>(cell.value.block.data); }

void fill_texts(c_data& built, const std::vector<std::string>& texts) {
    c_string<32>* e = text_elements(built);
    for (size_t i = 0; i < texts.size(); ++i) e[i].assign(texts[i].data(), uint32_t(texts[i].size()));
}

}  // namespace

std::vector<std::string> string_elements(c_data& cell, int32_t p) {
    require_defined_arg(cell, p);
    check_string(cell, p);
    const int64_t n = cell.n_elements();
    std::vector<std::string> out;
    out.reserve(size_t(n));
    const c_string<32>* e = text_elements(cell);
    for (int64_t i = 0; i < n; ++i) out.emplace_back(e[i].text(), e[i].length());
    return out;
}

std::string single_string(c_data& cell, int32_t p) {
    const c_string<32>* s = string_arg(cell, p);
    return std::string(s->text(), s->length());
}

bool try_first_match(const std::string& name, int32_t flags, std::string& out) {
    s_glob g{};
    try {
        file_glob(g, name.c_str(), flags);
    } catch (...) {
        glob_free(g);
        throw;
    }
    // The expansion lists in directory order; the first match is the first by bytes.
    for (int32_t i = 0; i < g.path_count; ++i) {
        std::string_view m = g.results.at(uint32_t(i));
        if (i == 0 || m < out) out.assign(m);
    }
    const bool found = g.path_count > 0;
    glob_free(g);
    return found;
}

std::string first_match(const std::string& name, int32_t flags) {
    std::string out;
    return try_first_match(name, flags, out) ? out : name;
}

std::vector<std::string> all_matches(const std::string& name, int32_t flags) {
    s_glob g{};
    std::vector<std::string> out;
    try {
        file_glob(g, name.c_str(), flags);
        for (int32_t i = 0; i < g.path_count; ++i) out.emplace_back(g.results.at(uint32_t(i)));
    } catch (...) {
        glob_free(g);
        throw;
    }
    glob_free(g);
    std::sort(out.begin(), out.end());
    if (out.empty()) out.push_back(name);
    return out;
}

void set_strings_like(c_data& out, const c_data& shape, const std::vector<std::string>& texts) {
    c_data built;
    try {
        if (shape.is_array()) {
            built.make_array(STRING, *shape.dims, false);
            fill_texts(built, texts);
        } else {
            const std::string& t = texts.empty() ? std::string() : texts[0];
            built.set_string(t.data(), uint32_t(t.size()));
        }
    } catch (...) {
        built.release();
        throw;
    }
    out.move(built);
}

void set_string_list(c_data& out, const std::vector<std::string>& texts) {
    if (texts.size() == 1) {
        c_data built;
        built.set_string(texts[0].data(), uint32_t(texts[0].size()));
        out.move(built);
        return;
    }
    set_string_vector(out, texts);
}

void set_string_vector(c_data& out, const std::vector<std::string>& texts) {
    c_data built;
    try {
        if (texts.empty()) {
            built.set_empty_string();
        } else {
            built.make_vector(STRING, int64_t(texts.size()), false);
            fill_texts(built, texts);
        }
    } catch (...) {
        built.release();
        throw;
    }
    out.move(built);
}

}  // namespace tl
