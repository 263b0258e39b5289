// The keyword lists of the HDF routines live in the engine: the routine table answers
// with them before the side is loaded.
#include "formats/hdf_data.h"
#include "formats/hdf_files.h"
#include "formats/hdf_frame.h"

namespace tl {

// Each list here is in alphabetical order and closed by a null pointer. A new keyword has to go in
// at its sorted place, which moves the positions of those behind it.
const char* const kw_hdf_sd_hyperslab[] = {"count", "noreverse", "start", "stride", nullptr};
const char* const kw_hdf_sd_attrinfo[] = {"count", "data", "hdf_type", "name", "type", nullptr};
const char* const kw_hdf_sd_dimget[] = {"compatibility", "count", "format", "label", "name",
                                        "nattr",         "scale", "type",   "unit",  nullptr};
const char* const kw_hdf_sd_dimset[] = {"bw_incomp", "format", "label", "name", "scale", "unit", nullptr};
const char* const kw_hdf_lib_info[] = {"major", "minor", "release", "version", nullptr};
const char* const kw_hdf_sd_start[] = {"create", "rdwr", "read", nullptr};
// Positions hold for one list only: "fill" is at 3 here and at 2 in kw_hdf_sd_setinfo.
const char* const kw_hdf_sd_getinfo[] = {"caldata", "coordsys", "dims",  "fill",     "format", "hdf_type", "label",
                                         "name",    "natts",    "ndims", "noreverse", "range", "type",     "unit",
                                         nullptr};
const char* const kw_hdf_sd_setinfo[] = {"caldata", "coordsys", "fill", "format", "label", "range", "unit", nullptr};
const char* const kw_hdf_sd_setcompress[] = {"effort", nullptr};
const char* const kw_hdf_sd_setextfile[] = {"offset", nullptr};
// Indexed by the KW_TYPE_ constants of hdf_frame.h, so both must keep the same order:
// KW_TYPE_HDF_TYPE is 14 and "hdf_type" is entry 14. hdf_type_from_keywords also takes the names
// in its clash error from here.
const char* const kw_hdf_type_keywords[] = {
    "byte",         "dfnt_char8", "dfnt_float32", "dfnt_float64", "dfnt_int16", "dfnt_int32", "dfnt_int64",
    "dfnt_int8",    "dfnt_uint16", "dfnt_uint32", "dfnt_uint64",  "dfnt_uint8", "double",     "float",
    "hdf_type",     "int",        "long",         "short",        "string",     nullptr};

}  // namespace tl
