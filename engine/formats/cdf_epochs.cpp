/*
 * Converts CDF times between their numeric forms, their calendar fields and text, and compares
 * them. Three encodings run through shared helpers: EPOCH is one DOUBLE of milliseconds, EPOCH16 a
 * DCOMPLEX of seconds and picoseconds, and TT2000 a LONG64 of nanoseconds. The routines at the end
 * pick the encoding and pass it, or a small lambda for one element, to helpers that check
 * arguments and loop over arrays. Results are built in separate cells and moved to the caller
 * last, so an output variable may also be an input. The calendar arithmetic itself is left to the
 * cdf time functions.
 */
#include "formats/cdf_epochs.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "formats/cdf/cdf_time.h"
#include "formats/cdf_frame.h"
#include "formats/format_args.h"
#include "io/anonymous_struct.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

enum e_encoding { ENC_EPOCH, ENC_EPOCH16, ENC_TT2000 };
// Keyword numbers of CDF_EPOCH. The EPOCH16 and TT2000 routines go through epoch_action as well,
// so their lists need breakdown and compute in the same first two places.
enum { K_BREAKDOWN = 0, K_COMPUTE = 1, K_TOINTEGER = 2, K_TT2000 = 3 };

void require_type(c_data& value, int32_t type, int32_t position) {
    if (value.type() != type) raise_error_arg(E_INVTYPE, position);
}

// Outputs must be variables, because the result is moved into the cell itself.
void require_named(c_data& cell, int32_t position) {
    if (!storage_is_var(cell.flags)) raise_error_arg(E_NAMED, position);
}

// A cell of the shape of `like` (scalar when it is one) and a type.
void make_like(c_data& cell, int32_t type, const c_data& like) {
    if (like.is_array()) cell.make_array(type, *like.dims, false);
    else cell.set_scalar_zero(type);
}

// Splits each epoch into fields, one output argument per field. The caller may ask for fewer than
// the encoding has: with the epoch and 3 more arguments, only the first 3 fields are stored.
void breakdown(c_arg& arg, e_encoding enc, bool to_integer) {
    c_data& epoch = follow(arg.args[0]);
    require_defined(epoch, 1);
    require_type(epoch, enc == ENC_EPOCH ? DOUBLE : enc == ENC_EPOCH16 ? DCOMPLEX : LONG64, 1);
    const int32_t n_fields = std::min(arg.n_args - 1, enc == ENC_EPOCH ? 7 : enc == ENC_EPOCH16 ? 10 : 9);
    // Covers every output argument, also those beyond the encoding's field count, which are left
    // unfilled. Checking before the loop means a bad argument is found before any output changes.
    for (int32_t i = 1; i < arg.n_args; ++i) require_named(follow(arg.args[i]), i + 1);
    const int64_t n = epoch.n_elements();
    // TT2000 fields are DOUBLE unless integers are requested; the other two encodings produce LONG
    // fields in either case.
    const int32_t field_type = enc == ENC_TT2000 && !to_integer ? DOUBLE : LONG;
    std::vector<s_scoped_cell> fields(static_cast<size_t>(n_fields));
    for (s_scoped_cell& f : fields) make_like(f.cell, field_type, epoch);
    for (int64_t j = 0; j < n; ++j) {
        // Ten places suit the widest encoding, EPOCH16. Every encoding passes through this double
        // buffer, which holds any 32-bit integer exactly.
        double values[10] = {};
        if (enc == ENC_EPOCH) {
            int32_t f[7];
            cdf::epoch_breakdown(static_cast<const double*>(epoch.address())[j], f);
            for (int i = 0; i < 7; ++i) values[i] = f[i];
        } else if (enc == ENC_EPOCH16) {
            int32_t f[10];
            // A DCOMPLEX element is two doubles, so element j starts at double 2 * j.
            cdf::epoch16_breakdown(static_cast<const double*>(epoch.address()) + 2 * j, f);
            for (int i = 0; i < 10; ++i) values[i] = f[i];
        } else {
            cdf::breakdown_tt2000(static_cast<const int64_t*>(epoch.address())[j], values);
        }
        for (int32_t i = 0; i < n_fields; ++i) {
            void* to = fields[size_t(i)].cell.address();
            // For LONG output the fraction is cut toward zero, so 12.75 becomes 12.
            if (field_type == DOUBLE) static_cast<double*>(to)[j] = values[i];
            else static_cast<int32_t*>(to)[j] = int32_t(std::trunc(values[i]));
        }
    }
    // The outputs are replaced only now, since one of them may be the variable holding the epochs
    // that the loop reads.
    for (int32_t i = 0; i < n_fields; ++i) follow(arg.args[i + 1]).move(fields[size_t(i)].cell);
}

