/*
 * Creates, inspects, renames, deletes, writes and reads the variables of an open CDF. Most
 * routines resolve arguments 1 and 2 through target_of, pass a request to c_cdf_file and hand a
 * status other than CDF_OK to cdf_check_status. Reads and writes describe their selection in an
 * s_hyper, which starts from default_hyper and is then adjusted by the keywords. Dimension lists
 * from the caller are in the engine's order and are reversed where the library's order differs, so
 * s_target and s_hyper hold library order.
 */
#include "formats/cdf_variables.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/dims.h"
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

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

// The CDF type of each data-type keyword of CDF_VARCREATE (slots 1 to 17).
constexpr int32_t varcreate_types[] = {cdf::CDF_BYTE,  cdf::CDF_CHAR,    cdf::CDF_DOUBLE,      cdf::CDF_EPOCH,
                                       cdf::CDF_FLOAT, cdf::CDF_INT1,    cdf::CDF_INT2,        cdf::CDF_INT4,
                                       cdf::CDF_INT8,  cdf::CDF_EPOCH16, cdf::CDF_REAL4,       cdf::CDF_REAL8,
                                       cdf::CDF_TIME_TT2000, cdf::CDF_UCHAR, cdf::CDF_UINT1,   cdf::CDF_UINT2,
                                       cdf::CDF_UINT4};

// Keywords are reported as negative positions and arguments as positive ones. The added 1 keeps
// slot 0 apart from zero: slot 0 gives -1 and slot 18 gives -19.
int32_t keyword_position(int32_t k) { return -(k + 1); }

// Copies the whole value, whatever its numeric type, so callers can reverse the list without
// changing the user's variable. Callers check the element count themselves.
std::vector<int32_t> long_list(c_data& value) {
    std::vector<int32_t> out(size_t(value.n_elements()));
    convert_elements(int64_t(out.size()), value.type(), value.address(), LONG, out.data());
    return out;
}

bool is_text_type(int32_t t) { return t == cdf::CDF_CHAR || t == cdf::CDF_UCHAR; }

// The variable of argument 2, with the file's description of it.
struct s_target {
    cdf::c_cdf_file* file;
    s_cdf_var var;
    const cdf::s_variable* v;
    std::vector<int32_t> dims, varys;  // as the library shows them (zMode), library order
};

// A negative slot means the routine has no ZVARIABLE keyword, and no lookup is made. The file must
// be resolved first, because the variable number is searched for in it.
s_target target_of(c_arg& arg, int32_t zvariable_slot) {
    s_target t;
    t.file = &cdf_id_arg(follow(arg.args[0]));
    t.var = cdf_variable_number(arg, *t.file, follow(arg.args[1]), zvariable_slot >= 0 ? keyword(arg, zvariable_slot) : nullptr, 2);
    t.v = t.file->variable(t.var.z, t.var.number);
    cdf::s_shape shape;
    // A missing description and a missing shape both count as no such variable; the callers use
    // t.v without testing it again.
    if (!t.v || !t.file->seen_shape(t.var.z, t.var.number, shape)) cdf_check_status(arg, cdf::NO_SUCH_VAR);
    t.dims = std::move(shape.dims);
    t.varys = std::move(shape.varys);
    return t;
}

void check_list_size(c_data& value, size_t n, int32_t k) { check_n_elements(value, int64_t(n), keyword_position(k)); }

