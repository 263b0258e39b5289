/*
 * Loads the shared colour table, either from the caller's arrays or from a built-in or file table.
 * Both routines gather three byte channels and pass them to color_table_set for the current
 * device. sp_loadct also keeps the six variables of the colours common block in line with what it
 * loads. Calls that ask for data back (GET, GET_NAMES, RGB_TABLE) return before color_table_set is
 * reached.
 */
#include "graphics/color_routines.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/color_table.h"
#include "graphics/device_selection.h"
#include "graphics/graphics_frame.h"
#include "graphics/predefined_tables.h"
#include "image/color_models.h"
#include "io/file_unit.h"
#include "io/input_transfer.h"
#include "io/unit_stream.h"
#include "io/unit_text_out.h"
#include "session/session.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tl {

using routine_args::follow;

const char* const kw_tvlct[] = {"get", "hls", "hsv", nullptr};
const char* const kw_loadct[] = {"bottom", "file", "get_names", "ncolors", "rgb_table", "silent", nullptr};

namespace {

// A colour component: defined, numeric (E_UNDEF also for references and file variables).
void check_component(c_data& v, int32_t position) {
    if (!v.is_defined() || v.is_ref() || v.is_assoc()) raise_error_arg(E_UNDEF, position);
    if (!(type_table[v.type()].flags & TYPE_NUMERIC)) raise_error_arg(E_NUM, position);
}

// An n x 3 BYTE array of the three channels.
void store_triplets(c_data& out, int64_t n, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    // The result is built in a cell of its own and moved into out as the last step. The channels
    // lie one after another: red in bytes 0 .. n - 1, green from n, blue from 2n.
    c_data cell;
    cell.make_matrix(BYTE, n, 3, false);
    auto* b = static_cast<uint8_t*>(cell.address());
    std::copy(red, red + n, b);
    std::copy(green, green + n, b + n);
    std::copy(blue, blue + n, b + 2 * n);
    out.move(cell);
}

void store_bytes(c_data& out, int64_t n, const uint8_t* bytes) {
    c_data cell;
    cell.make_vector(BYTE, n, false);
    std::copy(bytes, bytes + n, static_cast<uint8_t*>(cell.address()));
    out.move(cell);
}

}  // namespace

