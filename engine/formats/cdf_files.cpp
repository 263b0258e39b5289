/*
 * Opens, creates, closes, deletes and describes whole CDF files for the engine, and sets the
 * switches that hold for the whole process. Opening and creating build a c_cdf_file, enter its
 * address with cdf_track_id and return that address as the identifier; the routines that take an
 * identifier turn it back into the file through cdf_id_arg. Closing and deleting first take the
 * entry out of the table and then own the object themselves. Library statuses end in
 * cdf_check_status, which raises errors but lets warnings continue, so the order of tracking,
 * setting the result and checking matters.
 */
#include "formats/cdf_files.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "formats/cdf/cdf_file.h"
#include "formats/cdf_frame.h"
#include "formats/dim_order.h"
#include "formats/format_args.h"
#include "io/anonymous_struct.h"

#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

// CDF_CREATE's keywords with their codes: an encoding or decoding code, or 0.
struct s_create_keyword {
    // Compared without regard to case by create_slot.
    const char* name;
    int32_t code;
};
// Built from the same list as kw_cdf_create, so an index into this table is also the keyword slot
// that flag() and keyword() take.
constexpr s_create_keyword create_keywords[] = {
#define TL_CDF_CREATE_KEYWORD(name, code) {#name, code},
#include "formats/cdf_create_keywords.def"
#undef TL_CDF_CREATE_KEYWORD
};
constexpr int32_t n_create_keywords = int32_t(std::size(create_keywords));

// Finds a keyword's slot by name, so the code does not depend on the order of the list; -1 when
// the list has no such name.
int32_t create_slot(const char* name) {
    for (int32_t i = 0; i < n_create_keywords; ++i)
        if (strcasecmp(create_keywords[i].name, name) == 0) return i;
    return -1;
}

// Joins a stem and a suffix: code 6 gives IBMPC_DECODING when decoding is true and IBMPC_ENCODING
// otherwise. A code without a row, such as 10, gives UNKNOWN.
const char* encoding_name(int32_t code, bool decoding) {
    struct s_name {
        int32_t code;
        const char* stem;
    };
    static constexpr s_name names[] = {{1, "NETWORK"},    {2, "SUN"},       {3, "VAX"},       {4, "DECSTATION"},
                                       {5, "SGi"},        {6, "IBMPC"},     {7, "IBMRS"},     {8, "HOST"},
                                       {9, "MAC"},        {11, "HP"},       {12, "NeXT"},     {13, "ALPHAOSF1"},
                                       {14, "ALPHAVMSd"}, {15, "ALPHAVMSg"}, {16, "ALPHAVMSi"}};
    // One buffer serves all calls, and the next match overwrites it. sf_cdf_inquire therefore
    // hands each name to its cell before it asks for another.
    static std::string text;
    for (const s_name& n : names)
        if (n.code == code) {
            text = std::string(n.stem) + (decoding ? "_DECODING" : "_ENCODING");
            return text.c_str();
        }
    return "UNKNOWN";
}

// Case is ignored, so both a.cdf and a.CDF pass; the bare name .cdf passes too.
bool ends_in_cdf(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".cdf") == 0;
}

// Whatever stat can reach counts as existing, a directory included, and every stat failure reads
// as absent.
bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string name_arg(c_data& value) {
    const c_string<32>* name = require_name(value, 1);
    return std::string(name->text(), name->length());
}

// The identifier is the object's own address, so it is unique while the file is open. It is not
// turned back into a pointer: cdf_id_arg looks the number up in the table, and an unknown number
// is refused there.
uint64_t id_of(const cdf::c_cdf_file* file) { return uint64_t(reinterpret_cast<uintptr_t>(file)); }

// Makes the cell a LONG vector with one element per value. sf_cdf_inquire handles the empty list
// itself and does not call this for it.
void set_long_vector(c_data& cell, const std::vector<int32_t>& values) {
    cell.make_vector(LONG, int64_t(values.size()), true);
    int32_t* out = static_cast<int32_t*>(cell.address());
    for (size_t i = 0; i < values.size(); ++i) out[i] = values[i];
}

