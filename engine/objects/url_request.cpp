/*
 * Builds a URL from an object's stored parts and an optional URL text, prepares a libcurl handle
 * for it, runs the transfer and tidies up. neturl_parse has to come before neturl_setup_request,
 * because setup branches on the protocol it stores; neturl_perform comes last. libcurl holds the
 * c_neturl itself as user pointer, so the callbacks hand bytes, errors and the doomed flag back
 * through its fields. The easy handle outlives a request so that its connections can be reused,
 * and live_requests tracks the objects still to be deleted at teardown.
 */
#include "objects/url_request.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "host/host_files.h"
#include "objects/class_def.h"
#include "objects/heap.h"
#include "objects/url_split.h"
#include "session/module_hooks.h"
#include "session/routine_registry.h"
#include "session/session_services.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace tl {

using routine_args::follow;

namespace {

// libcurl numbers its options by argument type: longs below 10000, pointers and functions from
// 10000, curl_off_t from 30000. The highest band is tested first, since a large option would also
// pass the pointer test. CURLOPT_TIMEOUT (13) thus takes number, CURLOPT_PROXY (10004) takes
// value.
CURLcode set_option(CURL* easy, CURLoption option, const void* value, long number) {
    if (option >= CURLOPTTYPE_OFF_T) {
        curl_off_t v;
        std::memcpy(&v, &value, sizeof v);
        return curl_easy_setopt(easy, option, v);
    }
    if (option >= CURLOPTTYPE_OBJECTPOINT) return curl_easy_setopt(easy, option, value);
    return curl_easy_setopt(easy, option, number);
}

// An error raised by file_info counts as "not there", so a failed lookup during setup leads to the
// fallback bundle instead of ending the request.
bool file_exists(const std::string& path) {
    try {
        return file_info(path.c_str()).exists != 0;
    } catch (const c_error&) {
        return false;
    }
}

size_t header_line(char* data, size_t size, size_t count, void* user) {
    auto& u = *static_cast<c_neturl*>(user);
    const size_t n = size * count;
    // A status line starts a new response, so after a redirect from 301 to 200 only the headers of
    // the 200 remain. The length test comes first because data has no terminating null.
    if (n > 5 && std::memcmp(data, "HTTP/", 5) == 0) u.response_header.clear();
    u.response_header.append(data, n);
    return n;
}

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto& u = *static_cast<c_neturl*>(user);
    const size_t n = size * count;
    if (u.output_kind != 1) {
        u.body.append(data, n);
        return n;
    }
    // The file is opened at the first body bytes, so a request that fails before then leaves an
    // existing file untouched. Returning 0 for a non-empty block makes libcurl stop with a write
    // error.
    if (!u.download) {
        u.download = std::fopen(u.output_file.c_str(), "wb");
        if (!u.download) return 0;
    }
    return std::fwrite(data, 1, n, u.download);
}

size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
    auto& u = *static_cast<c_neturl*>(user);
    size_t n = size * count;
    // upload_left caps what is handed over: with 10 bytes left and room for 16384, the first call
    // gives 10 and the next gives 0, which libcurl takes as the end of the upload.
    if (int64_t(n) > u.upload_left) n = size_t(u.upload_left);
    if (n == 0) return 0;
    if (u.upload_memory) {
        std::memcpy(buffer, u.upload_memory, n);
        u.upload_memory += n;
    } else {
        if (!u.upload) {
            u.upload = std::fopen(u.upload_file.c_str(), "rb");
            if (!u.upload) return CURL_READFUNC_ABORT;
        }
        n = std::fread(buffer, 1, n, u.upload);
    }
    u.upload_left -= int64_t(n);
    return n;
}

// Calls the user's function with a status string, five counts and the callback data. Its answer
// has the opposite sense to libcurl's: 0 stops the transfer, which is returned as 1, and any other
// number lets it go on. An exception must not unwind through libcurl's C frames, so it is parked
// in pending for neturl_perform to rethrow.
int progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto& u = *static_cast<c_neturl*>(user);
    if (u.pending || u.doomed) return 1;
    try {
        s_scoped_cell status, counts, result;
        status.cell.make_vector(STRING, 1, false);
        counts.cell.make_vector(LONG64, 5, false);
        auto* v = static_cast<int64_t*>(counts.cell.address());
        v[0] = 1;
        v[1] = dltotal;
        v[2] = dlnow;
        v[3] = ultotal;
        v[4] = ulnow;
        u.machine->call_function_3(u.progress_function, status.cell, counts.cell, u.callback_data, result.cell);
        // The user's function may have cleaned up this very object. Its answer no longer matters
        // then, and the transfer is stopped so that neturl_perform can delete the object.
        if (u.doomed) return 1;
        // The function's answer is no argument of the method: the message names it.
        if (!result.cell.is_defined()) raise_error_text(E_UNDEF, function_result_text);
        if (result.cell.n_elements() != 1) raise_error_text(E_SCALAR, function_result_text);
        if (result.cell.type() == STRING || result.cell.type() == STRUCT || result.cell.type() == OBJREF ||
            result.cell.type() == POINTER)
            raise_error_text(E_NUM, function_result_text);
        return to_f8(result.cell, 0) == 0 ? 1 : 0;
    } catch (...) {
        u.pending = std::current_exception();
        return 1;
    }
}

