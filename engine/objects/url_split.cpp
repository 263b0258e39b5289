/*
 * Splits a URL text into its parts with libcurl's own URL parser; a text it refuses yields empty
 * parts, not an error.
 */
#include "objects/url_split.h"

#include <curl/curl.h>

namespace tl {

namespace {

struct s_url_handle {
    CURLU* h = curl_url();
    ~s_url_handle() {
        if (h) curl_url_cleanup(h);
    }
};

std::string part(CURLU* h, CURLUPart which) {
    char* text = nullptr;
    // Fills in the scheme's default port when the text names none, so https gives "443".
    // Percent-encoding stays as written, and libcurl's string is copied before being freed.
    if (curl_url_get(h, which, &text, CURLU_DEFAULT_PORT) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace

s_url_parts parse_url_curl(const char* url) {
    s_url_parts p;
    s_url_handle u;
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, url, 0) != CURLUE_OK) return p;
    p.scheme = part(u.h, CURLUPART_SCHEME);
    p.username = part(u.h, CURLUPART_USER);
    p.password = part(u.h, CURLUPART_PASSWORD);
    p.host = part(u.h, CURLUPART_HOST);
    p.port = part(u.h, CURLUPART_PORT);
    p.path = part(u.h, CURLUPART_PATH);
    p.query = part(u.h, CURLUPART_QUERY);
    return p;
}

}  // namespace tl
