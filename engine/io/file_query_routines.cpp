#include "io/file_query_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "host/file_pattern.h"
#include "host/host_files.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "io/unit_stream.h"
#include "objects/class_def.h"
#include "session/system_variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::keyword;

const char* const kw_file_test[] = {
    "block_special", "character_special", "dangling_symlink", "directory", "executable", "get_mode", "group",
    "named_pipe",    "noexpand_path",     "read",             "regular",   "setgid",     "setuid",   "socket",
    "sticky_bit",    "symlink",           "user",             "write",     "zero_length", nullptr};
const char* const kw_file_info[] = {"noexpand_path", nullptr};
const char* const kw_file_which[] = {"include_current_dir", nullptr};
const char* const kw_file_lines[] = {"compress", "files", "noexpand_path", nullptr};

namespace {

// FILE_TEST's keyword slots.
enum e_test_slot : int32_t {
    T_BLOCK = 0, T_CHAR, T_DANGLING, T_DIRECTORY, T_EXECUTABLE, T_GET_MODE, T_GROUP, T_NAMED_PIPE,
    T_NOEXPAND, T_READ, T_REGULAR, T_SETGID, T_SETUID, T_SOCKET, T_STICKY, T_SYMLINK, T_USER, T_WRITE,
    T_ZERO_LENGTH,
};

// The property keywords and the record field each tests.
struct s_property_test {
    int32_t slot;
    int32_t s_file_info::*field;
};
constexpr s_property_test property_tests[] = {
    {T_DIRECTORY, &s_file_info::directory},
    {T_EXECUTABLE, &s_file_info::execute},
    {T_READ, &s_file_info::read},
    {T_REGULAR, &s_file_info::regular},
    {T_WRITE, &s_file_info::write},
    {T_BLOCK, &s_file_info::block_special},
    {T_CHAR, &s_file_info::character_special},
    {T_DANGLING, &s_file_info::dangling_symlink},
    {T_NAMED_PIPE, &s_file_info::named_pipe},
    {T_SETGID, &s_file_info::setgid},
    {T_SETUID, &s_file_info::setuid},
    {T_SOCKET, &s_file_info::socket},
    {T_STICKY, &s_file_info::sticky_bit},
    {T_SYMLINK, &s_file_info::symlink},
};

// FILE_INFO's flag tags 1 to 15, in the structure's order.
constexpr int32_t s_file_info::*info_flags[] = {
    &s_file_info::exists,      &s_file_info::read,          &s_file_info::write,
    &s_file_info::execute,     &s_file_info::regular,       &s_file_info::directory,
    &s_file_info::block_special, &s_file_info::character_special, &s_file_info::named_pipe,
    &s_file_info::setgid,      &s_file_info::setuid,        &s_file_info::socket,
    &s_file_info::sticky_bit,  &s_file_info::symlink,       &s_file_info::dangling_symlink,
};

c_struct_desc* predefined(const char* name) {
    const int64_t index = class_index_by_name(name);
    c_struct_desc* d = index < 0 ? nullptr : struct_registry().at(index);
    if (!d) raise_error_text(E_INTERN, name);
    return d;
}

// Stores an integer into a numeric tag of an instance, in the tag's own width.
void put_int(uint8_t* instance, const c_struct_desc& d, uint32_t tag, int64_t v) {
    const s_tag_view t = d.tag_view(tag);
    uint8_t* at = instance + t.offset;
    switch (t.type) {
    case BYTE: *at = uint8_t(v); break;
    case INT: {
        const int16_t x = int16_t(v);
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case LONG: {
        const int32_t x = int32_t(v);
        std::memcpy(at, &x, sizeof x);
        break;
    }
    default: std::memcpy(at, &v, sizeof v); break;
    }
}

void put_text(uint8_t* instance, const c_struct_desc& d, uint32_t tag, const std::string& s) {
    reinterpret_cast<c_string<32>*>(instance + d.tag_view(tag).offset)->assign(s.data(), uint32_t(s.size()));
}

void fill_file_info(uint8_t* instance, const c_struct_desc& d, const std::string& name) {
    const s_file_info info = name.empty() ? s_file_info{} : file_info(name.c_str());
    put_text(instance, d, 0, name);
    uint32_t tag = 1;
    for (auto field : info_flags) put_int(instance, d, tag++, info.*field);
    put_int(instance, d, tag++, info.mode);
    put_int(instance, d, tag++, info.atime);
    put_int(instance, d, tag++, info.ctime);
    put_int(instance, d, tag++, info.mtime);
    put_int(instance, d, tag, info.size);
}

// The names of FILE_LINES and FILE_INFO-style routines: expanded unless NOEXPAND_PATH.
std::vector<std::string> expanded_names(std::vector<std::string> names, bool noexpand, int32_t flags) {
    if (!noexpand)
        for (std::string& n : names) n = first_match(n, flags);
    return names;
}

// FSTAT and FSTAT64 tags by position.
enum e_fstat_tag : uint32_t {
    FS_UNIT = 0, FS_NAME, FS_OPEN, FS_ISATTY, FS_ISAGUI, FS_INTERACTIVE, FS_XDR, FS_COMPRESS, FS_READ,
    FS_WRITE, FS_ATIME, FS_CTIME, FS_MTIME, FS_TRANSFER_COUNT, FS_CUR_PTR, FS_SIZE, FS_REC_LEN,
};

// FSTAT's READ and WRITE: the reading and writing kinds, window and pipe units left out.
bool fstat_reads(int32_t k) {
    return k == UK_CONSOLE_IN || k == UK_FILE_READ || k == UK_FILE_UPDATE || k == UK_GZIP_READ ||
           k == UK_STRING_READ || k == UK_SOCKET;
}
bool fstat_writes(int32_t k) {
    return k == UK_CONSOLE_OUT || k == UK_FILE_WRITE || k == UK_FILE_UPDATE || k == UK_GZIP_WRITE ||
           k == UK_STRING_WRITE || k == UK_SOCKET;
}

}  // namespace

int64_t count_file_lines(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) raise_error_text(E_NOFILE, path);
    constexpr size_t block = size_t(1) << 20;
    std::vector<char> buffer(block);
    int64_t lines = 0;
    char last = '\n';
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, block, f);
        lines += std::count(buffer.data(), buffer.data() + n, '\n');
        if (n > 0) last = buffer[n - 1];
        if (n < block) break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) raise_error(IO_READ);
    return lines + (last != '\n' ? 1 : 0);
}