// The reverse of breakdown: builds epochs from field arguments into argument 1. Scalars apply to
// every element, and arrays are walked in step over the shortest of them.
void compute(c_arg& arg, e_encoding enc) {
    require_named(follow(arg.args[0]), 1);
    const int32_t n_fields = std::min(arg.n_args - 1, enc == ENC_EPOCH ? 7 : enc == ENC_EPOCH16 ? 10 : 9);
    const c_data* shape = nullptr;
    int64_t count = 1;
    for (int32_t i = 1; i < arg.n_args; ++i) {
        c_data& f = follow(arg.args[i]);
        require_defined(f, i + 1);
        check_numeric(f, i + 1);
        // The shortest array sets both the length and the shape, and the first one wins a tie.
        // Fields of 5 and 3 elements plus a scalar give 3 epochs. If no field is an array, shape
        // stays null and a single scalar is computed.
        if (f.is_array() && (!shape || f.n_elements() < count)) {
            shape = &f;
            count = f.n_elements();
        }
    }
    // The fields as LONG (EPOCH, EPOCH16) or DOUBLE (TT2000), one list per field.
    std::vector<std::vector<double>> fields(10);
    for (int32_t i = 0; i < n_fields; ++i) {
        c_data& f = follow(arg.args[i + 1]);
        const int64_t m = f.n_elements();
        std::vector<double>& out = fields[size_t(i)];
        out.resize(size_t(m));
        if (enc == ENC_TT2000) {
            convert_elements(m, f.type(), f.address(), DOUBLE, out.data());
        } else {
            // Going through LONG gives EPOCH and EPOCH16 whole-number fields, while TT2000 above
            // keeps fractions.
            std::vector<int32_t> longs(static_cast<size_t>(m));
            convert_elements(m, f.type(), f.address(), LONG, longs.data());
            std::copy(longs.begin(), longs.end(), out.begin());
        }
    }
    // Reads field i for element j: 0 for a field that was not passed, the same value each time for
    // a scalar. A one-element array is indexed by j, which is fine because such an array holds
    // count at 1.
    const auto field = [&](int32_t i, int64_t j) -> double {
        if (i >= n_fields) return 0;
        const std::vector<double>& v = fields[size_t(i)];
        return v.size() == 1 && !follow(arg.args[i + 1]).is_array() ? v[0] : v[size_t(j)];
    };
    s_scoped_cell result;
    const int32_t type = enc == ENC_EPOCH ? DOUBLE : enc == ENC_EPOCH16 ? DCOMPLEX : LONG64;
    if (shape) result.cell.make_array(type, *shape->dims, false);
    else result.cell.set_scalar_zero(type);
    for (int64_t j = 0; j < count; ++j) {
        double v[10];
        for (int32_t i = 0; i < 10; ++i) v[i] = field(i, j);
        // Month and day have no zeroth value, so a year alone, such as 2020, means month 1, day 1.
        // A month of 0 is raised to 1 only when no day argument follows it, and a day of 0 only
        // when no later field does; otherwise the 0 goes to the library as given.
        if (arg.n_args <= 3 && v[1] == 0) v[1] = 1;
        if (arg.n_args <= 4 && v[2] == 0) v[2] = 1;
        if (enc == ENC_EPOCH) {
            const double e = cdf::compute_epoch(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]),
                                                int32_t(v[4]), int32_t(v[5]), int32_t(v[6]));
            // An illegal value is reported while the results are still in the temporary cell,
            // before argument 1 is touched.
            if (e == cdf::ILLEGAL_EPOCH_VALUE) cdf_error("illegal epoch value");
            static_cast<double*>(result.cell.address())[j] = e;
        } else if (enc == ENC_EPOCH16) {
            int32_t f[10];
            for (int32_t i = 0; i < 10; ++i) f[i] = int32_t(v[i]);
            double* out = static_cast<double*>(result.cell.address()) + 2 * j;
            if (cdf::compute_epoch16(f, out) == cdf::ILLEGAL_EPOCH_VALUE) cdf_error("illegal epoch value");
        } else {
            const int64_t t = cdf::compute_tt2000(v);
            if (t == cdf::ILLEGAL_TT2000_VALUE) cdf_error("illegal TT2000 value");
            static_cast<int64_t*>(result.cell.address())[j] = t;
        }
    }
    // Moved last because argument 1 may also be one of the fields read above.
    follow(arg.args[0]).move(result.cell);
}

