// The URL class's native object: its properties, the URL it assembles from its parts, and one
// libcurl request prepared, performed and tidied. User code run by the progress callback is
// caught there: the transfer is aborted and the error raised again once libcurl has returned.
#pragma once

#include "core/data_cell.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace tl {

class c_arg;
class c_machine;
class c_session;

enum e_url_protocol : int32_t { URL_FTP, URL_FTPS, URL_HTTP, URL_HTTPS, URL_SFTP, URL_SCP };

class c_neturl {
public:
    // properties
    int32_t authentication = 0, connect_timeout = 180, encode = 0, ftp_connection_mode = 1;
    int32_t proxy_authentication = 0, response_code = 0, ssl_verify_host = 1, ssl_verify_peer = 1;
    int32_t ssl_version = 0, timeout = 1800, verbose = 0;
    c_data callback_data;
    c_data headers;
    std::string callback_function, proxy_hostname, proxy_password, proxy_port = "80", proxy_username;
    std::string response_filename, response_header, ssl_certificate_file;
    std::string scheme = "http", hostname, path, port = "80", query, username, password;

    // request state
    CURL* easy = nullptr;
    curl_slist* list = nullptr;
    c_session* session = nullptr;
    c_machine* machine = nullptr;
    int32_t output_kind = 1;  // 1 a file, else the body buffer
    std::string output_file, upload_file, body;
    FILE* download = nullptr;
    FILE* upload = nullptr;
    const uint8_t* upload_memory = nullptr;
    int64_t upload_left = 0;
    int32_t protocol = URL_HTTP;
    int32_t progress_function = 0;
    bool progress_active = false;
    bool explicit_ssl = false;
    int32_t initialised = 0;
    bool busy = false;    // a request runs
    bool doomed = false;  // CLEANUP came from the progress function: deleted after the request
    std::exception_ptr pending;
    std::string error_text;

    c_neturl();
    ~c_neturl();
    c_neturl(const c_neturl&) = delete;
    c_neturl& operator=(const c_neturl&) = delete;
};

// The URL of the object's parts, a non-empty URL text's parts overriding them; sets the protocol.
std::string neturl_parse(c_neturl& u, const std::string& url_text);
void neturl_setup_request(c_neturl& u);
// Every option of a request is set through here (the unit tests watch it).
extern CURLcode (*neturl_option_hook)(CURL* easy, CURLoption option, const void* value, long number);
void neturl_set(c_neturl& u, CURLoption option, long value);
void neturl_set(c_neturl& u, CURLoption option, const char* value);
void neturl_set(c_neturl& u, CURLoption option, void* value);
void neturl_set_large(c_neturl& u, CURLoption option, curl_off_t value);
void neturl_install_write(c_neturl& u);
void neturl_install_read(c_neturl& u);
// Runs the request; false when the progress function aborted it.
bool neturl_perform(c_neturl& u);
void neturl_after_request(c_neturl& u);
void neturl_close_connections(c_neturl& u);

// The object's native object, its URL parts refreshed from the object's fields.
c_neturl& neturl_self(c_arg& arg);
// The body as lines (a CR before each LF dropped); an empty body gives the empty string.
void neturl_lines(const std::string& body, c_data& out);

}  // namespace tl