int64_t count_unit_lines(const char* path, bool compressed) {
    file_unit u;
    unit_init(u);
    u.lun = private_lun;
    c_string<256> line{};
    int64_t lines = 0;
    bool failed = false;
    try {
        unit_open(u, path, compressed ? UK_GZIP_READ : UK_FILE_READ, 0);
        while (unit_read_line(u, line, true)) ++lines;
        unit_close(u);
    } catch (const c_error& e) {
        line.release();
        unit_destroy(u);
        // Compressed data cut off or damaged: the read error of a plain file, naming the file.
        if (e.code != IO_READ) throw;
        failed = true;
    } catch (...) {
        line.release();
        unit_destroy(u);
        throw;
    }
    if (failed) raise_error_text(IO_READ, path);
    line.release();
    unit_destroy(u);
    return lines;
}

void sf_file_test(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_TEST");
    c_data& names_arg = *arg.args[0];
    std::vector<std::string> names = string_elements(names_arg, 1);
    bool wanted[std::size(property_tests)];
    for (size_t k = 0; k < std::size(property_tests); ++k) wanted[k] = flag(arg, property_tests[k].slot);
    const bool zero_length = flag(arg, T_ZERO_LENGTH), dangling_asked = flag(arg, T_DANGLING);
    const bool noexpand = flag(arg, T_NOEXPAND);
    c_data* mode_out = keyword(arg, T_GET_MODE);
    const bool want_mode = arg_is_other_variable(mode_out, arg.result);
    std::vector<int32_t> result(names.size(), 0), modes(names.size(), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        std::string n = names[i];
        if (n.empty()) continue;
        if (!noexpand) {
            std::string found;
            if (!try_first_match(n, name_expand_flags, found)) continue;
            n = found;
        }
        const s_file_info info = file_info(n.c_str());
        modes[i] = info.mode;
        bool ok = info.exists && (dangling_asked || !info.dangling_symlink);
        for (size_t k = 0; ok && k < std::size(property_tests); ++k)
            if (wanted[k] && !(info.*property_tests[k].field)) ok = false;
        if (ok && zero_length && info.size != 0) ok = false;
        result[i] = ok ? 1 : 0;
    }
    auto store = [&](c_data& out, const std::vector<int32_t>& values) {
        c_data built;
        if (names_arg.is_array()) {
            built.make_array(LONG, *names_arg.dims, false);
            std::memcpy(built.value.block.data, values.data(), values.size() * sizeof(int32_t));
        } else {
            built.set_long(values[0]);
        }
        out.move(built);
    };
    if (want_mode) store(*mode_out, modes);
    store(*arg.result, result);
}

void sf_file_info(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_INFO");
    c_data& names_arg = *arg.args[0];
    std::vector<std::string> names =
        expanded_names(string_elements(names_arg, 1), flag(arg, 0), name_expand_tilde_flags);
    c_struct_desc* d = predefined("FILE_INFO");
    c_data built;
    try {
        if (names_arg.is_array())
            built.set_struct_array_like(d, *names_arg.dims);
        else
            built.set_struct(d);
        auto* base = static_cast<uint8_t*>(built.address());
        for (size_t i = 0; i < names.size(); ++i) fill_file_info(base + int64_t(i) * d->length(), *d, names[i]);
    } catch (...) {
        built.release();
        throw;
    }
    arg.result->move(built);
}