// OFFSET, INTERVAL and COUNT of CDF_VARPUT and CDF_VARGET, in that order, over the hyper record.
void dimension_keywords(c_arg& arg, const s_target& t, int32_t offset_k, int32_t interval_k, int32_t count_k,
                        cdf::s_hyper& h, std::vector<int32_t>* cap, bool& explicit_count) {
    const size_t n = t.dims.size();
    const bool row = t.file->majority() == cdf::ROW_MAJOR;
    explicit_count = false;
    // A variable without dimensions has nothing to select, so the three keywords are ignored, not
    // refused.
    if (n == 0) return;
    if (c_data* k = keyword(arg, offset_k); k && k->is_defined()) {
        check_list_size(*k, n, offset_k);
        std::vector<int32_t> list = long_list(*k);
        // Reversed before the loop, because t.dims and the fields of h are indexed in library
        // order.
        if (row) reverse_dims32(int64_t(n), list.data());
        for (size_t d = 0; d < n; ++d) {
            if (list[d] < 0 || list[d] >= t.dims[d]) raise_error_arg(E_RANGE, keyword_position(offset_k));
            h.indices[d] = list[d];
            h.counts[d] = t.dims[d] - list[d];
            // With extent 10, OFFSET 8 and a value extent of 4, the count becomes min(2, 4) = 2.
            if (cap) h.counts[d] = std::min(h.counts[d], (*cap)[d]);
        }
    }
    if (c_data* k = keyword(arg, interval_k); k && k->is_defined()) {
        check_list_size(*k, n, interval_k);
        std::vector<int32_t> list = long_list(*k);
        if (row) reverse_dims32(int64_t(n), list.data());
        for (size_t d = 0; d < n; ++d) {
            if (list[d] < 1) raise_error_arg(E_RANGE, keyword_position(interval_k));
            h.intervals[d] = list[d];
            // Replaces the count that OFFSET left, using the index already stored. The interval
            // was found to be at least 1 just above, so the division cannot be by zero.
            h.counts[d] = (t.dims[d] - h.indices[d] - 1) / list[d] + 1;
            if (cap) h.counts[d] = std::min(h.counts[d], (*cap)[d]);
        }
    }
    if (c_data* k = keyword(arg, count_k); k && k->is_defined()) {
        check_list_size(*k, n, count_k);
        std::vector<int32_t> list = long_list(*k);
        if (row) reverse_dims32(int64_t(n), list.data());
        for (size_t d = 0; d < n; ++d) {
            // Tests the last index touched, in 64 bits so that a large count times interval does
            // not wrap. For extent 10, index 3 and interval 2, a count of 4 ends at 9 and passes,
            // while 5 ends at 11 and is refused.
            if (list[d] < 1 || int64_t(list[d] - 1) * h.intervals[d] + h.indices[d] >= t.dims[d])
                raise_error_arg(E_RANGE, keyword_position(count_k));
            // COUNT replaces the derived count and is not held to `cap`, so a writing caller has
            // to compare the total with its value afterwards.
            h.counts[d] = list[d];
        }
        explicit_count = true;
    }
}

// Selects every element of a record: index 0, full extents, step 1. The record fields are left for
// the caller to set.
cdf::s_hyper default_hyper(const s_target& t) {
    cdf::s_hyper h;
    h.indices.assign(t.dims.size(), 0);
    h.counts = t.dims;
    h.intervals.assign(t.dims.size(), 1);
    return h;
}

// max_rec is the index of the last record, so 4 means five records and -1 means none.
int32_t number_of_records(const cdf::s_variable& v) { return v.max_rec + 1; }

}  // namespace

