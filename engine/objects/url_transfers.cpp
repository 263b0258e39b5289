/*
 * Runs the transfers of a URL object (download, upload, delete, FTP commands and directory
 * listing) on libcurl, and the standalone SF_WGET. A method reads its keywords by index, has
 * neturl_parse take the URL apart, stores the kind of output in the c_neturl, and calls
 * neturl_setup_request before it sets curl options of its own. The write side is installed next
 * and neturl_perform comes last. A reply held in memory sits in u.body, which give_body turns into
 * a cell and empties. SF_WGET sends its downloads through the same neturl_get with a local
 * c_neturl, so it needs no object.
 */
#include "objects/url_class.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "host/host_files.h"
#include "objects/url_request.h"
#include "objects/url_split.h"
#include "session/session_services.h"

#include <cstring>
#include <vector>

namespace tl {

using routine_args::follow;


namespace {

// The last component of a URL's path ("" when it has none).
std::string parse_url_path_tail(const std::string& url) {
    const std::string path = parse_url_curl(url.c_str()).path;
    const size_t slash = path.find_last_of('/');
    // For the path /a/b.txt the last slash is at 2, so the tail is b.txt. A path that ends in a
    // slash has an empty tail, for which SF_WGET puts in a default name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Null stands for a keyword the call left out as well as for an index past the frame's keywords,
// so callers have one pointer to test. Any other cell is resolved through follow first.
c_data* keyword(c_arg& arg, int32_t k) {
    if (!arg.keywords || k >= arg.n_keywords || !arg.keywords[k]) return nullptr;
    return &follow(arg.keywords[k]);
}

// Truth of a keyword: undefined is unset, one string counts unless it is empty, handles and
// structures always count, and several elements count whatever they hold. So 0 is unset, while [0,
// 0] and the string "0" are set.
bool keyword_set(c_data* v) {
    if (!v || !v->is_defined()) return false;
    if (v->type() == STRING) {
        const c_string<32>* s = v->n_elements() == 1 ? string_arg(*v, 0) : nullptr;
        return !s || s->length() > 0;
    }
    if (v->type() == STRUCT || v->type() == OBJREF || v->type() == POINTER) return true;
    return v->n_elements() > 1 || to_f8(*v, 0) != 0;
}

// An absent or undefined keyword reads as empty text, which the file name keywords of GET and PUT
// then replace by a default. A defined one must be exactly one string; the error names the cell
// otherwise.
std::string keyword_text(c_data* v) {
    if (!v || !v->is_defined()) return std::string();
    if (v->type() != STRING) raise_error_cell(E_STRING, v);
    if (v->n_elements() != 1) raise_error_cell(E_SCALAR, v);
    const c_string<32>* s = string_arg(*v, 0);
    return std::string(s->text(), s->length());
}

// Leaves u.body empty for the next transfer, whichever form it gives. An empty reply asked for as
// bytes becomes null, so make_vector is not called with zero elements.
void give_body(c_neturl& u, int32_t kind, c_data& result) {
    if (kind == 2) {
        neturl_lines(u.body, result);
    } else if (u.body.empty()) {
        result.set_null();
    } else {
        result.make_vector(BYTE, int64_t(u.body.size()), true);
        std::memcpy(result.address(), u.body.data(), u.body.size());
    }
    u.body.clear();
}

// GET into a file (kind 1), bytes (0) or lines (2).
void neturl_get(c_neturl& u, int32_t kind, const std::string& url_text, const std::string& file, bool explicit_ssl,
                c_data& result) {
    const std::string url = neturl_parse(u, url_text);
    // Output settings go into the object before neturl_setup_request, curl options after it. Keep
    // that order when adding either kind.
    u.output_kind = kind;
    u.output_file = file.empty() ? "vuv.dat" : file;
    u.progress_active = !u.callback_function.empty();
    u.explicit_ssl = explicit_ssl;
    neturl_setup_request(u);
    neturl_set(u, CURLOPT_URL, url.c_str());
    neturl_install_write(u);
    neturl_perform(u);
    // A download to a file answers with the name used, which is the default when none was given;
    // otherwise the reply itself is the result.
    if (kind == 1) {
        result.set_string(u.output_file.data(), uint32_t(u.output_file.size()));
        u.body.clear();
    } else {
        give_body(u, kind, result);
    }
}

}  // namespace

void sf_zizezuriv_get(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ZIZEZURIV::GET");
    c_neturl& u = neturl_self(arg);
    // Lines (index 3) win over bytes (index 0) when both are set; with neither, the reply goes to
    // a file.
    const int32_t kind = keyword_set(keyword(arg, 3)) ? 2 : keyword_set(keyword(arg, 0)) ? 0 : 1;
    const std::string url = keyword_text(keyword(arg, 4));
    const std::string file = keyword_text(keyword(arg, 1));
    // Built in a cell of its own and handed over at the end, so an error during the transfer
    // leaves arg.result untouched.
    s_scoped_cell result;
    neturl_get(u, kind, url, file, keyword_set(keyword(arg, 2)), result.cell);
    arg.result->assign_or_take(result.cell);
}

void sf_zizezuriv_put(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ZIZEZURIV::PUT");
    c_neturl& u = neturl_self(arg);
    c_data& data = follow(arg.args[1]);
    const bool buffer = keyword_set(keyword(arg, 0));
    if (!data.is_defined()) raise_error_arg(E_UNDEF, 2);
    // Without the buffer keyword the argument is the name of a file to send and must be one
    // string. With it the argument's own data is sent, which rules out structures and handles.
    if (!buffer) {
        if (data.type() != STRING) raise_error_arg(E_STRING, 2);
        if (!data.is_scalar()) raise_error_arg(E_SCALAR, 2);
    } else if (data.type() == STRUCT || data.type() == POINTER || data.type() == OBJREF) {
        raise_error_arg(E_NUMSTR, 2);
    }
    const int32_t kind = keyword_set(keyword(arg, 4)) ? 2 : 1;
    const std::string url = neturl_parse(u, keyword_text(keyword(arg, 5)));
    std::string joined;
    int64_t bytes = 0;
    // Stays null when a file is sent; the POST branch below tests it to choose how curl gets the
    // body.
    const uint8_t* memory = nullptr;
    std::string upload_file;
    if (!buffer) {
        upload_file = std::string(data.string_object()->text(), data.string_object()->length());
        if (upload_file.empty()) upload_file = "vuv.dat";
        s_file_info info{};
        bool exists = false;
        // An error from file_info counts as a file that does not exist, so both cases end in
        // IO_NOFILE with the name.
        try {
            info = file_info(upload_file.c_str());
            exists = info.exists != 0;
        } catch (const c_error&) {
        }
        if (!exists) raise_error_text(IO_NOFILE, upload_file.c_str());
        bytes = info.size;
    } else if (data.type() == STRING) {
        auto* texts = static_cast<c_string<32>*>(data.address());
        // Each element gets a CR LF, the last one included: ["ab", "c"] is sent as 4 + 3 = 7
        // bytes.
        for (int64_t i = 0; i < data.n_elements(); ++i) joined.append(texts[i].text(), texts[i].length()).append("\r\n");
        memory = reinterpret_cast<const uint8_t*>(joined.data());
        bytes = int64_t(joined.size());
    } else {
        memory = static_cast<const uint8_t*>(data.address());
        // The elements go out as they lie in memory, without conversion: 3 elements of 4 bytes
        // send 12.
        bytes = data.n_elements() * element_size(data);
    }
    const std::string response = keyword_text(keyword(arg, 1));
    u.output_kind = kind;
    u.output_file = response.empty() ? "PutRsp.dat" : response;
    u.progress_active = !u.callback_function.empty();
    u.explicit_ssl = keyword_set(keyword(arg, 2));
    neturl_setup_request(u);
    neturl_set(u, CURLOPT_URL, url.c_str());
    u.upload_file = upload_file;
    u.upload_memory = memory;
    u.upload_left = bytes;
    // The default is an upload whose data curl pulls through the read side; keyword 3 makes it a
    // POST. The _LARGE options take a 64-bit size, so lengths over 2 GB are kept.
    if (!keyword_set(keyword(arg, 3))) {
        neturl_set(u, CURLOPT_UPLOAD, 1L);
        neturl_install_read(u);
        neturl_set_large(u, CURLOPT_INFILESIZE_LARGE, bytes);
    } else {
        neturl_set(u, CURLOPT_POST, 1L);
        if (memory) {
            // libcurl keeps this pointer and does not copy the data, so the memory must last until
            // neturl_perform returns. That is why joined is declared outside the branch that fills
            // it.
            neturl_set(u, CURLOPT_POSTFIELDS, static_cast<void*>(const_cast<uint8_t*>(memory)));
        } else {
            neturl_install_read(u);
        }
        // Without an explicit size libcurl would measure the memory with strlen and stop at the
        // first zero byte of binary data.
        neturl_set_large(u, CURLOPT_POSTFIELDSIZE_LARGE, bytes);
    }
    neturl_install_write(u);
    neturl_perform(u);
    if (kind == 1) {
        arg.result->set_string(u.output_file.data(), uint32_t(u.output_file.size()));
        u.body.clear();
    } else {
        s_scoped_cell lines;
        give_body(u, 2, lines.cell);
        arg.result->assign_or_take(lines.cell);
    }
}

void sp_zizezuriv_delete(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZIZEZURIV::DELETE");
    c_neturl& u = neturl_self(arg);
    u.output_kind = 0;
    const std::string url = neturl_parse(u, keyword_text(keyword(arg, 0)));
    // Tested after neturl_parse and before the setup, so a URL of another protocol fails before a
    // request is configured.
    if (u.protocol != URL_HTTP && u.protocol != URL_HTTPS) raise_error_text(E_INTERN, "HTTP(S) only");
    neturl_setup_request(u);
    neturl_set(u, CURLOPT_URL, url.c_str());
    neturl_set(u, CURLOPT_CUSTOMREQUEST, "DELETE");
    neturl_install_write(u);
    neturl_perform(u);
    // A procedure has no result to give the reply to, so it is dropped here.
    u.body.clear();
}

void sf_zizezuriv_ftpcommand(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ZIZEZURIV::FTPCOMMAND");
    c_neturl& u = neturl_self(arg);
    c_data& commands = follow(arg.args[1]);
    if (!commands.is_defined() || commands.type() != STRING) raise_error_arg(E_STRING, 2);
    const std::string url = neturl_parse(u, keyword_text(keyword(arg, 1)));
    if (u.protocol != URL_FTP && u.protocol != URL_FTPS) raise_error_text(E_INTERN, "FTP(S) only");
    u.output_kind = 0;
    u.explicit_ssl = keyword_set(keyword(arg, 0));
    u.progress_active = !u.callback_function.empty();
    neturl_setup_request(u);
    neturl_set(u, CURLOPT_URL, url.c_str());
    auto* texts = static_cast<c_string<32>*>(commands.address());
    // curl_slist_append copies the text, so the temporary string may go at once. The list itself
    // must last through the transfer and is therefore held in u.list.
    for (int64_t i = 0; i < commands.n_elements(); ++i)
        u.list = curl_slist_append(u.list, std::string(texts[i].text(), texts[i].length()).c_str());
    neturl_set(u, CURLOPT_QUOTE, static_cast<void*>(u.list));
    // The quoted commands still run, but no file or listing is fetched after them. The answer is
    // therefore taken from the response header, not the body.
    neturl_set(u, CURLOPT_NOBODY, 1L);
    neturl_install_write(u);
    neturl_perform(u);
    arg.result->set_string(u.response_header.data(), uint32_t(u.response_header.size()));
}

void sf_zizezuriv_getftpdirlist(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ZIZEZURIV::GETFTPDIRLIST");
    c_neturl& u = neturl_self(arg);
    const std::string url = neturl_parse(u, keyword_text(keyword(arg, 2)));
    if (u.protocol != URL_FTP && u.protocol != URL_FTPS) raise_error_text(E_INTERN, "FTP(S) only");
    // libcurl lists a directory only for an FTP URL that ends in a slash; without one it would
    // fetch a file of that name.
    if (url.empty() || url.back() != '/') raise_error_text(E_INTERN, "invalid URL");
    u.output_kind = 0;
    u.explicit_ssl = keyword_set(keyword(arg, 0));
    u.progress_active = !u.callback_function.empty();
    neturl_setup_request(u);
    neturl_set(u, CURLOPT_URL, url.c_str());
    neturl_install_write(u);
    neturl_perform(u);
    s_scoped_cell lines;
    give_body(u, 2, lines.cell);
    arg.result->assign_or_take(lines.cell);
}

void sf_wget(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_WGET");
    c_data& urls = follow(arg.args[0]);
    if (!urls.is_defined() || urls.type() != STRING) raise_error_arg(E_STRING, 1);
    const int64_t n = urls.n_elements();
    const bool buffer = keyword_set(keyword(arg, 0)), lines = keyword_set(keyword(arg, 3));
    if (buffer && lines) raise_keyword_clash("BUFFER", "STRING_ARRAY");
    auto* texts = static_cast<c_string<32>*>(urls.address());
    c_neturl u;
    u.session = arg.session;
    u.machine = arg.machine;
    if (arg.session) u.ssl_certificate_file = std::string(install_directory(*arg.session)) + "/resources/cacert.pem";
    u.scheme = "HTTP";
    s_scoped_cell result;
    if (buffer || lines) {
        // The in-memory forms have a single result, so they take one URL only.
        if (n > 1) raise_error_arg(E_INVSIZE, 1);
        neturl_get(u, buffer ? 0 : 2, std::string(texts[0].text(), texts[0].length()), "", false, result.cell);
        arg.result->assign_or_take(result.cell);
        return;
    }
    std::string directory;
    if (c_data* d = keyword(arg, 1); keyword_set(d)) {
        check_true_scalar(*d, 0);
        directory = keyword_text(d);
        if (!directory.empty()) {
            bool exists = false;
            try {
                exists = file_info(directory.c_str()).exists != 0;
            } catch (const c_error&) {
            }
            if (!exists) raise_error_text(E_NOFILE, directory.c_str());
        }
    }
    std::vector<std::string> names(static_cast<size_t>(n));
    // Names pair with URLs by index, so the counts must agree before the first download starts. An
    // empty name in the array is allowed and is derived from its URL below.
    if (c_data* f = keyword(arg, 2); keyword_set(f)) {
        if (f->type() != STRING) raise_error_text(E_STRING, "FILENAME");
        if (n == 1) {
            if (f->n_elements() != 1) raise_error_text(E_SCALAR, "FILENAME");
        } else {
            if (!f->is_array()) raise_error_text(E_ARRAY, "FILENAME");
            if (f->n_elements() != n) raise_error_text(E_INVSIZE, "FILENAME");
        }
        auto* given = static_cast<c_string<32>*>(f->address());
        for (int64_t i = 0; i < n; ++i) names[size_t(i)] = std::string(given[i].text(), given[i].length());
    }
    if (directory.empty()) directory = current_dir().c_str();
    // With the separator ensured here, names can simply be appended: /tmp and a.txt give
    // /tmp/a.txt.
    if (directory.back() != '/' && directory.back() != '\\') directory += "/";
    std::vector<std::string> destinations;
    for (int64_t i = 0; i < n; ++i) {
        const std::string url(texts[i].text(), texts[i].length());
        std::string name = names[size_t(i)];
        if (name.empty()) {
            const std::string path = parse_url_path_tail(url);
            // The tails . and .. would name directories, so they get the default name just as an
            // empty one does.
            name = path.empty() || path == "." || path == ".." ? "vuv.dat" : path;
        }
        destinations.push_back(directory + name);
        // Takes the file name neturl_get answers with and is then dropped; the result is built
        // from destinations once the loop has ended.
        s_scoped_cell one;
        neturl_get(u, 1, url, destinations.back(), false, one.cell);
    }
    result.cell.make_vector(STRING, n, false);
    auto* out = static_cast<c_string<32>*>(result.cell.address());
    for (int64_t i = 0; i < n; ++i) out[i].assign(destinations[size_t(i)].data(), uint32_t(destinations[size_t(i)].size()));
    arg.result->assign_or_take(result.cell);
}

}  // namespace tl
