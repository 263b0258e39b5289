// The keyword lists of the CDF routines live in the engine: the routine table answers
// with them before the side is loaded.
#include "formats/cdf_files.h"
#include "formats/cdf_variables.h"
#include "formats/cdf_attributes.h"
#include "formats/cdf_epochs.h"
#include "formats/cdf_settings.h"

namespace tl {

// Routines reach their keywords by position in these lists, counted from 0, and nullptr ends each
// list. Here readonly is slot 0, which sf_cdf_open tests.
const char* const kw_cdf_open[] = {"readonly", nullptr};
// Expands the same list as create_keywords in cdf_files.cpp, so the slots agree without any upkeep
// by hand.
const char* const kw_cdf_create[] = {
#define TL_CDF_CREATE_KEYWORD(name, code) #name,
#include "formats/cdf_create_keywords.def"
#undef TL_CDF_CREATE_KEYWORD
    nullptr};
const char* const kw_cdf_doc[] = {"increment", nullptr};
// Must match the order of the enum in sp_cdf_lib_info.
const char* const kw_cdf_lib_info[] = {"copyright", "increment", "release", "subincrement", "version", nullptr};
// The switches in cdf_files.cpp pass slot 1, yes, as the first of the pair and slot 0, no, as the
// second.
const char* const kw_cdf_yes_no[] = {"no", "yes", nullptr};
const char* const kw_cdf_set_md5checksum[] = {"remove", nullptr};
// The seventeen type names fill slots 1 to 17 here, after allocaterecs. kw_cdf_attput has them in
// the same order but from slot 0, so a slot found in one list is off by one in the other.
const char* const kw_cdf_varcreate[] = {
    "allocaterecs", "cdf_byte",   "cdf_char",   "cdf_double", "cdf_epoch",       "cdf_float",  "cdf_int1",   "cdf_int2",
    "cdf_int4",     "cdf_int8",   "cdf_long_epoch", "cdf_real4", "cdf_real8",    "cdf_time_tt2000", "cdf_uchar",
    "cdf_uint1",    "cdf_uint2",  "cdf_uint4",  "dimensions", "numelem",         "rec_novary", "rec_vary",   "zvariable",
    nullptr};
const char* const kw_cdf_zvariable[] = {"zvariable", nullptr};
// The same name has different slots in the three lists that follow: rec_start is 4 here, 5 in
// kw_cdf_varget and 1 in kw_cdf_varget1.
const char* const kw_cdf_varput[] = {"count", "interval", "offset", "rec_interval", "rec_start", "zvariable", nullptr};
const char* const kw_cdf_varget[] = {"count",  "interval",        "offset",    "rec_count", "rec_interval",
                                     "rec_start", "string", "to_column_major", "zvariable", nullptr};
const char* const kw_cdf_varget1[] = {"offset", "rec_start", "string", "zvariable", nullptr};
const char* const kw_cdf_attcreate[] = {"global_scope", "variable_scope", nullptr};
const char* const kw_cdf_attzvariable[] = {"zvariable", nullptr};
const char* const kw_cdf_attput[] = {"cdf_byte",  "cdf_char",  "cdf_double", "cdf_epoch",       "cdf_float", "cdf_int1",
                                     "cdf_int2",  "cdf_int4",  "cdf_int8",   "cdf_long_epoch",  "cdf_real4", "cdf_real8",
                                     "cdf_time_tt2000", "cdf_uchar", "cdf_uint1", "cdf_uint2", "cdf_uint4", "zvariable",
                                     nullptr};
const char* const kw_cdf_attget[] = {"cdf_type", "zvariable", nullptr};
// The first two slots equal those of kw_cdf_epoch16; tointeger and tt2000 exist only here.
const char* const kw_cdf_epoch[] = {"breakdown_epoch", "compute_epoch", "tointeger", "tt2000", nullptr};
const char* const kw_cdf_epoch16[] = {"breakdown_epoch", "compute_epoch", nullptr};
const char* const kw_cdf_encode[] = {"epoch", nullptr};
const char* const kw_cdf_epoch_diff[] = {"micro_seconds", "milli_seconds", nullptr};
// Slot for slot the order of e_control in cdf_settings.cpp, from attribute at 0 to zvariable at
// 25. A name added to one without the other shifts every later keyword.
const char* const kw_cdf_control[] = {
    "attribute",          "get_attr_info",       "get_cachesize",        "get_copyright",     "get_filename",
    "get_format",         "get_negtoposfp0_mode", "get_numattrs",        "get_readonly_mode", "get_rvar_cachesize",
    "get_var_info",       "get_zmode",           "get_zvar_cachesize",   "set_cachesize",     "set_extendrecs",
    "set_initialrecs",    "set_negtoposfp0_mode", "set_padvalue",        "set_readonly_mode", "set_rvar_cachesize",
    "set_rvars_cachesize", "set_zmode",          "set_zvar_cachesize",   "set_zvars_cachesize", "variable",
    "zvariable",          nullptr};
// Bound in the same way to e_compression, with variable at slot 10 and zvariable at 11.
const char* const kw_cdf_compression[] = {
    "get_compression",     "get_gzip_level",  "get_var_blockingfactor", "get_var_compression",
    "get_var_gzip_level",  "set_compression", "set_gzip_level",         "set_var_blockingfactor",
    "set_var_compression", "set_var_gzip_level", "variable",            "zvariable", nullptr};

}  // namespace tl