void sf_cdf_varcreate(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_VARCREATE");
    enum { ALLOCATERECS = 0, DIMENSIONS = 18, NUMELEM = 19, REC_NOVARY = 20, REC_VARY = 21, ZVARIABLE = 22 };
    const c_string<32>* name_text = require_name(follow(arg.args[1]), 2);
    const std::string name(name_text->text(), name_text->length());
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    bool rec_vary = true, z = false;
    int32_t type = cdf::CDF_FLOAT, num_elems = 1, allocate = 0;
    std::vector<int32_t> dims;
    bool any = false;
    // Finds out whether a keyword was passed at all; if none was, the defaults above describe an
    // rVariable of type CDF_FLOAT whose records vary.
    for (int32_t k = 0; k < arg.n_keywords; ++k) any = any || keyword(arg, k);
    if (any) {
        // A result of 2 stands for the second of the pair, REC_NOVARY; otherwise the records vary.
        rec_vary = routine_args::exclusive_keyword_pair(arg, REC_VARY, REC_NOVARY) != 2;
        int zflag = 0;
        keyword_flag(keyword(arg, ZVARIABLE), zflag);
        z = zflag != 0;
        if (c_data* d = keyword(arg, DIMENSIONS); d && d->is_defined()) {
            if (d->n_elements() > cdf::CDF_MAX_DIMS) raise_error_arg(E_DIMMANY, keyword_position(DIMENSIONS));
            dims = long_list(*d);
            // Giving DIMENSIONS makes a zVariable even without ZVARIABLE, since an rVariable can
            // only have the file's shared extents.
            z = true;
        }
        int32_t slots[17];
        for (int32_t i = 0; i < 17; ++i) slots[i] = i + 1;
        // `chosen` is an index into `slots`, not a slot number, and so fits varcreate_types
        // directly: index 6 is slot 7, CDF_INT2. A negative result keeps CDF_FLOAT.
        const int32_t chosen = routine_args::exclusive_keyword(arg, slots);
        if (chosen >= 0) type = varcreate_types[chosen];
        // NUMELEM counts for the two character types only; for others it is ignored and num_elems
        // stays 1.
        if (c_data* ne = keyword(arg, NUMELEM); ne && ne->is_defined() && is_text_type(type))
            num_elems = to_i4_strict(*ne, keyword_position(NUMELEM));
        if (c_data* al = keyword(arg, ALLOCATERECS); al && al->is_defined())
            allocate = to_i4_strict(*al, keyword_position(ALLOCATERECS));
    }
    if (!z) dims = f.r_dims();
    std::vector<int32_t> varys(dims.size(), -1);
    if (!dims.empty()) {
        // Argument 3 is demanded only when there are dimensions, so a variable without them can be
        // created from two arguments.
        if (arg.n_args < 3) raise_error(E_ARGFEW);
        c_data& dv = follow(arg.args[2]);
        require_defined(dv, 3);
        check_n_elements(dv, int64_t(dims.size()), 3);
        if (dv.type() == STRING) {
            for (size_t i = 0; i < dims.size(); ++i) {
                c_data one;
                get_element(dv, int64_t(i), one);
                std::string text(one.string_object()->text(), one.string_object()->length());
                // The text has been copied, so the cell is released before the comparison, which
                // may end in cdf_error.
                one.release();
                // The words match in any letter case. The cast matters because toupper is
                // undefined for negative char values.
                for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
                if (text == "VARY") varys[i] = -1;
                else if (text == "NOVARY") varys[i] = 0;
                else cdf_error("invalid DimVary value");
            }
        } else {
            const std::vector<int32_t> list = long_list(dv);
            for (size_t i = 0; i < dims.size(); ++i) varys[i] = list[i] ? -1 : 0;
        }
        // Engine order to the library's, whatever the majority; rVariables take the file's
        // (already library-ordered) extents.
        if (z) reverse_dims32(int64_t(dims.size()), dims.data());
        // The variances come from the caller in both cases, so they are reversed for rVariables
        // too. A zVariable with DIMENSIONS [10, 20] and variances [1, 0] is created with extents
        // {20, 10} and variances {0, -1}.
        reverse_dims32(int64_t(varys.size()), varys.data());
    }
    int32_t number = -1;
    int32_t s = f.create_var(z, name, type, num_elems, int32_t(dims.size()), dims.data(), rec_vary, varys.data(), number);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
    // The variable must exist before records can be reserved for it; zero or a negative number
    // reserves none.
    if (allocate > 0) {
        s = f.allocate_records(z, number, allocate);
        if (s != cdf::CDF_OK) cdf_check_status(arg, s);
    }
    arg.result->set_long(number);
}