void epoch_action(c_arg& arg, e_encoding enc, bool to_integer) {
    // Gives 0 for neither keyword, 1 for breakdown and 2 for compute.
    const int32_t action = routine_args::exclusive_keyword_pair(arg, K_BREAKDOWN, K_COMPUTE);
    if (action == 0) cdf_error("action not specified");
    if (action == 1) breakdown(arg, enc, to_integer);
    else compute(arg, enc);
}

bool any_keyword(c_arg& arg) {
    for (int32_t k = 0; k < arg.n_keywords; ++k)
        if (keyword(arg, k)) return true;
    return false;
}

// Reads the text format from keyword 0. A missing keyword or an undefined variable gives the
// fallback, and a value outside 0 to 3 is a range error. The position -1 is passed because the
// value comes from a keyword, not a numbered argument.
int32_t encode_format(c_arg& arg, int32_t fallback) {
    c_data* k = keyword(arg, 0);
    if (!k || !k->is_defined()) return fallback;
    const int32_t f = to_i4_strict(*k, -1);
    if (f < 0 || f > 3) raise_error_arg(E_RANGE, -1);
    return f;
}

// Turns epochs into text through text_of, which gets the data start and an index because the
// element width depends on the encoding.
template <typename F>
void encode_all(c_arg& arg, int32_t type, int32_t fallback, F&& text_of) {
    c_data& value = follow(arg.args[0]);
    require_defined(value, 1);
    require_type(value, type, 1);
    const int32_t format = encode_format(arg, fallback);
    if (!value.is_array()) {
        const std::string t = text_of(value.address(), 0, format);
        arg.result->set_string(t.data(), uint32_t(t.size()));
        return;
    }
    s_scoped_cell out;
    // An array yields a vector whatever its dimensions: a 2 by 3 array gives 6 strings in storage
    // order. parse_all, by contrast, keeps the shape of its input.
    out.cell.make_vector(STRING, value.n_elements(), false);
    for (int64_t j = 0; j < value.n_elements(); ++j) {
        const std::string t = text_of(value.address(), j, format);
        s_scoped_cell one;
        one.cell.set_string(t.data(), uint32_t(t.size()));
        set_element(out.cell, j, one.cell);
    }
    arg.result->move(out.cell);
}

// Parses one string or an array of them, each cut to at most limit characters first. parse_one
// stores its own result at index j, since only it knows the element's layout, and raises the error
// for text that does not parse.
template <typename F>
void parse_all(c_arg& arg, int32_t type, size_t limit, F&& parse_one) {
    c_data& value = follow(arg.args[0]);
    if (!value.is_array()) {
        const c_string<32>* s = string_arg(value, 1);
        s_scoped_cell out;
        out.cell.set_scalar_zero(type);
        parse_one(std::string(s->text(), std::min<size_t>(s->length(), limit)), out.cell.address(), 0);
        arg.result->move(out.cell);
        return;
    }
    check_string(value, 1);
    s_scoped_cell out;
    out.cell.make_array(type, *value.dims, false);
    for (int64_t j = 0; j < value.n_elements(); ++j) {
        const c_string<32>& s = static_cast<const c_string<32>*>(value.address())[j];
        parse_one(std::string(s.text(), std::min<size_t>(s.length(), limit)), out.cell.address(), j);
    }
    arg.result->move(out.cell);
}

// How the elements of two epoch arguments pair: a scalar with every element of the other, two
// arrays element by element over the shorter; the result takes the shape of the argument whose
// length is used (the first on equal lengths), or is a scalar.
struct s_epoch_pairs {
    // The defaults describe two scalars: one pair and no shape to copy.
    int64_t n = 1;
    // Borrowed from one of the two arguments, so the result cell must be a different cell from
    // both.
    const c_data* shape = nullptr;
    bool scalar_a = false, scalar_b = false;

    // A scalar stays at index 0 while the other side advances.
    int64_t index_a(int64_t j) const { return scalar_a ? 0 : j; }
    int64_t index_b(int64_t j) const { return scalar_b ? 0 : j; }
    void make_result(c_data& out, int32_t type) const {
        if (shape) out.make_array(type, *shape->dims, false);
        else out.set_scalar_zero(type);
    }
};

