// The seven parts of a URL as the transfer library splits it: scheme, user name, password,
// host, port (the scheme's default when none is written), path and query. Shared by PARSE_URL
// and the URL class.
#pragma once

#include <string>

namespace tl {

struct s_url_parts {
    std::string scheme, username, password, host, port, path, query;
};

// A part the library does not give stays empty; a text it refuses gives all parts empty.
s_url_parts parse_url_curl(const char* url);

}  // namespace tl
