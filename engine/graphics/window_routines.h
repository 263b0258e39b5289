// WINDOW, WSET, WDELETE and WSHOW; their work lies with the windows on the Qt side.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_window[];
extern const char* const kw_wshow[];

void sp_window(c_arg& arg);
void sp_wset(c_arg& arg);
void sp_wdelete(c_arg& arg);
void sp_wshow(c_arg& arg);

}  // namespace tl