s_epoch_pairs pair_epochs(c_data& a, c_data& b) {
    require_defined(a, 1);
    require_defined(b, 2);
    s_epoch_pairs p;
    p.scalar_a = !a.is_array();
    p.scalar_b = !b.is_array();
    if (p.scalar_a && p.scalar_b) return p;
    if (p.scalar_a || p.scalar_b) {
        p.shape = p.scalar_a ? &b : &a;
        p.n = p.shape->n_elements();
    } else {
        // With 4 and 6 elements, 4 pairs are made in the shape of the first argument. The strict
        // comparison gives the first argument's shape on equal lengths too.
        p.shape = b.n_elements() < a.n_elements() ? &b : &a;
        p.n = std::min(a.n_elements(), b.n_elements());
    }
    return p;
}

// TT2000 pairs only with itself. If one side is LONG64 and the other is not, the callers fall
// through to the floating-point checks, which reject the LONG64 side.
bool both_tt2000(const c_data& a, const c_data& b) { return a.type() == LONG64 && b.type() == LONG64; }

// a - b of two TT2000 values; one beyond LONG64 is the library's illegal TT2000 value.
int64_t tt2000_difference(int64_t a, int64_t b) {
    int64_t d;
    // The builtin returns true when the exact difference does not fit, and the wrapped d is then
    // discarded.
    return __builtin_sub_overflow(a, b, &d) ? cdf::ILLEGAL_TT2000_VALUE : d;
}

// Differences in milliseconds (or nanoseconds for two TT2000 values) into `out`.
void epoch_difference(c_data& a, c_data& b, bool micro, c_data& out) {
    const s_epoch_pairs p = pair_epochs(a, b);
    // Exact integer subtraction in nanoseconds. The micro flag has no effect on this path.
    if (both_tt2000(a, b)) {
        p.make_result(out, LONG64);
        const int64_t* pa = static_cast<const int64_t*>(a.address());
        const int64_t* pb = static_cast<const int64_t*>(b.address());
        for (int64_t j = 0; j < p.n; ++j)
            static_cast<int64_t*>(out.address())[j] = tt2000_difference(pa[p.index_a(j)], pb[p.index_b(j)]);
        return;
    }
    if (a.type() != DOUBLE && a.type() != DCOMPLEX) raise_error_arg(E_INVTYPE, 1);
    if (b.type() != DOUBLE && b.type() != DCOMPLEX) raise_error_arg(E_INVTYPE, 2);
    p.make_result(out, DOUBLE);
    const double* pa = static_cast<const double*>(a.address());
    const double* pb = static_cast<const double*>(b.address());
    for (int64_t j = 0; j < p.n; ++j) {
        const int64_t ia = p.index_a(j), ib = p.index_b(j);
        double d;
        // Everything is brought to milliseconds, a picosecond being 1e-9 of one. For EPOCH16 (10,
        // 500000000000) minus (8, 0), the seconds give 2 * 1000 and the picoseconds 500, so d is
        // 2500. Two EPOCH16 values are subtracted part by part, so the large second counts cancel
        // before the small parts are added and fewer digits are lost.
        if (a.type() == DOUBLE && b.type() == DOUBLE) d = pa[ia] - pb[ib];
        else if (a.type() == DCOMPLEX && b.type() == DCOMPLEX)
            d = (pa[2 * ia] - pb[2 * ib]) * 1000.0 + (pa[2 * ia + 1] - pb[2 * ib + 1]) * 1e-9;
        else if (a.type() == DCOMPLEX) d = pa[2 * ia] * 1000.0 - pb[ib] + pa[2 * ia + 1] * 1e-9;
        else d = pa[ia] - pb[2 * ib] * 1000.0 - pb[2 * ib + 1] * 1e-9;
        // One millisecond is 1000 microseconds, so 2500 becomes 2500000.
        static_cast<double*>(out.address())[j] = micro ? d * 1000.0 : d;
    }
}