void sf_cdf_varinq(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_VARINQ");
    const s_target t = target_of(arg, 0);
    std::vector<int32_t> dims = t.dims;
    std::vector<int32_t> varys = t.varys;
    // Works on copies, turned back to the engine's order; a list of one element reads the same
    // either way.
    if (dims.size() >= 2) {
        reverse_dims32(int64_t(dims.size()), dims.data());
        reverse_dims32(int64_t(varys.size()), varys.data());
    }
    s_scoped_cell is_z, name, type, numelem, recvar, dimvar, dim;
    is_z.cell.set_int(t.var.z ? 1 : 0);
    name.cell.set_string(t.v->name.data(), uint32_t(t.v->name.size()));
    type.cell.set_string_cstr(cdf_type_name(t.v->type));
    numelem.cell.set_long(t.v->num_elems);
    recvar.cell.set_string_cstr(t.v->rec_vary ? "VARY" : "NOVARY");
    // Without dimensions both fields are the scalar 0, not empty arrays.
    if (dims.empty()) {
        dimvar.cell.set_long(0);
        dim.cell.set_long(0);
    } else {
        dimvar.cell.make_vector(BYTE, int64_t(varys.size()), true);
        dim.cell.make_vector(LONG, int64_t(dims.size()), true);
        uint8_t* dv = static_cast<uint8_t*>(dimvar.cell.address());
        int32_t* ds = static_cast<int32_t*>(dim.cell.address());
        for (size_t i = 0; i < dims.size(); ++i) {
            // The library's -1 for a varying dimension is reported as 1.
            dv[i] = varys[i] ? 1 : 0;
            ds[i] = dims[i];
        }
    }
    set_anonymous_struct(*arg.result, {{cdf_tag(9), &is_z.cell},
                                       {cdf_tag(10), &name.cell},
                                       {cdf_tag(11), &type.cell},
                                       {cdf_tag(12), &numelem.cell},
                                       {cdf_tag(13), &recvar.cell},
                                       {cdf_tag(14), &dimvar.cell},
                                       {cdf_tag(15), &dim.cell}});
}

void sf_cdf_varnum(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_VARNUM");
    // Argument 2 must be a name here, so a variable number is refused before the lookup.
    require_name(follow(arg.args[1]), 2);
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    const s_cdf_var v = cdf_variable_number(arg, f, follow(arg.args[1]), nullptr, 2);
    // The optional third argument is an output: 1 for a zVariable, 0 for an rVariable.
    if (arg.n_args > 2) follow(arg.args[2]).set_int(v.z ? 1 : 0);
    arg.result->set_long(v.number);
}