void sf_fstat(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FSTAT");
    const int32_t lun = to_i4_strict(*arg.args[0], 1);
    file_unit& u = naming_argument(1, [&]() -> file_unit& { return unit_by_lun(lun); });
    if (!u.open) {
        c_data built;
        built.set_struct(predefined("FSTAT"));
        arg.result->move(built);
        return;
    }
    const int64_t size = unit_size(u);
    c_struct_desc* d = predefined(size > 2147483647 ? "FSTAT64" : "FSTAT");
    c_data built;
    try {
        built.set_struct(d);
        auto* s = static_cast<uint8_t*>(built.address());
        const int32_t k = u.kind;
        put_int(s, *d, FS_UNIT, lun);
        put_text(s, *d, FS_NAME, std::string(u.name.text(), u.name.length()));
        put_int(s, *d, FS_OPEN, 1);
        put_int(s, *d, FS_COMPRESS, k == UK_GZIP_READ || k == UK_GZIP_WRITE);
        put_int(s, *d, FS_READ, fstat_reads(k));
        put_int(s, *d, FS_WRITE, fstat_writes(k));
        if (lun > 0) {
            if (k != UK_SOCKET && k != UK_PIPE) {
                const s_file_info info = u.path.empty() ? s_file_info{} : file_info(u.path.text());
                put_int(s, *d, FS_ATIME, info.atime);
                put_int(s, *d, FS_CTIME, info.ctime);
                put_int(s, *d, FS_MTIME, info.mtime);
                put_int(s, *d, FS_CUR_PTR, unit_tell(u));
            }
            put_int(s, *d, FS_TRANSFER_COUNT, int64_t(u.transfer_count));
            put_int(s, *d, FS_SIZE, size);
        }
    } catch (...) {
        built.release();
        throw;
    }
    arg.result->move(built);
}

void sf_file_which(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_WHICH");
    std::string list, file;
    if (arg.n_args > 1) {
        list = single_string(*arg.args[0], 1);
        file = single_string(*arg.args[1], 2);
    } else {
        file = single_string(*arg.args[0], 1);
        if (arg.session)
            if (c_data* p = system_variables(*arg.session).find("!PATH"); p && p->is_defined() && p->type() == STRING)
                list = single_string(*p, 0);
    }
    std::string found;
    auto try_dir = [&](std::string dir) {
        while (dir.size() > 1 && dir.back() == path_separator) dir.pop_back();
        const std::string candidate = dir + path_separator + file;
        const s_file_info info = file_info(first_match(candidate, name_expand_tilde_flags).c_str());
        if (info.exists && !info.directory) found = candidate;
        return !found.empty();
    };
    if (!file.empty()) {
        bool done = flag(arg, 0) && try_dir(std::string(current_dir().view()));
        for (size_t i = 0; !done && i < list.size();) {
            const size_t n = list.find_first_of(":;", i);
            const size_t end = n == std::string::npos ? list.size() : n;
            if (end > i) done = try_dir(list.substr(i, end - i));
            i = end + 1;
        }
    }
    arg.result->set_string(found.data(), uint32_t(found.size()));
}

void sf_file_lines(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_LINES");
    c_data& names_arg = *arg.args[0];
    const bool compressed = flag(arg, 0), noexpand = flag(arg, 2);
    std::vector<std::string> names = expanded_names(string_elements(names_arg, 1), noexpand, name_expand_flags);
    std::vector<int64_t> counts;
    counts.reserve(names.size());
    for (const std::string& n : names) counts.push_back(compressed ? count_unit_lines(n.c_str(), true)
                                                                   : count_file_lines(n.c_str()));
    const bool scalar = !names_arg.is_array();
    c_data* files = keyword(arg, 1);
    if (arg_is_variable(files)) {
        if (noexpand || scalar)
            set_strings_like(*files, names_arg, names);
        else
            set_string_vector(*files, names);
    }
    c_data built;
    if (scalar) {
        built.set_long64(counts[0]);
    } else {
        if (noexpand)
            built.make_array(LONG64, *names_arg.dims, false);
        else
            built.make_vector(LONG64, int64_t(counts.size()), false);
        std::memcpy(built.value.block.data, counts.data(), counts.size() * sizeof(int64_t));
    }
    arg.result->move(built);
}

void sf_file_readlink(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_READLINK");
    std::vector<std::string> paths = string_elements(*arg.args[0], 1);
    for (std::string& p : paths) p = std::string(read_link(p.c_str()).view());
    set_strings_like(*arg.result, *arg.args[0], paths);
}

}  // namespace tl
