/*
 * Scales numeric data linearly into bytes from 0 to a top value. The bounds come from positional
 * arguments, then from keywords, and whichever is still missing is taken from the data by
 * minmax_core. Bounds and data share one element type, which selects the instance of scale that
 * does the work. scale writes only the elements that need a value and counts on a cleared output
 * for the rest. The result is built in a cell of its own and moved out last, so it may replace an
 * argument.
 */
#include "arrays/bytscl.h"

#include "arrays/min_max.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"

#include <cfenv>
#include <cmath>

namespace tl {

const char* const kw_bytscl[] = {"max", "min", "nan", "top", nullptr};

namespace {

// These slot numbers must follow the order of kw_bytscl.
enum : int32_t { KW_MAX = 0, KW_MIN = 1, KW_NAN = 2, KW_TOP = 3 };

// The output must arrive zeroed, since elements at or below min, and NaNs, are skipped. The test
// against min comes before the one against max, so with equal bounds an element on them gives 0,
// and whatever ordered value passes both tests lies strictly between, which keeps the divisor
// above zero.
template <class V>
void scale(int64_t n, const V* x, V min, V max, uint32_t top, int32_t nan, uint8_t* out) {
    // An infinite bound makes some quotients NaN: those elements give 0, with no condition raised.
    std::fexcept_t invalid_before;
    std::fegetexceptflag(&invalid_before, FE_INVALID);
    for (int64_t i = 0; i < n; ++i) {
        const V w = x[i];
        if constexpr (std::is_floating_point_v<V>) {
            // With nan set, both infinities give 0 as well; without it, positive infinity reaches
            // max and gives top.
            if (nan && !std::isfinite(w)) continue;
            // These comparison functions, unlike the plain operators, raise no invalid condition
            // for a NaN operand.
            if (std::isnan(w) || std::islessequal(w, min)) continue;
            if (std::isgreaterequal(w, max)) {
                out[i] = uint8_t(top);
                continue;
            }
            // The 0.9999 spreads the range over top + 1 nearly equal steps without reaching top +
            // 1. With bounds 0 and 10 and top 255, 5 gives 255.9999 * 0.5 = 127.99995, cut to 127.
            const double q = (double(top) + 0.9999) * double(V(w - min)) / double(V(max - min));
            out[i] = std::isnan(q) ? 0 : uint8_t(q);
        } else {
            if (w <= min) continue;
            if (w >= max) {
                out[i] = uint8_t(top);
                continue;
            }
            // Differences of the widest integers, so nothing wraps.
            const unsigned __int128 above = (unsigned __int128)(__int128(w) - __int128(min));
            const unsigned __int128 span = (unsigned __int128)(__int128(max) - __int128(min));
            // Here above is at least 1 and below span, so the subtraction cannot wrap and the
            // quotient stays within top. With bounds 0 and 10 and top 255, 5 gives (5 * 256 - 1) /
            // 10 = 127.
            out[i] = uint8_t((above * (top + 1) - 1) / span);
        }
    }
    std::fesetexceptflag(&invalid_before, FE_INVALID);
}

// A bound: a scalar or one-element value converted to the data's type.
void read_bound(c_data& cell, int32_t position, int32_t type, c_data& out) {
    check_scalar(cell, position);
    out.make_scalar(type, 0, nullptr);
    convert_element(cell.type(), cell.address(), type, out.address());
}

}  // namespace

void sf_bytscl(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_BYTSCL");
    c_data& given = *arg.args[0];
    require_defined(given.flags, 1);
    check_numeric(given, 1);
    s_scoped_cell real_parts, min_cell, max_cell, result;
    c_data* s = &given;
    if (given.type() == COMPLEX || given.type() == DCOMPLEX) {
        // Complex data is scaled as FLOAT or DOUBLE; from here s is the data to scale, while given
        // still tells the original type and whether it was an array.
        convert_to_type(given, given.type() == COMPLEX ? FLOAT : DOUBLE, real_parts.cell);
        s = &real_parts.cell;
    }
    const int32_t type = s->type();
    min_cell.cell.set_scalar_zero(type);
    max_cell.cell.set_scalar_zero(type);
    bool low_known = false, high_known = false;
    // The second argument is the lower bound and the third the upper. An undefined one is an error
    // here, while an undefined keyword below is ignored.
    if (arg.n_args >= 2) {
        require_defined(arg.args[1]->flags, 2);
        read_bound(*arg.args[1], 2, type, min_cell.cell);
        low_known = true;
    }
    if (arg.n_args >= 3) {
        require_defined(arg.args[2]->flags, 3);
        read_bound(*arg.args[2], 3, type, max_cell.cell);
        high_known = true;
    }
    uint32_t top = 255;
    int32_t nan = 0;
    // Keywords are read after the positional bounds and write to the same cells, so a defined MIN
    // or MAX wins.
    if (arg.keywords) {
        c_data* mn = keyword_slot(arg, KW_MIN);
        if (mn && is_defined(mn)) {
            read_bound(*mn, keyword_position(KW_MIN), type, min_cell.cell);
            low_known = true;
        }
        c_data* mx = keyword_slot(arg, KW_MAX);
        if (mx && is_defined(mx)) {
            read_bound(*mx, keyword_position(KW_MAX), type, max_cell.cell);
            high_known = true;
        }
        c_data* t = keyword_slot(arg, KW_TOP);
        if (t && is_defined(t)) {
            const double v = to_f8(*t, keyword_position(KW_TOP));
            // Values below 0, from 255 up, or NaN all mean 255, and the test precedes the cast so
            // that only a value in range is converted: 100.7 gives 100, while -5 and 300 give 255.
            top = v < 0 || v >= 255 || std::isnan(v) ? 255 : uint32_t(v);
        }
        nan = keyword_is_set(keyword_slot(arg, KW_NAN)) && !type_is_integer(given.type()) ? 1 : 0;
    }
    // A single element gives 0 whatever the bounds, which have been checked by now; an array input
    // still yields a one-element vector.
    if (s->n_elements() == 1) {
        if (given.is_array())
            result.cell.make_vector(BYTE, 1, false);
        else
            result.cell.set_scalar_zero(BYTE);
        arg.result->move(result.cell);
        return;
    }
    // A null pointer is passed for each known bound, so a given value is not replaced by the
    // data's.
    if (!low_known || !high_known)
        minmax_core(op_context(arg.machine), *s, low_known ? nullptr : &min_cell.cell,
                    high_known ? nullptr : &max_cell.cell, nullptr, nullptr, 0, nan, false);
    // The false asks for a cleared array, which scale depends on.
    result.cell.make_array(BYTE, *s->dims, false);
    auto* out = static_cast<uint8_t*>(result.cell.address());
    switch (type) {
#define TL_CASE(T)                                                                                         \
    case T::code:                                                                                          \
        scale<T::value>(s->n_elements(), static_cast<const T::value*>(s->address()),                      \
                        *static_cast<T::value*>(min_cell.cell.address()),                                  \
                        *static_cast<T::value*>(max_cell.cell.address()), top, nan, out);                  \
        break;
        TL_CASE(u1) TL_CASE(i1) TL_CASE(u2) TL_CASE(i2) TL_CASE(u4) TL_CASE(i4) TL_CASE(f4) TL_CASE(f8)
        TL_CASE(u8) TL_CASE(i8)
#undef TL_CASE
        default: raise_error(E_INTERN);
    }
    arg.result->move(result.cell);
}

}  // namespace tl
