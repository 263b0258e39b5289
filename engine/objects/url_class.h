// The URL class's methods and WGET.
#pragma once

namespace tl {

class c_arg;

// Each list ends with a null pointer, so a reader can walk it without a count. The names stand in
// alphabetical order.
extern const char* const kw_url_get[];
extern const char* const kw_url_put[];
extern const char* const kw_url_delete[];
extern const char* const kw_url_ftpcommand[];
extern const char* const kw_url_dirlist[];
extern const char* const kw_wget[];

// The routines share one signature: a c_arg reference comes in and nothing is returned, so results
// can only leave through that argument.
void sf_zizezuriv_init(c_arg& arg);
void sp_zizezuriv_cleanup(c_arg& arg);
void sp_zizezuriv_getproperty(c_arg& arg);
void sp_zizezuriv_setproperty(c_arg& arg);
void sp_zizezuriv_closeconnections(c_arg& arg);
void sf_zizezuriv_urlencode(c_arg& arg);
void sf_zizezuriv_urldecode(c_arg& arg);
void sf_zizezuriv_get(c_arg& arg);
void sf_zizezuriv_put(c_arg& arg);
void sp_zizezuriv_delete(c_arg& arg);
void sf_zizezuriv_ftpcommand(c_arg& arg);
void sf_zizezuriv_getftpdirlist(c_arg& arg);
void sf_wget(c_arg& arg);

}  // namespace tl