// The sign of each difference a - b as an INT cell of the differences' shape: -1, 0 or 1, a NaN
// giving 1. TT2000 values are compared as they are, since their difference may not fit.
void epoch_order(c_data& a, c_data& b, c_data& out) {
    if (both_tt2000(a, b)) {
        const s_epoch_pairs p = pair_epochs(a, b);
        p.make_result(out, INT);
        const int64_t* pa = static_cast<const int64_t*>(a.address());
        const int64_t* pb = static_cast<const int64_t*>(b.address());
        for (int64_t j = 0; j < p.n; ++j) {
            const int64_t x = pa[p.index_a(j)], y = pb[p.index_b(j)];
            // Each comparison counts as 0 or 1: 5 against 3 gives 1 - 0 = 1, 3 against 5 gives -1,
            // and equal values give 0.
            static_cast<int16_t*>(out.address())[j] = int16_t((x > y) - (x < y));
        }
        return;
    }
    s_scoped_cell d;
    // The remaining types are ordered by the sign of their difference, which also lets EPOCH and
    // EPOCH16 be compared with each other.
    epoch_difference(a, b, false, d.cell);
    make_like(out, INT, d.cell);
    for (int64_t j = 0; j < d.cell.n_elements(); ++j) {
        const double x = static_cast<const double*>(d.cell.address())[j];
        static_cast<int16_t*>(out.address())[j] = int16_t(x < 0 ? -1 : x == 0 ? 0 : 1);
    }
}

}  // namespace

void sp_cdf_epoch(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_EPOCH");
    // TT2000 is read first because it changes what a long argument list means below.
    const bool tt = flag(arg, K_TT2000);
    if (!any_keyword(arg)) {
        // More than 8 arguments is the epoch plus more than the 7 fields of EPOCH, so the call is
        // taken as EPOCH16. With no keyword set that routine finds no action either, and its error
        // carries the EPOCH16 name.
        if (arg.n_args > 8) {
            sp_cdf_epoch16(arg);
            return;
        }
        cdf_error("action not specified");
    }
    // TT2000 is exempt because it has up to 9 fields of its own.
    if (!tt && arg.n_args > 8) {
        sp_cdf_epoch16(arg);
        return;
    }
    epoch_action(arg, tt ? ENC_TT2000 : ENC_EPOCH, flag(arg, K_TOINTEGER));
}

void sp_cdf_epoch16(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_EPOCH16");
    // EPOCH16 has no choice of field type, as its fields are LONG in any case.
    epoch_action(arg, ENC_EPOCH16, false);
}

void sp_cdf_tt2000(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_TT2000");
    // The work is CDF_EPOCH's with TT2000 on, and errors name it.
    const c_routine_name_scope inner(arg, "SP_CDF_EPOCH");
    epoch_action(arg, ENC_TT2000, flag(arg, K_TOINTEGER));
}

void sf_cdf_parse_epoch(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_PARSE_EPOCH");
    // Text past the 24th character is dropped before parsing.
    parse_all(arg, DOUBLE, 24, [](const std::string& text, void* out, int64_t j) {
        const double e = cdf::parse_epoch(text);
        if (e == cdf::ILLEGAL_EPOCH_VALUE) cdf_error("illegal epoch string");
        static_cast<double*>(out)[j] = e;
    });
}

void sf_cdf_parse_epoch16(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_PARSE_EPOCH16");
    // npos is the largest size_t, so the minimum in parse_all is the string's own length and
    // nothing is cut.
    parse_all(arg, DCOMPLEX, std::string::npos, [](const std::string& text, void* out, int64_t j) {
        if (cdf::parse_epoch16(text, static_cast<double*>(out) + 2 * j) == cdf::ILLEGAL_EPOCH_VALUE)
            cdf_error("illegal epoch string");
    });
}

void sf_cdf_parse_tt2000(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_PARSE_TT2000");
    parse_all(arg, LONG64, 63, [](const std::string& text, void* out, int64_t j) {
        const int64_t t = cdf::parse_tt2000(text);
        if (t == cdf::ILLEGAL_TT2000_VALUE) cdf_error("illegal TT2000 string");
        static_cast<int64_t*>(out)[j] = t;
    });
}

void sf_cdf_encode_epoch(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_ENCODE_EPOCH");
    encode_all(arg, DOUBLE, 0, [](const void* data, int64_t j, int32_t format) {
        return cdf::encode_epoch(static_cast<const double*>(data)[j], format);
    });
}

void sf_cdf_encode_epoch16(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_ENCODE_EPOCH16");
    encode_all(arg, DCOMPLEX, 0, [](const void* data, int64_t j, int32_t format) {
        return cdf::encode_epoch16(static_cast<const double*>(data) + 2 * j, format);
    });
}

void sf_cdf_encode_tt2000(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_ENCODE_TT2000");
    // TT2000 text defaults to format 3, while the other two encodings default to 0.
    encode_all(arg, LONG64, 3, [](const void* data, int64_t j, int32_t format) {
        return cdf::encode_tt2000(static_cast<const int64_t*>(data)[j], format);
    });
}