// One or two arguments mean a single n x 3 array, three or four mean three separate vectors; with
// an even count the last argument is the first table entry to use. Keyword slots follow kw_tvlct:
// 0 is GET, 1 HLS, 2 HSV.
void sp_tvlct(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TVLCT");
    c_session& s = session_of(arg);
    const bool triple = arg.n_args >= 3;
    int32_t start = 0;
    if (arg.n_args == 2 || arg.n_args == 4) {
        start = to_i4_strict(follow(arg.args[arg.n_args - 1]), arg.n_args);
        if (start < 0 || start > 255) raise_error_arg(E_RANGE, arg.n_args);
    }
    // At least 1, as start is at most 255; with start 250 there are 6 entries left.
    const int32_t available = 256 - start;
    c_device& device = current_device(s);
    if (keyword_is_set(keyword_value(arg, 0))) {
        uint8_t rgb[3][256];
        color_table_get(&device, start, available, rgb[0], rgb[1], rgb[2]);
        if (triple)
            for (int32_t i = 0; i < 3; ++i) store_bytes(*arg.args[i], available, rgb[i]);
        else
            store_triplets(*arg.args[0], available, rgb[0], rgb[1], rgb[2]);
        return;
    }
    int64_t count = 0;
    std::vector<double> components[3];
    // The colour models need fractions, so their components are read as DOUBLE; plain RGB is
    // converted straight to BYTE.
    const int32_t model_type = keyword_is_set(keyword_value(arg, 1)) || keyword_is_set(keyword_value(arg, 2)) ? DOUBLE : BYTE;
    std::vector<uint8_t> bytes[3];
    // Reads count elements, so count must be final before the first call. The offset is in
    // elements and is scaled by the source type's size to reach the byte address.
    auto read_component = [&](int32_t i, const void* data, int32_t type, int64_t offset) {
        if (model_type == DOUBLE) {
            components[i].resize(size_t(count));
            convert_elements(count, type, static_cast<const uint8_t*>(data) + offset * type_size(type), DOUBLE,
                             components[i].data());
        } else {
            bytes[i].resize(size_t(count));
            convert_elements(count, type, static_cast<const uint8_t*>(data) + offset * type_size(type), BYTE,
                             bytes[i].data());
        }
    };
    if (!triple) {
        c_data& v = follow(arg.args[0]);
        check_component(v, 1);
        const uint32_t dims = v.is_array() ? v.dims->n_dims : 0;
        if (dims < 2) raise_error_arg(E_DIMFEW, 1);
        if (dims > 2) raise_error_arg(E_DIMMANY, 1);
        if (v.dims->extent(1) != 3) raise_error_arg(E_INVDIM, 1);
        count = v.dims->extent(0);
        // The array form refuses an overrun instead of cutting it: start 200 with 57 rows gives
        // 257 and raises.
        if (start + count > 256) raise_error_arg(E_RANGE, 1);
        for (int32_t i = 0; i < 3; ++i) read_component(i, v.address(), v.type(), i * count);
    } else {
        // The vector form cuts to fit: the count is the shortest of the three vectors and the room
        // left from start.
        count = available;
        for (int32_t i = 0; i < 3; ++i) {
            c_data& v = follow(arg.args[i]);
            check_component(v, i + 1);
            count = std::min(count, v.n_elements());
        }
        // A second pass, because the common count is known only after all three vectors have been
        // looked at.
        for (int32_t i = 0; i < 3; ++i) {
            c_data& v = follow(arg.args[i]);
            read_component(i, v.address(), v.type(), 0);
        }
    }
    if (model_type == DOUBLE) {
        // HLS wins when both model keywords are set.
        const bool hls = keyword_is_set(keyword_value(arg, 1));
        for (int32_t i = 0; i < 3; ++i) bytes[i].resize(size_t(count));
        for (int64_t k = 0; k < count; ++k) {
            const size_t j = size_t(k);
            if (hls)
                hls_to_rgb(components[0][j], components[1][j], components[2][j], bytes[0][j], bytes[1][j], bytes[2][j]);
            else
                hsv_to_rgb(components[0][j], components[1][j], components[2][j], bytes[0][j], bytes[1][j], bytes[2][j]);
        }
    }
    color_table_set(&device, start, int32_t(count), bytes[0].data(), bytes[1].data(), bytes[2].data());
}