void sp_cdf_varrename(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_VARRENAME");
    // The new name is checked and copied before the variable is looked up, so a bad name fails
    // before the file is touched.
    const c_string<32>* new_name = require_name(follow(arg.args[2]), 3);
    const std::string text(new_name->text(), new_name->length());
    const s_target t = target_of(arg, 0);
    const int32_t s = t.file->rename_var(t.var.z, t.var.number, text);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sp_cdf_vardelete(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_VARDELETE");
    const s_target t = target_of(arg, 0);
    const int32_t s = t.file->delete_var(t.var.z, t.var.number);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sp_cdf_varput(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_VARPUT");
    enum { COUNT = 0, INTERVAL, OFFSET, REC_INTERVAL, REC_START, ZVARIABLE };
    c_data& given = follow(arg.args[2]);
    require_defined(given, 3);
    // Declared at routine level because `value` may point to it until the write is done.
    s_scoped_cell bytes;
    c_data* value = &given;
    if (given.type() == STRING) {
        string_to_bytes(given, bytes.cell);
        value = &bytes.cell;
    } else {
        check_pod(given, 3);
        if (given.type() == COMPLEX || given.type() == DCOMPLEX) raise_error_arg(E_POD, 3);
    }
    const s_target t = target_of(arg, ZVARIABLE);
    const int32_t type = cdf_type_to_engine(t.v->type, false);
    // Value shape.
    std::vector<int32_t> extents;
    if (value->is_array())
        for (uint32_t i = 0; i < value->dims->n_dims; ++i) extents.push_back(int32_t(value->dims->extent(i)));
    if (extents.size() > 11) raise_error_arg(E_DIMMANY, 3);
    if (is_text_type(t.v->type)) {
        if (extents.empty()) raise_error_arg(E_DIMFEW, 3);
        if (extents[0] != t.v->num_elems) cdf_error("first dimension does not match NumElem");
        // The characters of one element form the first extent. Once it matches num_elems it is
        // dropped, so the rest pairs with the variable's dimensions: 8 x 3 with num_elems 8 leaves
        // 3.
        extents.erase(extents.begin());
    }
    const size_t n = t.dims.size();
    if (extents.size() > n + 1) raise_error_arg(E_DIMMANY, 3);
    cdf::s_hyper h = default_hyper(t);
    h.rec_count = 1;
    // One extent beyond the variable's dimensions counts records: a 3 x 4 x 5 value for a 3 x 4
    // variable writes five records.
    if (extents.size() == n + 1) {
        h.rec_count = extents[n];
        extents.pop_back();
    }
    // Dimensions that the value lacks are written with a count of 1.
    for (size_t d = 0; d < n; ++d) h.counts[d] = d < extents.size() ? extents[d] : 1;
    const bool row = t.file->majority() == cdf::ROW_MAJOR;
    if (row) reverse_dims32(int64_t(n), h.counts.data());
    // Taken after the reversal, so that cap and t.dims agree dimension by dimension.
    std::vector<int32_t> cap = h.counts;
    if (c_data* k = keyword(arg, REC_START); k && k->is_defined()) {
        h.rec_start = to_i4_strict(*k, keyword_position(REC_START));
        // Only negative starts are refused; unlike in CDF_VARGET, the start is not compared with
        // the records present.
        if (h.rec_start < 0) raise_error_arg(E_RANGE, keyword_position(REC_START));
    }
    if (c_data* k = keyword(arg, REC_INTERVAL); k && k->is_defined()) {
        h.rec_interval = to_i4_strict(*k, keyword_position(REC_INTERVAL));
        if (h.rec_interval < 1) raise_error_arg(E_RANGE, keyword_position(REC_INTERVAL));
    }
    bool explicit_count = false;
    dimension_keywords(arg, t, OFFSET, INTERVAL, COUNT, h, &cap, explicit_count);
    // Never more values than the value holds.
    int64_t needed = int64_t(h.rec_count) * t.v->num_elems;
    for (int32_t c : h.counts) needed *= c;
    const int64_t held = value->n_elements();
    if (needed > held) raise_error_arg(E_SIZE, 3);
    // Values already of the variable's engine type go over as they are.
    std::vector<uint8_t> buffer;
    const void* data = value->address();
    if (value->type() != type) {
        buffer.resize(size_t(needed) * size_t(type_table[type].size));
        convert_elements(needed, value->type(), value->address(), type, buffer.data());
        data = buffer.data();
    }
    const int32_t s = t.file->put_hyper(t.var.z, t.var.number, h, data);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sp_cdf_varget(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_VARGET");
    enum { COUNT = 0, INTERVAL, OFFSET, REC_COUNT, REC_INTERVAL, REC_START, STRING_K, TO_COLUMN_MAJOR, ZVARIABLE };
    const s_target t = target_of(arg, ZVARIABLE);
    cdf::s_hyper h = default_hyper(t);
    const int32_t records = number_of_records(*t.v);
    if (c_data* k = keyword(arg, REC_START); k && k->is_defined()) {
        h.rec_start = to_i4_strict(*k, keyword_position(REC_START));
        // With no records written, every REC_START is out of range.
        if (h.rec_start < 0 || h.rec_start >= records) raise_error_arg(E_RANGE, keyword_position(REC_START));
    }
    if (c_data* k = keyword(arg, REC_INTERVAL); k && k->is_defined()) {
        h.rec_interval = to_i4_strict(*k, keyword_position(REC_INTERVAL));
        if (h.rec_interval < 1) raise_error_arg(E_RANGE, keyword_position(REC_INTERVAL));
    }
    if (c_data* k = keyword(arg, REC_COUNT); k && k->is_defined()) {
        h.rec_count = to_i4_strict(*k, keyword_position(REC_COUNT));
        // The last record read must exist: with 10 records, start 2 and interval 3, a count of 3
        // ends at record 8 and passes, while 4 ends at 11 and is refused.
        if (h.rec_count < 1 || int64_t(h.rec_start) + int64_t(h.rec_interval) * (h.rec_count - 1) >= records)
            raise_error_arg(E_RANGE, keyword_position(REC_COUNT));
    }
    bool explicit_count = false;
    dimension_keywords(arg, t, OFFSET, INTERVAL, COUNT, h, nullptr, explicit_count);
    int as_text = 0;
    // STRING has an effect on character variables only.
    if (is_text_type(t.v->type)) keyword_flag(keyword(arg, STRING_K), as_text);
    // The shape is a copy because h.counts must stay in library order for get_hyper. In a
    // row-major file, counts {20, 10} over 5 records give a result of 10 x 20 x 5; a single record
    // adds no dimension.
    std::vector<int64_t> shape(h.counts.begin(), h.counts.end());
    if (t.file->majority() == cdf::ROW_MAJOR && shape.size() > 1) reverse_dims64(int64_t(shape.size()), shape.data());
    if (h.rec_count != 1) shape.push_back(h.rec_count);
    s_scoped_cell result;
    cdf_make_hyper_result(result.cell, t.v->type, t.v->num_elems, uint32_t(shape.size()), shape.data());
    const int32_t s = t.file->get_hyper(t.var.z, t.var.number, h, cdf_value_data(result.cell));
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
    // The output is stored only after the status check, from a cell of its own.
    c_data& out = follow(arg.args[2]);
    if (as_text) {
        s_scoped_cell text;
        bytes_to_string(result.cell, text.cell);
        out.move(text.cell);
        return;
    }
    // Done after the read, because get_hyper fills the cell with elements of the variable's own
    // type.
    cdf_widen_sbyte(result.cell);
    out.move(result.cell);
}

void sp_cdf_varget1(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_VARGET1");
    enum { OFFSET = 0, REC_START, STRING_K, ZVARIABLE };
    const s_target t = target_of(arg, ZVARIABLE);
    cdf::s_hyper h = default_hyper(t);
    // One element per dimension; the indices stay 0, so without OFFSET the first element is read.
    std::fill(h.counts.begin(), h.counts.end(), 1);
    if (c_data* k = keyword(arg, REC_START); k && k->is_defined()) h.rec_start = to_i4_strict(*k, keyword_position(REC_START));
    const size_t n = t.dims.size();
    if (c_data* k = keyword(arg, OFFSET); n > 0 && k && k->is_defined()) {
        check_list_size(*k, n, OFFSET);
        std::vector<int32_t> list = long_list(*k);
        if (t.file->majority() == cdf::ROW_MAJOR) reverse_dims32(int64_t(n), list.data());
        for (size_t d = 0; d < n; ++d) {
            if (list[d] < 0 || list[d] >= t.dims[d]) raise_error_arg(E_RANGE, keyword_position(OFFSET));
            h.indices[d] = list[d];
        }
    }
    // Decided before the read, unlike in CDF_VARGET: cdf_make_value gets the choice, and no
    // conversion to a string follows.
    const bool as_text = is_text_type(t.v->type) && flag(arg, STRING_K);
    s_scoped_cell value;
    cdf_make_value(value.cell, t.v->type, t.v->num_elems, as_text);
    const int32_t s = t.file->get_hyper(t.var.z, t.var.number, h, cdf_value_data(value.cell));
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
    cdf_widen_sbyte(value.cell);
    follow(arg.args[2]).move(value.cell);
}

}  // namespace tl