void sf_cdf_epoch_diff(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_EPOCH_DIFF");
    // Only the first keyword changes the unit; with the second or neither, the result stays in
    // milliseconds.
    const bool micro = routine_args::exclusive_keyword_pair(arg, 0, 1) == 1;
    s_scoped_cell out;
    epoch_difference(follow(arg.args[0]), follow(arg.args[1]), micro, out.cell);
    arg.result->move(out.cell);
}

// With two arguments, returns the order of each pair as -1, 0 or 1. With three, tests whether the
// first lies between the second and the third, ends included.
void sf_cdf_epoch_compare(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_EPOCH_COMPARE");
    c_data& a = follow(arg.args[0]);
    c_data& b = follow(arg.args[1]);
    s_scoped_cell o1, result;
    if (arg.n_args == 2) {
        epoch_order(a, b, o1.cell);
        arg.result->move(o1.cell);
        return;
    }
    s_scoped_cell o2;
    // The arguments are swapped so that a value of 0 or less means b <= a; the next call gives the
    // same for a <= the third argument. For a = 5 within 3 and 5 the orders are -1 and 0, so the
    // result is 1. A NaN orders as 1 and so counts as outside.
    epoch_order(b, a, o1.cell);
    epoch_order(a, follow(arg.args[2]), o2.cell);
    // The two orderings are combined element by element and need equal lengths. A scalar tested
    // against bounds of 3 and 4 elements fails here.
    if (o1.cell.n_elements() != o2.cell.n_elements()) raise_error(E_SIZE);
    // Equal lengths can still pair a scalar with a one-element array, in which case the result is
    // an array.
    if (!o1.cell.is_array() && !o2.cell.is_array()) result.cell.set_scalar_zero(INT);
    else if (o1.cell.is_array()) result.cell.make_array(INT, *o1.cell.dims, false);
    else result.cell.make_array(INT, *o2.cell.dims, false);
    const int16_t* first = static_cast<const int16_t*>(o1.cell.address());
    const int16_t* second = static_cast<const int16_t*>(o2.cell.address());
    for (int64_t j = 0; j < o1.cell.n_elements(); ++j)
        static_cast<int16_t*>(result.cell.address())[j] = first[j] <= 0 && second[j] <= 0 ? 1 : 0;
    arg.result->move(result.cell);
}

void sf_cdf_leapseconds_info(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_LEAPSECONDS_INFO");
    // Drops any table left by an earlier call, so that the answer does not depend on it.
    cdf::clear_leap_seconds_table();
    const std::string env = cdf::leap_seconds_env();
    const bool from_file = cdf::leap_seconds_from_file();
    const std::vector<cdf::s_leap_row>& rows = cdf::leap_seconds_table();
    s_scoped_cell use_file, table, last, seconds;
    // Both must hold: if the variable is set but the table did not come from a file, the flag is 0
    // and the name empty.
    use_file.cell.set_int(!env.empty() && from_file ? 1 : 0);
    table.cell.set_string_cstr(!env.empty() && from_file ? env.c_str() : "");
    last.cell.make_vector(LONG, 3, false);
    if (!rows.empty()) {
        // The date comes from the final row, so it is the latest one as long as the rows are in
        // date order.
        int32_t* l = static_cast<int32_t*>(last.cell.address());
        l[0] = int32_t(rows.back().year);
        l[1] = int32_t(rows.back().month);
        l[2] = int32_t(rows.back().day);
    }
    // A single row becomes a plain 6-element vector instead of a matrix with a second dimension of
    // 1.
    if (rows.size() == 1) seconds.cell.make_vector(DOUBLE, 6, false);
    else seconds.cell.make_matrix(DOUBLE, 6, int64_t(rows.size()), false);
    double* s = static_cast<double*>(seconds.cell.address());
    for (size_t r = 0; r < rows.size(); ++r) {
        const cdf::s_leap_row& row = rows[r];
        const double values[6] = {row.year, row.month, row.day, row.seconds, row.base_mjd, row.rate};
        // Six values per row lie next to each other, so row 2 starts at element 12.
        std::copy(values, values + 6, s + 6 * r);
    }
    set_anonymous_struct(*arg.result, {{cdf_tag(29), &use_file.cell},
                                       {cdf_tag(30), &table.cell},
                                       {cdf_tag(31), &last.cell},
                                       {cdf_tag(32), &seconds.cell}});
    // rows refers to the library's own table, so clearing must wait until the last use of it.
    cdf::clear_leap_seconds_table();
}

}  // namespace tl
