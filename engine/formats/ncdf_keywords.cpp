// The NCDF_* keyword lists live in the engine: the routine table answers with them before the
// netCDF side is loaded.
#include "formats/ncdf_attributes.h"
#include "formats/ncdf_files.h"
#include "formats/ncdf_variables.h"

namespace tl {

// In these lists a keyword's place, counted from 0, is the slot number by which its routine asks
// for it, and a null pointer ends each list. Moving an entry means changing the routine's slot
// numbers as well.
const char* const kw_ncdf_attput[] = {"byte", "char", "double", "float", "global", "int64", "length",
                                      "long", "short", "string", "ubyte", "uint64", "ulong", "ushort",
                                      nullptr};
const char* const kw_ncdf_global[] = {"global", nullptr};
const char* const kw_ncdf_attcopy[] = {"in_global", "out_global", nullptr};
const char* const kw_ncdf_open[] = {"nowrite", "write", nullptr};
const char* const kw_ncdf_create[] = {"clobber", "netcdf3_64bit", "netcdf4_format", "noclobber", nullptr};
const char* const kw_ncdf_control[] = {"abort", "endef", "fill", "nofill", "noverbose",
                                       "oldfill", "redef", "sync", "verbose", nullptr};
const char* const kw_ncdf_dimdef[] = {"unlimited", nullptr};
const char* const kw_ncdf_dimidsinq[] = {"include_parents", nullptr};
const char* const kw_ncdf_unlimdimsinq[] = {"count", nullptr};
// The order must match the KW_DEF_ numbers in ncdf_variables.cpp: "gzip" is at place 6, as
// KW_DEF_GZIP is.
const char* const kw_ncdf_vardef[] = {"byte", "char", "chunk_dimensions", "contiguous", "double", "float",
                                      "gzip", "int64", "long", "short", "shuffle", "string",
                                      "ubyte", "uint64", "ulong", "ushort", nullptr};
const char* const kw_ncdf_varput[] = {"count", "offset", "stride", nullptr};
const char* const kw_ncdf_varget[] = {"count", "offset", "stride", nullptr};
// OFFSET is at slot 0 here but at slot 1 in the two lists above, so NCDF_VARGET1 cannot use
// KW_OFFSET.
const char* const kw_ncdf_varget1[] = {"offset", nullptr};

}  // namespace tl
