/*
 * Answers questions about CDF type and status codes from two constant tables. The tables expand
 * the same .def lists that build the enums in the header, so an entry added to a list reaches
 * both. Each lookup is a linear scan, and an unknown code gets a fallback result instead of an
 * error. Calls share no changing state.
 */
#include "formats/cdf/cdf_types.h"

#include <cstring>

namespace tl::cdf {

namespace {

struct s_type_row {
    int32_t code;
    int32_t size;
    double pad;
};
constexpr s_type_row type_rows[] = {
#define TL_CDF_TYPE(name, code, size, pad) {code, size, pad},
#include "formats/cdf/cdf_types.def"
#undef TL_CDF_TYPE
};

struct s_status_row {
    int32_t value;
    const char* name;
    const char* text;
};
constexpr s_status_row status_rows[] = {
#define TL_CDF_STATUS(name, value, text) {value, #name, #name ": " text},
#include "formats/cdf/cdf_status.def"
#undef TL_CDF_STATUS
};

const s_type_row* find_type(int32_t type) {
    for (const s_type_row& row : type_rows)
        if (row.code == type) return &row;
    return nullptr;
}

// Copies exactly sizeof v bytes, so the cast at the call picks the width written. With memcpy the
// element need not be aligned for T.
template <typename T>
void store(void* element, T v) {
    std::memcpy(element, &v, sizeof v);
}

}  // namespace

int32_t type_size(int32_t type) {
    const s_type_row* row = find_type(type);
    return row ? row->size : 0;
}

void default_pad(int32_t type, void* element) {
    const s_type_row* row = find_type(type);
    // An unknown type leaves the element untouched.
    if (!row) return;
    switch (type) {
        case CDF_INT1: case CDF_BYTE: store(element, int8_t(row->pad)); break;
        case CDF_UINT1: case CDF_CHAR: case CDF_UCHAR: store(element, uint8_t(row->pad)); break;
        case CDF_INT2: store(element, int16_t(row->pad)); break;
        case CDF_UINT2: store(element, uint16_t(row->pad)); break;
        case CDF_INT4: store(element, int32_t(row->pad)); break;
        case CDF_UINT4: store(element, uint32_t(row->pad)); break;
        // A literal replaces the table's pad here because a double cannot hold this value: it
        // would round to -9223372036854775808.
        case CDF_INT8: case CDF_TIME_TT2000: store(element, int64_t(-9223372036854775807LL)); break;
        case CDF_REAL4: case CDF_FLOAT: store(element, float(row->pad)); break;
        case CDF_EPOCH16: store(element, 0.0); store(static_cast<char*>(element) + 8, 0.0); break;
        default: store(element, row->pad); break;
    }
}

const char* status_text(status s) {
    for (const s_status_row& row : status_rows)
        if (row.value == s) return row.text;
    // The recursion ends after one step, since BAD_CDFSTATUS has a row of its own in the table.
    return status_text(BAD_CDFSTATUS);
}

const char* status_name(status s) {
    for (const s_status_row& row : status_rows)
        if (row.value == s) return row.name;
    return "";
}

bool compression_known(int32_t kind) {
    return kind == NO_COMPRESSION || kind == RLE_COMPRESSION || kind == HUFF_COMPRESSION || kind == AHUFF_COMPRESSION ||
           kind == GZIP_COMPRESSION;
}

bool encoding_supported(int32_t encoding) { return encoding >= 1 && encoding <= 16 && encoding != 10; }

}  // namespace tl::cdf
