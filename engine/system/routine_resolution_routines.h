// Routines over the routine registry and the search path: compiling routines on request
// (RESOLVE_ROUTINE, RESOLVE_ALL), where compiled routines came from (ROUTINE_FILEPATH,
// ROUTINE_DIR), path lists (EXPAND_PATH), the path cache (PATH_CACHE), second names (TL_ALIAS)
// and a few session settings (TL_CONTROL).
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_expand_path[];
extern const char* const kw_routine_filepath[];
extern const char* const kw_path_cache[];
extern const char* const kw_resolve_all[];
extern const char* const kw_resolve_routine[];
extern const char* const kw_tl_alias[];
extern const char* const kw_tl_control[];

void sf_expand_path(c_arg& arg);
void sf_routine_dir(c_arg& arg);
void sf_routine_filepath(c_arg& arg);
void sp_path_cache(c_arg& arg);
void sp_resolve_all(c_arg& arg);
void sp_resolve_routine(c_arg& arg);
void sp_tl_alias(c_arg& arg);
void sp_tl_control(c_arg& arg);

}  // namespace tl