// The status of opening or making a file: the library's text names no file, so a failure's
// message names the one that would not open or could not be made.
void check_file_status(c_arg& arg, int32_t status, const std::string& file) {
    // cdf_error does not return, so the call below sees only statuses from CDF_WARN upward.
    if (status < cdf::CDF_WARN) cdf_error((std::string(cdf::status_text(status)) + " (" + file + ")").c_str());
    cdf_check_status(arg, status);
}

}  // namespace

void sf_cdf_open(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_OPEN");
    const std::string name = name_arg(follow(arg.args[0]));
    // The name as given when it ends in .cdf, then stripped with .cdf and .CDF, then as given.
    const std::string stem = ends_in_cdf(name) && name.size() > 4 ? name.substr(0, name.size() - 4) : name;
    // The name data gives data.cdf, data.CDF, data. The name a.cdf gives a.cdf, a.cdf, a.CDF,
    // a.cdf; the repeats do no harm because the first existing path ends the search.
    std::vector<std::string> tries;
    if (ends_in_cdf(name)) tries.push_back(name);
    tries.push_back(stem + ".cdf");
    tries.push_back(stem + ".CDF");
    tries.push_back(name);
    std::unique_ptr<cdf::c_cdf_file> file;
    // If none of the paths exists, this status stays and the message carries the name as it was
    // given.
    int32_t s = cdf::NO_SUCH_CDF;
    std::string fault;
    std::string tried = name;
    for (const std::string& path : tries) {
        // Only a missing path moves the search on. The first one that exists is opened, and its
        // status stands even when the open fails.
        if (!file_exists(path)) continue;
        tried = path;
        s = cdf::c_cdf_file::open(path, file, &fault);
        break;
    }
    // A fault found in one of the file's parts names that part.
    if (s < cdf::CDF_WARN && !fault.empty()) cdf_error((std::string(cdf::status_text(s)) + " (" + fault + ")").c_str());
    // Warnings pass this point; they are reported at the end, once the file has its identifier.
    if (s < cdf::CDF_WARN) check_file_status(arg, s, tried);
    if (flag(arg, 0)) file->set_readonly(true);
    // Ownership moves from the unique_ptr to the table of open files, which keeps a plain pointer
    // until the file is closed, deleted or swept up by cdf_close_all.
    cdf::c_cdf_file* open = file.release();
    cdf_track_id(id_of(open), open);
    arg.result->set_ulong64(id_of(open));
    // Errors were raised above, so what is left is a warning. The result is already set, and the
    // caller gets a usable identifier along with the message.
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sf_cdf_create(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_CREATE");
    std::string name = name_arg(follow(arg.args[0]));
    if (!ends_in_cdf(name)) name += ".cdf";
    // Stays empty without a second argument, which creates a CDF with no rVariable dimensions.
    std::vector<int32_t> dims;
    if (arg.n_args > 1) {
        c_data& d = follow(arg.args[1]);
        require_defined(d, 2);
        const int64_t n = d.n_elements();
        // Checked before the resize and the conversion, so dims never holds more than CDF_MAX_DIMS
        // extents.
        if (n > cdf::CDF_MAX_DIMS) raise_error_arg(E_DIMMANY, 2);
        dims.resize(size_t(n));
        convert_elements(n, d.type(), d.address(), LONG, dims.data());
    }
    int clobber = 0;
    // These defaults hold when no keyword is given. The -1 marks a decoding that nobody chose.
    int32_t majority = cdf::ROW_MAJOR, encoding = cdf::HOST_ENCODING, decoding = -1, format = cdf::SINGLE_FILE;
    bool any = false;
    for (int32_t k = 0; k < arg.n_keywords; ++k) any = any || keyword(arg, k);
    if (any) {
        keyword_flag(keyword(arg, create_slot("clobber")), clobber);
        // A result of 2 means that the second keyword of the pair was set; anything else keeps the
        // default, here and for the majority below.
        if (routine_args::exclusive_keyword_pair(arg, create_slot("single_file"), create_slot("multi_file")) ==
            2)
            format = cdf::MULTI_FILE;
        if (routine_args::exclusive_keyword_pair(arg, create_slot("row_major"), create_slot("col_major")) == 2)
            majority = cdf::COLUMN_MAJOR;
        // The first pass looks for an encoding and the second for a decoding, by the last nine
        // characters of each keyword name. Both suffixes are nine characters long, so one length
        // test serves both.
        for (int32_t pass = 0; pass < 2; ++pass) {
            const char* suffix = pass ? "_DECODING" : "_ENCODING";
            int32_t found = -1, found_at = -1;
            for (int32_t k = 0; k < n_create_keywords; ++k) {
                const std::string kw = create_keywords[k].name;
                if (kw.size() < 9 || strcasecmp(kw.c_str() + kw.size() - 9, suffix) != 0) continue;
                if (!flag(arg, k)) continue;
                // Two encodings, or two decodings, in one call are a clash; found_at remembers the
                // earlier keyword for the message.
                if (found >= 0) raise_keyword_clash(create_keywords[found_at].name, kw.c_str());
                found = create_keywords[k].code;
                found_at = k;
            }
            if (found >= 0) (pass ? decoding : encoding) = found;
        }
    }
    // A file created with encoding 6 and no decoding keyword also decodes as 6.
    if (decoding < 0) decoding = encoding;
    // For row majority the extents go to the library in reverse order, so 10, 20 is stored as 20,
    // 10. Column majority passes them as given.
    if (dims.size() > 1 && majority == cdf::ROW_MAJOR) reverse_dims32(int64_t(dims.size()), dims.data());
    std::unique_ptr<cdf::c_cdf_file> file;
    int32_t s = cdf::c_cdf_file::create(name, int32_t(dims.size()), dims.data(), file);
    if (s == cdf::CDF_EXISTS && clobber) {
        // The old CDF goes with every file it has (a multi-file one's variable files too).
        std::unique_ptr<cdf::c_cdf_file> old;
        // Variable file number 0, of either kind, is the sign of a multi-file CDF. Only then is
        // the old CDF opened, so that remove() can find its other files.
        if ((file_exists(cdf::c_cdf_file::variable_file_name(name, false, 0)) ||
             file_exists(cdf::c_cdf_file::variable_file_name(name, true, 0))) &&
            cdf::c_cdf_file::open(name, old) >= cdf::CDF_WARN)
            old->remove();
        // This takes away a single-file CDF, and also one that could not be opened above. The
        // second create then decides the status.
        unlink(name.c_str());
        s = cdf::c_cdf_file::create(name, int32_t(dims.size()), dims.data(), file);
    }
    if (s != cdf::CDF_OK) check_file_status(arg, s, name);
    // Settings the new file refuses: it is removed again.
    int32_t setting = file->set_majority(majority);
    if (setting == cdf::CDF_OK) setting = file->set_format(format);
    if (setting == cdf::CDF_OK) setting = file->set_encoding(encoding);
    if (setting == cdf::CDF_OK) setting = file->set_decoding(decoding);
    if (setting != cdf::CDF_OK) {
        // Removal comes before the check because the check raises on an error and does not return.
        file->remove();
        cdf_check_status(arg, setting);
    }
    cdf::c_cdf_file* open = file.release();
    cdf_track_id(id_of(open), open);
    arg.result->set_ulong64(id_of(open));
}

void sp_cdf_close(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_CLOSE");
    uint64_t id;
    cdf_id_arg(follow(arg.args[0]), &id);
    // cdf_id_arg has already refused unknown identifiers, so an entry is there to take. It leaves
    // the table before the close, so a failed close leaves no identifier behind, and the
    // unique_ptr owns the object from here.
    std::unique_ptr<cdf::c_cdf_file> file(cdf_forget_id(id));
    const int32_t s = file->close();
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sp_cdf_delete(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_DELETE");
    uint64_t id;
    cdf_id_arg(follow(arg.args[0]), &id);
    // The same hand-over as in sp_cdf_close, but remove() deletes the files instead of keeping
    // them.
    std::unique_ptr<cdf::c_cdf_file> file(cdf_forget_id(id));
    const int32_t s = file->remove();
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sf_cdf_inquire(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_INQUIRE");
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    s_scoped_cell ndims, decoding, encoding, majority, maxrec, nvars, nzvars, natts, dim;
    std::vector<int32_t> dims = f.r_dims();
    ndims.cell.set_long(int32_t(dims.size()));
    decoding.cell.set_string_cstr(encoding_name(f.decoding(), true));
    encoding.cell.set_string_cstr(encoding_name(f.encoding(), false));
    majority.cell.set_string_cstr(f.majority() == cdf::ROW_MAJOR      ? "ROW_MAJOR"
                                  : f.majority() == cdf::COLUMN_MAJOR ? "COLUMN_MAJOR"
                                                                      : "UNKNOWN");
    maxrec.cell.set_long(f.r_max_rec());
    nvars.cell.set_long(f.num_vars(false));
    nzvars.cell.set_long(f.num_vars(true));
    natts.cell.set_long(f.num_attrs());
    // A CDF without rVariable dimensions reports the scalar 0, not an empty vector.
    if (dims.empty()) {
        dim.cell.set_long(0);
    } else {
        // Turns the stored order round: stored extents 20, 10 are reported as 10, 20.
        reverse_dims32(int64_t(dims.size()), dims.data());
        set_long_vector(dim.cell, dims);
    }
    // Tag indexes 0 to 8 are paired with the cells by hand and must stay in step with the rows of
    // cdf_tags.def.
    set_anonymous_struct(*arg.result, {{cdf_tag(0), &ndims.cell},
                                       {cdf_tag(1), &decoding.cell},
                                       {cdf_tag(2), &encoding.cell},
                                       {cdf_tag(3), &majority.cell},
                                       {cdf_tag(4), &maxrec.cell},
                                       {cdf_tag(5), &nvars.cell},
                                       {cdf_tag(6), &nzvars.cell},
                                       {cdf_tag(7), &natts.cell},
                                       {cdf_tag(8), &dim.cell}});
}

void sp_cdf_doc(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_DOC");
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    follow(arg.args[1]).set_long(f.version());
    follow(arg.args[2]).set_long(f.release());
    follow(arg.args[3]).set_string_cstr(f.copyright().c_str());
    if (c_data* inc = keyword(arg, 0)) {
        require_variable(*inc);
        inc->set_long(f.increment());
    }
}

void sp_cdf_lib_info(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_LIB_INFO");
    // The values are slots in kw_cdf_lib_info and must keep that list's order.
    enum { COPYRIGHT, INCREMENT, RELEASE, SUBINCREMENT, VERSION };
    // This order decides which keyword is reported first when several are not named variables.
    for (int32_t k : {RELEASE, VERSION, INCREMENT, SUBINCREMENT, COPYRIGHT}) {
        c_data* v = keyword(arg, k);
        if (!v) continue;
        // Keyword positions are negative and start at -1, so RELEASE, slot 2, is reported as -3.
        if (!storage_is_var(v->flags)) raise_error_arg(E_NAMED, -(k + 1));
        switch (k) {
            case RELEASE: v->set_long(cdf::LIB_RELEASE); break;
            case VERSION: v->set_long(cdf::LIB_VERSION); break;
            case INCREMENT: v->set_long(cdf::LIB_INCREMENT); break;
            // A single character, not a terminated string, hence the explicit length of 1.
            case SUBINCREMENT: v->set_string(&cdf::LIB_SUBINCREMENT, 1); break;
            default: v->set_string_cstr(cdf::lib_copyright()); break;
        }
    }
}

// Looks the status up as text only; an error code passed in does not raise that error.
void sf_cdf_error(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_ERROR");
    const int32_t s = to_i4_strict(follow(arg.args[0]), 1);
    arg.result->set_string_cstr(cdf::status_text(s));
}

void sf_cdf_exists(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_EXISTS");
    // A constant: being able to call the routine is the answer.
    arg.result->set_int(1);
}

void sp_cdf_set_cdf27_backward_compatible(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_SET_CDF27_BACKWARD_COMPATIBLE");
    // Slot 1 comes first in the pair and is yes in kw_cdf_yes_no, so the mode goes on only for
    // yes; no, or neither keyword, turns it off.
    cdf::set_file_backward(routine_args::exclusive_keyword_pair(arg, 1, 0) == 1);
}

void sp_cdf_set_md5checksum(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_SET_MD5CHECKSUM");
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    // Slot 0 is remove: it sets checksum mode 0, and a call without it sets mode 1.
    const int32_t s = f.set_checksum(flag(arg, 0) ? 0 : 1);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sp_cdf_set_validate(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_SET_VALIDATE");
    // Unlike the backward switch, this one defaults to on: only the second keyword of the pair,
    // slot 0, turns validation off.
    cdf::set_validate(routine_args::exclusive_keyword_pair(arg, 1, 0) != 2);
}

}  // namespace tl
