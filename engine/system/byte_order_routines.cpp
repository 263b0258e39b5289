/*
 * Swaps byte order in place by two routes. sp_byteorder takes one unit width from its keywords and
 * hands the raw storage of its arguments to reverse_units, whatever their type. The other two
 * routines go through swap_value_bytes, which walks a value block by block and takes the width
 * from the type of each block. The keyword enum, the operation table and the name lists are tied
 * together by slot number, so they have to change together.
 */
#include "system/byte_order_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/data_walker.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "system/system_args.h"

#include <algorithm>

namespace tl {

using routine_args::follow;
using routine_args::keyword;

const char* const kw_byteorder[] = {"dtoxdr", "ftoxdr", "htonl", "htons", "l64swap", "lswap", "ntohl", "ntohs",
                                    "sswap", "swap_if_big_endian", "swap_if_little_endian", "xdrtod", "xdrtof",
                                    nullptr};
const char* const kw_swap_endian[] = {"swap_if_big_endian", "swap_if_little_endian", nullptr};

namespace {

// Values are positions in kw_byteorder, so the order here must follow that sorted list.
enum e_byteorder_kw : int32_t {
    KW_DTOXDR, KW_FTOXDR, KW_HTONL, KW_HTONS, KW_L64SWAP, KW_LSWAP, KW_NTOHL, KW_NTOHS, KW_SSWAP,
    KW_SWAP_IF_BIG, KW_SWAP_IF_LITTLE, KW_XDRTOD, KW_XDRTOF,
};

struct s_operation {
    int32_t keyword;
    int32_t width;
};

// The two SWAP_IF keywords are absent because they decide whether to swap, not how wide a unit is.
constexpr s_operation operations[] = {
    {KW_DTOXDR, 8}, {KW_FTOXDR, 4}, {KW_HTONL, 4}, {KW_HTONS, 2}, {KW_L64SWAP, 8}, {KW_LSWAP, 4},
    {KW_NTOHL, 4},  {KW_NTOHS, 2},  {KW_SSWAP, 2}, {KW_XDRTOD, 8}, {KW_XDRTOF, 4},
};

// A tail shorter than width stays untouched: 6 bytes at width 4 reverse bytes 0 to 3 and leave 4
// and 5.
void reverse_units(uint8_t* data, int64_t bytes, int32_t width) {
    for (int64_t k = 0; k + width <= bytes; k += width) std::reverse(data + k, data + k + width);
}

// The width each element part is swapped by: a complex number swaps its halves apart.
int32_t part_width(int32_t type) {
    if (type == COMPLEX) return 4;
    if (type == DCOMPLEX) return 8;
    if (type == STRING || type == STRUCT) return 1;
    return type_size(type);
}

// SWAP_IF_BIG_ENDIAN (both raise E_KEYCOMB): this processor is little-endian, so nothing to do.
bool skip_on_little_endian(c_arg& arg, int32_t big, int32_t little) {
    return routine_args::exclusive_keyword_pair(arg, big, little) == 1;
}

}  // namespace

void swap_value_bytes(c_data& value) {
    c_data_walker walker(&value);
    s_walk_output out;
    try {
        for (;;) {
            walker.next(out);
            // Data is handled before is_done is tested, so a block delivered by the final step is
            // swapped too.
            if (out.data && out.count > 0) {
                if (out.type == POINTER || out.type == OBJREF)
                    raise_error_arg_text(E_INVTYPE, 1, message_type_name(uint32_t(out.type)));
                const int32_t width = part_width(out.type);
                if (width > 1)
                    reverse_units(static_cast<uint8_t*>(out.data), out.count * type_size(out.type), width);
            }
            if (out.is_done()) break;
        }
    } catch (...) {
        // The walk output is released by hand on both exits, including the E_INVTYPE raised above.
        out.release();
        throw;
    }
    out.release();
}

void sp_byteorder(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_BYTEORDER");
    // With no operation keyword the units are 2 bytes wide.
    int32_t width = 2;
    int32_t chosen = -1;
    for (const s_operation& op : operations) {
        if (!keyword_is_set(keyword(arg, op.keyword))) continue;
        if (chosen >= 0) routine_args::raise_keyword_clash(arg, chosen, op.keyword);
        chosen = op.keyword;
        width = op.width;
    }
    // These three swap regardless of the SWAP_IF keywords, which are then not even examined.
    const bool explicit_swap = chosen == KW_LSWAP || chosen == KW_L64SWAP || chosen == KW_SSWAP;
    if (!explicit_swap && skip_on_little_endian(arg, KW_SWAP_IF_BIG, KW_SWAP_IF_LITTLE)) return;
    for (int32_t i = 0; i < arg.n_args; ++i) {
        c_data& v = follow(arg.args[i]);
        check_numeric(v, i + 1);
        int64_t count = 0;
        // The comma expression sets count to 1 for a scalar before yielding its address.
        void* data = v.is_array() ? count_data(v, count) : (count = 1, v.address());
        reverse_units(static_cast<uint8_t*>(data), count * element_size(v), width);
    }
}

void sp_swap_endian_inplace(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_SWAP_ENDIAN_INPLACE");
    c_data& v = follow(arg.args[0]);
    if (!v.is_defined()) raise_error_arg(E_UNDEF, 1);
    if (skip_on_little_endian(arg, 0, 1)) return;
    swap_value_bytes(v);
}

void sf_swap_endian(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_SWAP_ENDIAN");
    c_data& v = follow(arg.args[0]);
    if (!v.is_defined()) raise_error_arg(E_UNDEF, 1);
    // The result is filled before the skip test, so a skipped swap still returns the value
    // unchanged.
    arg.result->assign_or_take(v);
    if (skip_on_little_endian(arg, 0, 1)) return;
    swap_value_bytes(*arg.result);
}

}  // namespace tl
