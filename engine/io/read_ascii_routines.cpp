/*
 * Reads a text table into a structure, and tells whether a file is text while counting its lines
 * and words. sf_read_ascii checks the file, loads an ascii_reader with the template and then the
 * single keywords, takes the field layout from the file if no template was given, and reads. Its
 * result is built in a scoped cell and handed over at the end. sf_query_ascii judges a sample from
 * the start of the file and goes through the whole file only when it is text and a variable is
 * there to receive the details.
 */
#include "io/read_ascii_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "host/host_env.h"
#include "host/host_files.h"
#include "io/anonymous_struct.h"
#include "io/ascii_reader.h"
#include "io/block_line_reader.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "toplevel/builtin_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

using routine_args::keyword;

const char* const kw_read_ascii[] = {"comment_symbol", "count",         "csv",         "data_start",
                                     "delimiter",      "header",        "missing_value", "num_records",
                                     "record_start",   "template",      "verbose",     nullptr};

namespace {

// The order must match kw_read_ascii. Errors name a keyword as -(slot + 1), so the delimiter in
// slot 4 is reported as -5.
enum e_read_ascii_slot : int32_t {
    R_COMMENT = 0, R_COUNT, R_CSV, R_DATA_START, R_DELIMITER, R_HEADER, R_MISSING, R_NUM_RECORDS,
    R_RECORD_START, R_TEMPLATE, R_VERBOSE,
};

constexpr int64_t text_sample_bytes = 32768;

// A keyword given as something other than a variable is treated as absent, since there is nowhere
// to store its value.
c_data* output_keyword(c_arg& arg, int32_t slot) {
    c_data* cell = keyword(arg, slot);
    return arg_is_variable(cell) ? cell : nullptr;
}

bool defined(const c_data* v) { return v && v->is_defined(); }

// The file a user picks in DIALOG_PICKFILE's dialog, asked only when that routine is built in
// and a display is there to show it; otherwise there is nobody to answer and READ_ASCII has too
// few arguments.
std::string picked_file(c_arg& arg) {
    const routine_record* picker = nullptr;
    // The table ends at a record with a null name, and the loop stops at the first match.
    for (const routine_record* r = builtin_routine_table(); r->name && !picker; ++r)
        if (r->kind == 2 && std::strcmp(r->name, "sf_dialog_pickfile") == 0) picker = r;
    const bool display = !get_env("DISPLAY").empty() || !get_env("WAYLAND_DISPLAY").empty();
    if (!picker || !picker->implementation || !display) raise_error(E_ARGFEW);
    // The dialog is called with a frame that carries the caller's session, machine and heap but
    // sets no arguments or keywords.
    c_arg frame;
    frame.init();
    frame.session = arg.session;
    frame.machine = arg.machine;
    frame.heap = arg.heap;
    s_scoped_cell answer;
    frame.result = &answer.cell;
    picker->implementation(frame);
    // An answer that is undefined or not a string becomes an empty file name, which the caller
    // handles like an empty argument.
    if (!answer.cell.is_defined() || answer.cell.type() != STRING) return {};
    return single_string(answer.cell, 0);
}

// The QUERY_ASCII result structure: NAME, TYPE, BYTES, LINES and WORDS.
void set_query_info(c_data& out, const std::string& path, int64_t bytes, int64_t lines, int64_t words) {
    // The structure is described by pointers to these cells, so they must live until
    // set_anonymous_struct returns.
    s_scoped_cell name, type, b, l, w;
    name.cell.set_string(path.data(), uint32_t(path.size()));
    type.cell.set_string_cstr("ASCII");
    b.cell.set_long64(bytes);
    l.cell.set_long64(lines);
    w.cell.set_long64(words);
    set_anonymous_struct(out, {{"NAME", &name.cell}, {"TYPE", &type.cell}, {"BYTES", &b.cell},
                               {"LINES", &l.cell}, {"WORDS", &w.cell}});
}

}  // namespace

bool looks_like_text(const uint8_t* bytes, int64_t n) {
    int64_t text = 0;
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if ((c >= 7 && c <= 13) || (c >= 32 && c <= 127)) ++text;
    }
    // The 80 percent test is done in integers: 8 text bytes of 10 give 40 >= 40 and pass, 7 give
    // 35 and fail. An empty sample is not text. Bytes from 128 up count against, so text with many
    // non-ASCII characters can fail.
    return n > 0 && text * 5 >= n * 4;
}

