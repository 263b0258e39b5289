#include "objects/url_class.h"

#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/keyword_match.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/class_def.h"
#include "objects/heap.h"
#include "objects/url_request.h"
#include "session/session_services.h"

#include <memory>

namespace tl {

using routine_args::follow;

namespace {

enum e_url_property_kind { URLP_INTEGER, URLP_RANGED, URLP_TRUTH, URLP_DATA, URLP_TEXT, URLP_PART, URLP_PORT, URLP_HEADERS, URLP_ANSWER, URLP_NONE };

enum e_url_property : int32_t {
#define TL_URL_PROPERTY(name, kind) UP_##name,
#include "objects/url_properties.def"
#undef TL_URL_PROPERTY
    UP_COUNT
};
constexpr const char* property_names[] = {
#define TL_URL_PROPERTY(name, kind) #name,
#include "objects/url_properties.def"
#undef TL_URL_PROPERTY
};

// The property names as engine texts, which the abbreviation matcher reads.
struct s_property_texts {
    const char* names[UP_COUNT];
    s_property_texts() {
        for (int32_t i = 0; i < UP_COUNT; ++i) names[i] = global_symbols->intern_cstr(property_names[i], true);
    }
};
constexpr e_url_property_kind property_kinds[] = {
#define TL_URL_PROPERTY(name, kind) kind,
#include "objects/url_properties.def"
#undef TL_URL_PROPERTY
};

std::string upper(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

int32_t* integer_of(c_neturl& u, int32_t p) {
    switch (p) {
    case UP_AUTHENTICATION: return &u.authentication;
    case UP_CONNECT_TIMEOUT: return &u.connect_timeout;
    case UP_ENCODE: return &u.encode;
    case UP_FTP_CONNECTION_MODE: return &u.ftp_connection_mode;
    case UP_PROXY_AUTHENTICATION: return &u.proxy_authentication;
    case UP_RESPONSE_CODE: return &u.response_code;
    case UP_SSL_VERIFY_HOST: return &u.ssl_verify_host;
    case UP_SSL_VERIFY_PEER: return &u.ssl_verify_peer;
    case UP_SSL_VERSION: return &u.ssl_version;
    case UP_TIMEOUT: return &u.timeout;
    case UP_VERBOSE: return &u.verbose;
    default: return nullptr;
    }
}

std::string* text_of(c_neturl& u, int32_t p) {
    switch (p) {
    case UP_CALLBACK_FUNCTION: return &u.callback_function;
    case UP_PROXY_HOSTNAME: return &u.proxy_hostname;
    case UP_PROXY_PASSWORD: return &u.proxy_password;
    case UP_PROXY_PORT: return &u.proxy_port;
    case UP_PROXY_USERNAME: return &u.proxy_username;
    case UP_RESPONSE_FILENAME: return &u.response_filename;
    case UP_RESPONSE_HEADER: return &u.response_header;
    case UP_SSL_CERTIFICATE_FILE: return &u.ssl_certificate_file;
    case UP_URL_HOSTNAME: return &u.hostname;
    case UP_URL_PASSWORD: return &u.password;
    case UP_URL_PATH: return &u.path;
    case UP_URL_PORT: return &u.port;
    case UP_URL_QUERY: return &u.query;
    case UP_URL_SCHEME: return &u.scheme;
    case UP_URL_USERNAME: return &u.username;
    default: return nullptr;
    }
}

bool truth(c_data& v) {
    if (!v.is_defined()) return false;
    if (v.type() == STRING) {
        const c_string<32>* s = v.n_elements() == 1 ? string_arg(v, 0) : nullptr;
        return !s || s->length() > 0;
    }
    if (v.type() == STRUCT || v.type() == OBJREF || v.type() == POINTER) return true;
    return v.n_elements() > 1 || to_f8(v, 0) != 0;
}

std::string string_value(c_data& v) {
    if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
    if (v.type() != STRING) raise_error_cell(E_STRING, &v);
    const c_string<32>* s = string_arg(v, 0);
    return std::string(s->text(), s->length());
}

void store_field(c_data& self, const char* tag, c_data& value) {
    c_data& instance = global_heap->object_of_value(self);
    const int32_t t = instance.desc()->tag_index(global_symbols->intern_cstr(tag, true));
    if (t < 0) raise_error_text(E_INTERN, "URL field missing");
    store_tag(instance, uint32_t(t), value);
}

void set_property(c_neturl& u, c_data& self, const std::string& name, c_data& v, bool strict) {
    const int32_t p = match_keyword_abbreviation(name.c_str(), uint32_t(name.size()), s_property_texts().names, UP_COUNT);
    if (p == keyword_no_match) {
        if (strict) raise_error_text(E_KEYNO, name.c_str());
        return;
    }
    if (p == keyword_ambiguous) {
        if (strict) raise_error_text(E_KEYAMB, name.c_str());
        return;
    }
    switch (property_kinds[p]) {
    case URLP_INTEGER:
    case URLP_RANGED: {
        if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
        if (v.type() == STRING || v.type() == STRUCT || v.type() == POINTER || v.type() == OBJREF)
            raise_error_cell(E_NUM, &v);
        if (v.n_elements() != 1) raise_error_cell(E_SCALAR, &v);
        const int32_t n = to_i4_strict(v, 0);
        if (property_kinds[p] == URLP_RANGED && (n < 0 || n > 3)) raise_error_cell(E_RANGE, &v);
        *integer_of(u, p) = n;
        break;
    }
    case URLP_TRUTH: *integer_of(u, p) = truth(v) ? 1 : 0; break;
    case URLP_DATA:
        if (v.is_defined()) u.callback_data.assign(v);
        else if (v.is_null()) u.callback_data.set_null();
        else u.callback_data.set_long(0);
        break;
    case URLP_TEXT: *text_of(u, p) = string_value(v); break;
    case URLP_PART:
        *text_of(u, p) = string_value(v);
        store_field(self, property_names[p], v);
        break;
    case URLP_PORT: {
        if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
        if (v.type() == STRUCT || v.type() == POINTER || v.type() == OBJREF) raise_error_cell(E_NUMSTR, &v);
        if (v.type() == STRING) {
            u.port = string_value(v);
        } else {
            u.port = std::to_string(to_i4_strict(v, 0));
        }
        s_scoped_cell text;
        text.cell.set_string(u.port.data(), uint32_t(u.port.size()));
        store_field(self, "URL_PORT", text.cell);
        break;
    }
    case URLP_HEADERS: {
        if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
        if (v.type() != STRING) raise_error_cell(E_STRING, &v);
        if (v.is_scalar() && v.string_object()->length() == 0) {
            u.headers.set_empty_string();
            break;
        }
        const bool has_text = u.headers.is_array() || u.headers.string_object()->length() > 0;
        if (!has_text) {
            u.headers.assign(v);
            break;
        }
        const int64_t old_n = u.headers.n_elements(), add_n = v.n_elements();
        s_scoped_cell joined;
        joined.cell.make_vector(STRING, old_n + add_n, false);
        auto* out = static_cast<c_string<32>*>(joined.cell.address());
        auto* old = static_cast<c_string<32>*>(u.headers.address());
        auto* add = static_cast<c_string<32>*>(v.address());
        for (int64_t i = 0; i < old_n; ++i) out[i].assign_string(old[i]);
        for (int64_t i = 0; i < add_n; ++i) out[old_n + i].assign_string(add[i]);
        u.headers.assign(joined.cell);
        break;
    }
    default: break;
    }
}

void get_property(c_neturl& u, const std::string& name, c_data& out) {
    const int32_t p = match_keyword_abbreviation(name.c_str(), uint32_t(name.size()), s_property_texts().names, UP_COUNT);
    if (p == keyword_no_match) raise_error_text(E_KEYNO, name.c_str());
    if (p == keyword_ambiguous) raise_error_text(E_KEYAMB, name.c_str());
    if (p == UP__EXTRA) return;
    if (p == UP_CONTENT_TYPE) {
        out.set_empty_string();
    } else if (p == UP_CALLBACK_DATA) {
        if (u.callback_data.is_defined()) out.assign(u.callback_data);
        else if (u.callback_data.is_null()) out.set_null();
    } else if (p == UP_HEADERS) {
        if (u.headers.is_scalar() && u.headers.string_object()->length() > 0) set_array_from_scalar(out, u.headers);
        else out.assign(u.headers);
    } else if (int32_t* n = integer_of(u, p)) {
        out.set_long(*n);
    } else if (std::string* t = text_of(u, p)) {
        out.set_string(t->data(), uint32_t(t->size()));
    }
}

std::string field_text(c_data& instance, const char* tag) {
    const int32_t t = instance.desc()->tag_index(global_symbols->intern_cstr(tag, true));
    if (t < 0) return std::string();
    s_scoped_cell v;
    get_tag(instance, uint32_t(t), v.cell);
    if (!v.cell.is_defined() || v.cell.type() != STRING) return std::string();
    const c_string<32>* s = v.cell.is_scalar() ? v.cell.string_object() : string_arg(v.cell, 0);
    return s ? std::string(s->text(), s->length()) : std::string();
}

}  // namespace

c_neturl& neturl_self(c_arg& arg) {
    c_data& self = follow(arg.args[0]);
    auto* u = static_cast<c_neturl*>(url_get(self, false));
    if (!u->initialised) raise_error(E_NOTINIT);
    c_data& instance = arg.heap->object_of_value(self);
    if (!instance.is_scalar()) raise_error_arg(E_SCALAR, 1);
    if (instance.type() != STRUCT) raise_error_arg(E_INVTYPE, 1);
    u->scheme = field_text(instance, "URL_SCHEME");
    u->hostname = field_text(instance, "URL_HOSTNAME");
    u->path = field_text(instance, "URL_PATH");
    u->port = field_text(instance, "URL_PORT");
    u->query = field_text(instance, "URL_QUERY");
    u->username = field_text(instance, "URL_USERNAME");
    u->password = field_text(instance, "URL_PASSWORD");
    u->machine = arg.machine;
    return *u;
}

void sf_zizezuriv_init(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ZIZEZURIV::INIT");
    auto u = std::make_unique<c_neturl>();
    if (arg.session) u->ssl_certificate_file = std::string(install_directory(*arg.session)) + "/resources/cacert.pem";
    c_data& self = follow(arg.args[0]);
    s_scoped_cell v;
    v.cell.set_string_cstr("HTTP");
    set_property(*u, self, "URL_SCHEME", v.cell, true);
    v.cell.set_string_cstr("80");
    set_property(*u, self, "URL_PORT", v.cell, true);
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        c_data& value = follow(arg.keywords[k]);
        if (!value.is_defined()) continue;
        set_property(*u, self, upper(arg.keyword_names[k]), value, true);
    }
    u->session = arg.session;
    u->machine = arg.machine;
    u->initialised = 1;
    url_set(self, u.release());
    arg.result->set_int(1);
}

void sp_zizezuriv_cleanup(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZIZEZURIV::CLEANUP");
    c_data& self = follow(arg.args[0]);
    auto* u = static_cast<c_neturl*>(url_get(self, true));
    if (!u) return;
    url_set(self, nullptr);
    if (u->busy) {
        u->doomed = true;  // the running request ends at the next progress call
        return;
    }
    delete u;
}

void sp_zizezuriv_getproperty(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZIZEZURIV::GETPROPERTY");
    c_neturl& u = neturl_self(arg);
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        get_property(u, upper(arg.keyword_names[k]), follow(arg.keywords[k]));
    }
}

