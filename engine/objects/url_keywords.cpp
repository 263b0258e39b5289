// The keyword lists of the URL transfer routines live in the engine: the routine table answers
// with them before the side is loaded.
#include "objects/url_class.h"

namespace tl {

const char* const kw_url_get[] = {"buffer", "filename", "ftp_explicit_ssl", "string_array", "url", nullptr};
const char* const kw_url_put[] = {"buffer", "filename", "ftp_explicit_ssl", "post", "string_array", "url", nullptr};
const char* const kw_url_delete[] = {"url", nullptr};
const char* const kw_url_ftpcommand[] = {"ftp_explicit_ssl", "url", nullptr};
const char* const kw_url_dirlist[] = {"ftp_explicit_ssl", "short", "url", nullptr};
const char* const kw_wget[] = {"buffer", "directory", "filename", "string_array", nullptr};

}  // namespace tl
