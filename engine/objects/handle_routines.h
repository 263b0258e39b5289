// The HANDLE_* routines over the executor's tree of numbered handles (exec/handle_tree.h): each
// handle holds one value and sits in an ordered list of children under at most one parent.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_handle_create[];
extern const char* const kw_handle_info[];
extern const char* const kw_handle_move[];
extern const char* const kw_handle_value[];

void sf_handle_create(c_arg& arg);
void sp_handle_free(c_arg& arg);
void sf_handle_info(c_arg& arg);
void sp_handle_move(c_arg& arg);
void sp_handle_value(c_arg& arg);

}  // namespace tl