void sp_zizezuriv_setproperty(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZIZEZURIV::SETPROPERTY");
    c_neturl& u = neturl_self(arg);
    c_data& self = follow(arg.args[0]);
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        const std::string name = upper(arg.keyword_names[k]);
        c_data& value = follow(arg.keywords[k]);
        if (name != "_EXTRA" && name != "_STRICT_EXTRA") {
            set_property(u, self, name, value, true);
            continue;
        }
        if (!value.is_defined() || value.type() != STRUCT || !value.desc()) continue;
        c_struct_desc& d = *value.desc();
        for (uint32_t t = 0; t < d.n_tags; ++t) {
            s_scoped_cell tag;
            get_tag(value, t, tag.cell);
            set_property(u, self, upper(d.tag_name(t)), tag.cell, name == "_STRICT_EXTRA");
        }
    }
}

void sp_zizezuriv_closeconnections(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZIZEZURIV::CLOSECONNECTIONS");
    neturl_close_connections(neturl_self(arg));
}

namespace {

void escape(c_arg& arg, bool encode) {
    c_data& text = follow(arg.args[1]);
    if (!text.is_defined()) raise_error_arg(E_UNDEF, 2);
    if (text.type() != STRING) raise_error_arg(E_STRING, 2);
    const c_string<32>* s = string_arg(text, 2);
    CURL* easy = nullptr;
    c_data& self = follow(arg.args[0]);
    if (self.is_scalar() && self.type() == OBJREF && arg.heap->is_valid_object(self.value.handle))
        easy = neturl_self(arg).easy;
    int length = 0;
    char* out = encode ? curl_easy_escape(easy, s->text(), int(s->length()))
                       : curl_easy_unescape(easy, s->text(), int(s->length()), &length);
    if (!out) raise_error_text(E_INTERN, "curl failed");
    if (encode) length = int(std::strlen(out));
    arg.result->set_string(out, uint32_t(length));
    curl_free(out);
}

}  // namespace

void sf_zizezuriv_urlencode(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ZIZEZURIV::URLENCODE");
    escape(arg, true);
}

void sf_zizezuriv_urldecode(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ZIZEZURIV::URLDECODE");
    escape(arg, false);
}

}  // namespace tl