// Only a key already recorded for the host is accepted.
int known_host_key(CURL*, const curl_khkey*, const curl_khkey*, enum curl_khmatch match, void*) {
    return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

// The order must match e_url_protocol, because neturl_parse stores the index found here as the
// protocol: "HTTPS" is at 3, which is URL_HTTPS. A new entry also needs the loop bound there
// raised.
constexpr const char* protocol_names[] = {"FTP", "FTPS", "HTTP", "HTTPS", "SFTP", "SCP"};
constexpr const char* fallback_bundle = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

namespace {

std::unordered_set<c_neturl*> live_requests;

// The session's teardown: objects no CLEANUP released (the heap is gone by then).
void url_module_hook(int32_t code) {
    if (code != 1) return;
    // Works on a copy because each delete erases its object from live_requests, which would
    // invalidate an iterator over the set itself.
    const std::unordered_set<c_neturl*> left = live_requests;
    for (c_neturl* u : left) {
        u->callback_data.forget();
        delete u;
    }
}

}  // namespace

CURLcode (*neturl_option_hook)(CURL* easy, CURLoption option, const void* value, long number) = set_option;

c_neturl::c_neturl() {
    live_requests.insert(this);
    module_hooks.url_module = url_module_hook;
    callback_data.init();
    callback_data.set_long(0);
    headers.init();
    // One empty string means no extra headers: setup sends a single line only if its length is
    // above 0.
    headers.set_empty_string();
}

c_neturl::~c_neturl() {
    live_requests.erase(this);
    neturl_close_connections(*this);
    callback_data.undef();
    headers.undef();
}

// The argument's type picks the overload, so numbers are passed as long: a plain literal 0 would
// be ambiguous between the long and the pointer versions.
void neturl_set(c_neturl& u, CURLoption option, long value) { neturl_option_hook(u.easy, option, nullptr, value); }
void neturl_set(c_neturl& u, CURLoption option, const char* value) { neturl_option_hook(u.easy, option, value, 0); }
void neturl_set(c_neturl& u, CURLoption option, void* value) { neturl_option_hook(u.easy, option, value, 0); }
// The hook has no 64-bit integer parameter, so the value's bits travel in the pointer and
// set_option copies them back. This relies on pointers being as wide as curl_off_t.
void neturl_set_large(c_neturl& u, CURLoption option, curl_off_t value) {
    const void* p;
    std::memcpy(&p, &value, sizeof p);
    neturl_option_hook(u.easy, option, p, 0);
}

std::string neturl_parse(c_neturl& u, const std::string& url_text) {
    std::string scheme = u.scheme, user = u.username, pass = u.password, host = u.hostname, port = u.port,
                path = u.path, query = u.query;
    bool slash_before_query = false;
    if (!url_text.empty()) {
        const size_t q = url_text.find('?');
        slash_before_query = q != std::string::npos && q > 0 && url_text[q - 1] == '/';
        s_url_parts p = parse_url_curl(url_text.c_str());
        auto take = [](std::string& to, const std::string& from) {
            if (!from.empty()) to = from;
        };
        take(scheme, p.scheme);
        take(user, p.username);
        take(pass, p.password);
        take(host, p.host);
        take(port, p.port);
        take(path, p.path);
        take(query, p.query);
    }
    std::string upper = scheme;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    int32_t found = -1;
    for (int32_t i = 0; i < 6; ++i)
        if (upper == protocol_names[i]) found = i;
    if (found < 0) raise_error_text(E_INTERN, "invalid URL scheme");
    u.protocol = found;
    if (port == "80") port.clear();
    // One leading "/" on the path, whether it came from a property or from a URL text.
    size_t lead = 0;
    while (lead < path.size() && path[lead] == '/') ++lead;
    // All leading slashes go, and one is put back when the URL is assembled: "//a" becomes "/a". A
    // path of slashes alone ends up empty, and lead still records that a "/" is due.
    path.erase(0, lead > 0 ? lead : 0);
    std::string url;
    if (!scheme.empty()) url += scheme + "://";
    if (!user.empty()) {
        url += user;
        if (!pass.empty()) url += ":" + pass;
        url += "@";
    }
    url += host;
    if (!port.empty()) url += ":" + port;
    if (!path.empty()) url += "/" + path;
    else if (lead > 0) url += "/";
    if (!query.empty()) {
        if (slash_before_query && (url.empty() || url.back() != '/')) url += "/";
        url += "?" + query;
    }
    if (url.empty()) raise_error_text(E_INTERN, "invalid URL");
    return url;
}

void neturl_setup_request(c_neturl& u) {
    if (!u.easy) {
        u.easy = curl_easy_init();
        if (!u.easy) raise_error_text(E_INTERN, "curl failed");
    } else {
        // The reset drops the previous request's options, among them pointers to data already
        // freed, but keeps open connections for reuse.
        curl_easy_reset(u.easy);
    }
    u.pending = nullptr;
    if (u.protocol == URL_FTPS || u.protocol == URL_HTTPS || u.protocol == URL_SFTP || u.protocol == URL_SCP)
        u.explicit_ssl = true;
    if (!u.proxy_hostname.empty()) {
        neturl_set(u, CURLOPT_PROXY, u.proxy_hostname.c_str());
        if (!u.proxy_port.empty()) neturl_set(u, CURLOPT_PROXYPORT, long(std::atol(u.proxy_port.c_str())));
        if (u.proxy_authentication != 0) {
            // Only the two lowest bits pass, libcurl's Basic (1) and Digest (2): 3 offers both, 4
            // becomes 0. The same mask is applied to authentication below.
            neturl_set(u, CURLOPT_PROXYAUTH, long(u.proxy_authentication & 3));
            if (!u.proxy_username.empty()) {
                std::string both = u.proxy_username;
                if (!u.proxy_password.empty()) both += ":" + u.proxy_password;
                // libcurl copies string options, so the local string may go out of scope here. The
                // header list is not copied and has to live until the transfer ends.
                neturl_set(u, CURLOPT_PROXYUSERPWD, both.c_str());
            }
        }
    } else {
        neturl_set(u, CURLOPT_PROXY, "");  // no proxy from the environment
    }
    neturl_set(u, CURLOPT_CONNECTTIMEOUT, long(u.connect_timeout));
    neturl_set(u, CURLOPT_TIMEOUT, long(u.timeout));
    neturl_set(u, CURLOPT_HEADERFUNCTION, reinterpret_cast<void*>(header_line));
    neturl_set(u, CURLOPT_HEADERDATA, static_cast<void*>(&u));
    neturl_set(u, CURLOPT_FOLLOWLOCATION, 1L);
    neturl_set(u, CURLOPT_MAXREDIRS, 30L);
    neturl_set(u, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp,ftps");
    neturl_set(u, CURLOPT_HTTPAUTH, long(u.authentication & 3));
    if (u.protocol == URL_FTP || u.protocol == URL_FTPS) {
        // "-" asks for active FTP with the machine's default address; without this option libcurl
        // uses passive mode.
        if (u.ftp_connection_mode == 1) neturl_set(u, CURLOPT_FTPPORT, "-");
        // Explicit TLS is required, never a fallback that sends the password in the clear.
        if (u.explicit_ssl) neturl_set(u, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    }
    if (u.protocol == URL_HTTP || u.protocol == URL_HTTPS) {
        const int64_t n = u.headers.n_elements();
        auto* lines = static_cast<c_string<32>*>(u.headers.address());
        if (u.headers.type() == STRING && (n > 1 || (n == 1 && lines[0].length() > 0))) {
            for (int64_t i = 0; i < n; ++i) u.list = curl_slist_append(u.list, std::string(lines[i].text(), lines[i].length()).c_str());
            neturl_set(u, CURLOPT_HTTPHEADER, static_cast<void*>(u.list));
        }
    }
    if (u.protocol == URL_SFTP || u.protocol == URL_SCP) {
        const std::string known = std::string(home_dir().c_str()) + "/.ssh/known_hosts";
        neturl_set(u, CURLOPT_SSH_KNOWNHOSTS, known.c_str());
        neturl_set(u, CURLOPT_SSH_KEYFUNCTION, reinterpret_cast<void*>(known_host_key));
    }
    if (u.progress_active) {
        if (!u.session) raise_error(E_INTERN);
        u.progress_function = resolve_routine(*u.session, u.callback_function.c_str(), routine_kind_function, 2, false);
        neturl_set(u, CURLOPT_XFERINFOFUNCTION, reinterpret_cast<void*>(progress));
        neturl_set(u, CURLOPT_XFERINFODATA, static_cast<void*>(&u));
        neturl_set(u, CURLOPT_NOPROGRESS, 0L);
    }
    // HTTP answers of 400 and above become a libcurl error, so neturl_perform raises an error for
    // a 404 instead of returning its body.
    neturl_set(u, CURLOPT_FAILONERROR, 1L);
    const std::string default_bundle = std::string(u.session ? install_directory(*u.session) : "") + "/resources/cacert.pem";
    if (u.ssl_certificate_file == default_bundle && !file_exists(default_bundle)) {
        neturl_set(u, CURLOPT_CAINFO, fallback_bundle);
        neturl_set(u, CURLOPT_CAPATH, "/etc/ssl/certs");
    } else {
        neturl_set(u, CURLOPT_CAINFO, u.ssl_certificate_file.c_str());
    }
    // The certificate checks hold for every TLS request, FTPS and explicit FTP TLS included.
    neturl_set(u, CURLOPT_SSL_VERIFYHOST, u.ssl_verify_host ? 2L : 0L);
    neturl_set(u, CURLOPT_SSL_VERIFYPEER, u.ssl_verify_peer ? 1L : 0L);
    neturl_set(u, CURLOPT_SSL_VERIFYSTATUS, 0L);
    neturl_set(u, CURLOPT_SSLVERSION, long(u.ssl_version));
    if (u.verbose) neturl_set(u, CURLOPT_VERBOSE, 1L);
    u.body.clear();
    u.response_header.clear();
    u.response_filename.clear();
}

void neturl_install_write(c_neturl& u) {
    neturl_set(u, CURLOPT_WRITEFUNCTION, reinterpret_cast<void*>(write_body));
    neturl_set(u, CURLOPT_WRITEDATA, static_cast<void*>(&u));
}

void neturl_install_read(c_neturl& u) {
    neturl_set(u, CURLOPT_READFUNCTION, reinterpret_cast<void*>(read_upload));
    neturl_set(u, CURLOPT_READDATA, static_cast<void*>(&u));
}

// Returns true on success and false on a libcurl abort with no parked error; other failures raise.
// When doomed is set the object is deleted here and the call ends in an error, so the caller must
// not touch its reference afterwards.
bool neturl_perform(c_neturl& u) {
    u.busy = true;
    const CURLcode code = curl_easy_perform(u.easy);
    u.busy = false;
    if (u.doomed) {
        // The object was destroyed by its own progress function.
        std::exception_ptr error = u.pending;
        // The deletion waits until curl_easy_perform has returned, because the destructor frees
        // the easy handle that was still running. The pending error is copied first, as it lives
        // in the object.
        delete &u;
        if (error) std::rethrow_exception(error);
        raise_error_arg(E_NULLOBJ, 1);
    }
    if (code == CURLE_OK) {
        long response = 0;
        curl_easy_getinfo(u.easy, CURLINFO_RESPONSE_CODE, &response);
        u.response_code = int32_t(response);
        neturl_after_request(u);
        return true;
    }
    neturl_after_request(u);
    // Must precede the abort test: an error parked by the progress function also ends the transfer
    // as an abort, and would otherwise be lost behind a plain false.
    if (u.pending) {
        std::exception_ptr error = u.pending;
        u.pending = nullptr;
        std::rethrow_exception(error);
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) return false;
    // On failure this field holds libcurl's error code, not the server's status: a 404 leaves 22
    // here.
    u.response_code = int32_t(code);
    raise_error_text(E_CURL, curl_easy_strerror(code));
}

// Ends what belongs to one request and keeps the easy handle. Pointers are nulled, so a second
// call does no harm, as when the destructor follows a finished request. The handle may still refer
// to the freed list until the next setup resets it.
void neturl_after_request(c_neturl& u) {
    if (u.list) curl_slist_free_all(u.list);
    u.list = nullptr;
    if (u.download) std::fclose(u.download);
    if (u.upload) std::fclose(u.upload);
    u.download = u.upload = nullptr;
    u.upload_memory = nullptr;
    u.progress_active = false;
    u.explicit_ssl = false;
}

void neturl_close_connections(c_neturl& u) {
    neturl_after_request(u);
    if (u.easy) curl_easy_cleanup(u.easy);
    u.easy = nullptr;
}

// Finds the line bounds first, because the vector needs its size before it is filled. "a\r\nb\n"
// gives "a" and "b", with no empty line after the last LF, while "a\n\n" gives "a" and "". A CR at
// the end of a body without a closing LF is kept.
void neturl_lines(const std::string& body, c_data& out) {
    if (body.empty()) {
        out.set_empty_string();
        return;
    }
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        const size_t next = end == std::string::npos ? body.size() : end + 1;
        if (end == std::string::npos) end = body.size();
        size_t stop = end;
        if (stop > start && end < body.size() && body[stop - 1] == '\r') --stop;
        lines.emplace_back(start, stop - start);
        start = next;
    }
    out.make_vector(STRING, int64_t(lines.size()), false);
    auto* texts = static_cast<c_string<32>*>(out.address());
    for (size_t i = 0; i < lines.size(); ++i) texts[i].assign(body.data() + lines[i].first, uint32_t(lines[i].second));
}

}  // namespace tl
