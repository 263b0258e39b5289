/*
 * Builds the MACHAR or DMACHAR structure from a constant table: the /DOUBLE flag picks both the
 * structure and the table column, then the rows are matched to the structure's tags by name and
 * stored one at a time.
 */
#include "numerics/machar.h"

#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "exec/runtime_helpers.h"

#include <cstring>
#include <limits>

namespace tl {

const char* const kw_machar[] = {"double", nullptr};

namespace {

// One row per tag; store_tag converts each value to the tag's type.
struct s_machar_row {
    const char* tag;
    double single_value;
    double double_value;
};
// EPS and EPSNEG have to agree with the exponents above them: the single-precision epsilon is
// 2^-23, so MACHEP is -23, and half of it, 2^-24, gives NEGEP -24.
constexpr s_machar_row machar_rows[] = {
    {"IBETA", 2, 2},
    {"IT", 24, 53},
    {"IRND", 5, 5},
    {"NGRD", 0, 0},
    {"MACHEP", -23, -52},
    {"NEGEP", -24, -53},
    {"IEXP", 8, 11},
    {"MINEXP", -126, -1022},
    {"MAXEXP", 128, 1024},
    {"EPS", std::numeric_limits<float>::epsilon(), std::numeric_limits<double>::epsilon()},
    {"EPSNEG", std::numeric_limits<float>::epsilon() / 2, std::numeric_limits<double>::epsilon() / 2},
    {"XMIN", std::numeric_limits<float>::min(), std::numeric_limits<double>::min()},
    {"XMAX", std::numeric_limits<float>::max(), std::numeric_limits<double>::max()},
};

}  // namespace

void sf_machar(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_MACHAR");
    int32_t want_double = 0;
    keyword_flag(routine_args::keyword(arg, 0), want_double);
    const char* name = want_double == 1 ? "DMACHAR" : "MACHAR";
    c_struct_desc* desc = struct_desc_by_name(name, uint32_t(std::strlen(name)));
    s_scoped_cell result, value;
    result.cell.set_struct(desc);
    for (const s_machar_row& row : machar_rows) {
        const int32_t tag = desc->tag_index_text(row.tag);
        // A row without a matching tag is an internal error, so a tag renamed in the structure
        // must be renamed in the table too.
        if (tag < 0) raise_error(E_INTERN);
        // One DOUBLE cell can serve both columns because a FLOAT constant widens to DOUBLE
        // exactly.
        value.cell.set_double(want_double == 1 ? row.double_value : row.single_value);
        store_tag(result.cell, uint32_t(tag), value.cell);
    }
    arg.result->move(result.cell);
}

}  // namespace tl