void sf_read_ascii(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_READ_ASCII");
    ascii_reader r;
    r.file = arg.n_args > 0 ? single_string(*arg.args[0], 1) : picked_file(arg);
    const s_file_info info = r.file.empty() ? s_file_info{} : file_info(r.file.c_str());
    // The file is checked before any keyword, so a missing file is reported ahead of a bad keyword
    // value.
    if (!info.exists || !info.regular) raise_error_text(E_NOFILE, r.file.c_str());
    if (!info.read) raise_error_text(E_NOREAD, r.file.c_str());
    c_data* templ = keyword(arg, R_TEMPLATE);
    const bool have_template = defined(templ);
    // The template goes in first, so the single keywords below are applied after it.
    if (have_template) r.apply_template(*templ, -(R_TEMPLATE + 1));
    int32_t record_start = 0, num_records = 0;
    if (c_data* v = keyword(arg, R_RECORD_START); defined(v)) {
        record_start = to_i4_strict(*v, -(R_RECORD_START + 1));
        if (record_start < 0) raise_error_arg(E_RANGE, -(R_RECORD_START + 1));
    }
    if (c_data* v = keyword(arg, R_NUM_RECORDS); defined(v)) {
        num_records = to_i4_strict(*v, -(R_NUM_RECORDS + 1));
        // Zero is refused here but is also the default, so read receives 0 only when NUM_RECORDS
        // was not given.
        if (num_records <= 0) raise_error_arg(E_RANGE, -(R_NUM_RECORDS + 1));
    }
    if (c_data* v = keyword(arg, R_COMMENT); defined(v))
        naming_argument(-(R_COMMENT + 1), [&] { r.set_comment(*v); });
    if (c_data* v = keyword(arg, R_DATA_START); defined(v))
        naming_argument(-(R_DATA_START + 1), [&] { r.set_data_start(*v); });
    if (c_data* v = keyword(arg, R_DELIMITER); defined(v))
        naming_argument(-(R_DELIMITER + 1), [&] { r.set_delimiter(*v); });
    if (c_data* v = keyword(arg, R_MISSING); defined(v))
        naming_argument(-(R_MISSING + 1), [&] { r.set_missing(*v); });
    // This follows the setters so that the comment, delimiter and other settings are in place when
    // the layout is taken from the file.
    if (!have_template) r.fields_from_file();
    c_data* header = output_keyword(arg, R_HEADER);
    std::vector<std::string> header_lines;
    const int64_t records =
        r.read(header ? &header_lines : nullptr, record_start, num_records, arg.machine ? arg.machine->pool : nullptr);
    s_scoped_cell value;
    r.make_result(value.cell, records);
    // The outputs change only once the whole read has succeeded.
    if (header) set_string_vector(*header, header_lines);
    if (c_data* count = output_keyword(arg, R_COUNT)) count->set_long(int32_t(records));
    arg.result->move(value.cell);
}

void sf_query_ascii(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_QUERY_ASCII");
    const std::string given = single_string(*arg.args[0], 1);
    // The path is made full first, so the NAME field reports the full path rather than the text
    // given.
    const std::string path = given.empty() ? given : std::string(full_path(given.c_str()).view());
    const s_file_info info = path.empty() ? s_file_info{} : file_info(path.c_str());
    bool text = false;
    // An empty file answers 0 without being opened.
    if (info.exists && info.regular && info.read && info.size > 0) {
        std::vector<uint8_t> sample(size_t(std::min<int64_t>(info.size, text_sample_bytes)));
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            const size_t n = std::fread(sample.data(), 1, sample.size(), f);
            std::fclose(f);
            // Only the n bytes actually read are judged; after a short read, the zero bytes left
            // in the buffer would count as non-text. If the file cannot be opened, the answer
            // stays 0.
            text = looks_like_text(sample.data(), int64_t(n));
        }
    }
    c_data* info_out = arg.n_args > 1 ? &routine_args::follow(arg.args[1]) : nullptr;
    // For a file that is not text, the info variable keeps its old value.
    if (text && arg_is_variable(info_out)) {
        c_block_line_reader in(path.c_str());
        int64_t lines = 0, words = 0;
        char* line = nullptr;
        size_t length = 0;
        while (in.next(line, length)) {
            ++lines;
            bool in_word = false;
            for (size_t i = 0; i < length; ++i) {
                const bool separator = line[i] == ' ' || line[i] == '\t' || line[i] == '\f';
                // A word starts at a character that follows a separator or begins the line, so "a
                // b", a tab and "c" count as 3 words. The flag is reset for each line, so a word
                // never runs across a line end.
                if (!separator && !in_word) ++words;
                in_word = !separator;
            }
        }
        // BYTES is the size of the whole file, not of the sample.
        set_query_info(*info_out, path, info.size, lines, words);
    }
    arg.result->set_long(text ? 1 : 0);
}

}  // namespace tl
