// CDF data types, encodings and statuses of our CDF library.
#pragma once

#include <cstdint>

namespace tl::cdf {

using status = int32_t;

enum e_status : int32_t {
#define TL_CDF_STATUS(name, value, text) name = value,
#include "formats/cdf/cdf_status.def"
#undef TL_CDF_STATUS
};

enum e_type : int32_t {
#define TL_CDF_TYPE(name, code, size, pad) name = code,
#include "formats/cdf/cdf_types.def"
#undef TL_CDF_TYPE
};

constexpr int32_t ROW_MAJOR = 1;
constexpr int32_t COLUMN_MAJOR = 2;
constexpr int32_t SINGLE_FILE = 1;
constexpr int32_t MULTI_FILE = 2;
constexpr int32_t NETWORK_ENCODING = 1;
constexpr int32_t IBMPC_ENCODING = 6;
constexpr int32_t HOST_ENCODING = 8;
constexpr int32_t GLOBAL_SCOPE = 1;
constexpr int32_t VARIABLE_SCOPE = 2;
constexpr int32_t NO_COMPRESSION = 0;
constexpr int32_t RLE_COMPRESSION = 1;
constexpr int32_t HUFF_COMPRESSION = 2;
constexpr int32_t AHUFF_COMPRESSION = 3;
constexpr int32_t GZIP_COMPRESSION = 5;
// How a variable's records that were never written read (files written elsewhere; ours are never
// sparse): as the pad value, or as the last record written before them.
constexpr int32_t NO_SPARSERECORDS = 0;
constexpr int32_t PAD_SPARSERECORDS = 1;
constexpr int32_t PREV_SPARSERECORDS = 2;
constexpr int32_t CDF_MAX_DIMS = 10;
constexpr int32_t CDF_VAR_NAME_LEN256 = 256;

// The element size of a type, 0 for an unknown code.
int32_t type_size(int32_t type);
// The type's default pad value written into one element (host form).
void default_pad(int32_t type, void* element);
// "NAME: explanation" of a status; "BAD_CDFSTATUS: ..." for an unknown one.
const char* status_text(status s);
// The library's status name alone (empty for an unknown status).
const char* status_name(status s);
// The compressions a block or file may have (none included).
bool compression_known(int32_t kind);
// The encodings a file may have.
bool encoding_supported(int32_t encoding);

}  // namespace tl::cdf