namespace {

// In the order of kw_loadct, since these values index the keyword slots. Errors about a keyword
// carry the position -(slot + 1), so BOTTOM is -1 and FILE is -2.
enum { LCT_BOTTOM, LCT_FILE, LCT_GET_NAMES, LCT_NCOLORS, LCT_RGB_TABLE, LCT_SILENT };

// The unit of a colour-table file, closed on every way out.
struct s_table_file {
    file_unit unit{};
    bool open = false;
    s_table_file() { unit_init(unit); }
    ~s_table_file() {
        if (open) {
            // An exception leaving a destructor would end the program, above all while another
            // error is already unwinding, so a failing close is swallowed and the unit is still
            // destroyed.
            try {
                unit_close(unit);
            } catch (...) {
            }
        }
        unit_destroy(unit);
    }
    // A copy would close and destroy the same unit a second time.
    s_table_file(const s_table_file&) = delete;
    s_table_file& operator=(const s_table_file&) = delete;
};

// n bytes or the end-of-file error of the unit.
void read_exact(file_unit& unit, void* buffer, uint64_t n) {
    uint64_t got = 0;
    unit_read_bytes(unit, buffer, n, &got);
    if (got < n) raise_unit_error(IO_EOF, unit);
}

// A name field: the 32nd byte dropped, trailing blanks removed, ended at the first zero byte.
std::string table_name(const char* field) {
    // The blanks are trimmed before the zero byte is looked for, so blanks that stand just before
    // a zero byte stay in the name.
    std::string text(field, 31);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

// Without a unit -1 the line is silently dropped.
void write_line(c_session& s, const std::string& text) {
    if (file_unit* out = s.unit_by_lun(-1)) unit_write_line(*out, text.data(), text.size());
}

// The table number typed at the prompt.
int32_t prompt_table_number(c_session& s) {
    file_unit* in = s.unit_by_lun(0);
    c_data answer;
    answer.set_long(0);
    c_data* cells[] = {&answer};
    in->prompt.assign_cstr("Enter table number: ");
    try {
        read_values(*in, 1, cells, nullptr, 0);
    } catch (...) {
        // The prompt text belongs to the unit and outlives this call, so it is cleared on the
        // failing way out as well as on the normal one.
        unit_drop_line(*in);
        in->prompt.assign_cstr("");
        throw;
    }
    // The rest of the typed line is not read by anything later.
    unit_drop_line(*in);
    in->prompt.assign_cstr("");
    return to_i4_strict(answer, 1);
}

// c becomes a 256-element BYTE array unless it is one already.
uint8_t* byte_table(c_data& c) {
    if (!(c.is_array() && c.type() == BYTE && c.n_elements() == 256)) {
        c_data ramp;
        ramp.make_vector(BYTE, 256, false);
        c.move(ramp);
    }
    return static_cast<uint8_t*>(c.address());
}

}  // namespace

// A table file holds a count byte m, then m tables of 768 bytes, then m names of 32 bytes. The
// steps are: settle the entry range, open the source, collect names, pick a number, read its 768
// bytes, then deliver them to RGB_TABLE or to the shared table and the common block.
void sp_loadct(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_LOADCT");
    c_session& s = session_of(arg);
    int32_t bottom = 0;
    if (keyword_given(arg, LCT_BOTTOM))
        bottom = std::clamp(to_i4_strict(*keyword_value(arg, LCT_BOTTOM), -(LCT_BOTTOM + 1)), 0, 255);
    int32_t n = 256 - bottom;
    if (keyword_given(arg, LCT_NCOLORS)) {
        const int32_t wanted = to_i4_strict(*keyword_value(arg, LCT_NCOLORS), -(LCT_NCOLORS + 1));
        // NCOLORS counts only when it is positive and smaller than the room above BOTTOM: with
        // BOTTOM 200, a value of 100 or 0 leaves n at 56.
        if (wanted > 0 && wanted < 256 - bottom) n = wanted;
    }
    const bool silent = keyword_is_set(keyword_value(arg, LCT_SILENT));
    c_data* get_names = keyword_present(arg, LCT_GET_NAMES);
    c_data* rgb_table = keyword_present(arg, LCT_RGB_TABLE);
    // Lives to the end of the routine, so the returns and errors below all close the file.
    s_table_file file;
    int32_t highest = predefined_table_count - 1;
    int32_t file_tables = 0;
    if (keyword_given(arg, LCT_FILE)) {
        c_string<32>* path = string_arg(*keyword_value(arg, LCT_FILE), -(LCT_FILE + 1));
        const std::string text(path->text(), path->length());
        unit_open(file.unit, text.c_str(), UK_FILE_READ, 0);
        file.open = true;
        uint8_t m = 0;
        read_exact(file.unit, &m, 1);
        // With no tables, highest would be -1 and no number could be valid.
        if (m == 0) raise_error_text(E_INTERN, "empty file");
        file_tables = m;
        highest = m - 1;
    }
    std::vector<std::string> names;
    // The names serve the listing, GET_NAMES and the loading message; they are skipped when none
    // of these is wanted, which saves reading the file's name block.
    if (!(silent && arg.n_args > 0 && !get_names)) {
        if (file.open) {
            // The names follow the last table: with 2 tables they start at byte 1537.
            unit_seek(file.unit, 1 + 768 * int64_t(file_tables));
            char field[32];
            for (int32_t k = 0; k < file_tables; ++k) {
                read_exact(file.unit, field, 32);
                names.push_back(table_name(field));
            }
        } else {
            for (int32_t k = 0; k < predefined_table_count; ++k) names.emplace_back(predefined_table_name(k));
        }
    }
    if (get_names) {
        c_data list;
        list.make_vector(STRING, int64_t(names.size()), false);
        auto* texts = static_cast<c_string<32>*>(list.address());
        for (size_t k = 0; k < names.size(); ++k) texts[k].assign(names[k].data(), uint32_t(names[k].size()));
        get_names->move(list);
        // Asking for names loads nothing, even when a table number was passed too.
        return;
    }
    int32_t number;
    if (arg.n_args > 0) {
        number = to_i4_strict(follow(arg.args[0]), 1);
    } else {
        char line[64];
        for (size_t k = 0; k < names.size(); ++k) {
            std::snprintf(line, sizeof line, " %3d  ", int(k));
            write_line(s, line + names[k]);
        }
        number = prompt_table_number(s);
    }
    // Checked before the number is used as an offset into the file or handed to the built-in
    // tables.
    if (number < 0 || number > highest) raise_error_arg(E_RANGE, 1);
    if (!silent) {
        const std::string line =
            "% LOADCT: Loading table " + (size_t(number) < names.size() ? names[size_t(number)] : std::string());
        if (file_unit* out = s.unit_by_lun(-1)) unit_write_message_line(*out, line.data(), line.size());
    }
    c_common& colors = s.colors_common->store;
    if (!rgb_table) {
        // Only the first variable is tested; if it is not a 256-element BYTE array, all three
        // originals become grey ramps. Entries outside the range loaded below then hold defined
        // values.
        c_data& r_orig = colors.variables[0];
        if (!(r_orig.is_array() && r_orig.type() == BYTE && r_orig.n_elements() == 256))
            for (int32_t i = 0; i < 3; ++i) {
                uint8_t* t = byte_table(colors.variables[uint64_t(i)]);
                for (int32_t k = 0; k < 256; ++k) t[k] = uint8_t(k);
            }
    }
    uint8_t bytes[768];
    if (file.open) {
        // Table 3 starts at byte 1 + 3 * 768 = 2305, with 256 bytes each of red, green and blue.
        unit_seek(file.unit, 1 + 768 * int64_t(number));
        read_exact(file.unit, bytes, 768);
    } else {
        predefined_table_bytes(number, bytes);
    }
    if (rgb_table) {
        // The caller gets entries 0 .. n - 1 of the chosen table; BOTTOM matters here only through
        // n. Neither the device nor the common block changes.
        store_triplets(*rgb_table, n, bytes, bytes + 256, bytes + 512);
        return;
    }
    // The source is read from its entry 0 whatever BOTTOM is: with BOTTOM 100 and NCOLORS 50,
    // table entries 0 .. 49 land on 100 .. 149.
    color_table_set(&current_device(s), bottom, n, bytes, bytes + 256, bytes + 512);
    for (int32_t i = 0; i < 3; ++i) {
        uint8_t* orig = byte_table(colors.variables[uint64_t(i)]);
        std::copy(bytes + 256 * i, bytes + 256 * i + n, orig + bottom);
        // Variables 3 to 5 receive the whole of variables 0 to 2 after the update. A copy is moved
        // there so that the originals keep their own data.
        c_data copy;
        copy.assign(colors.variables[uint64_t(i)]);
        colors.variables[uint64_t(3 + i)].move(copy);
    }
}

}  // namespace tl
