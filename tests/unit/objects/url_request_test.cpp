// The request setup's options, watched through the one option setter every request uses.
#include "objects/url_request.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace tl {
namespace {

// The options of one request by option number, kept apart by the type of their value.
struct s_seen {
    std::map<int, long> numbers;
    std::map<int, std::string> texts;
    std::map<int, const void*> pointers;
};
s_seen* seen = nullptr;

// libcurl numbers its options by value type: longs from 0, object pointers from 10000, functions
// from 20000, larger types from 30000, so the ranges are tested from the top down. Only the object
// options listed by name are read as text; others may point to something else and are kept as bare
// pointers. A null text is stored as an empty one.
CURLcode record(CURL*, CURLoption option, const void* value, long number) {
    if (option >= CURLOPTTYPE_OFF_T) return CURLE_OK;
    if (option >= CURLOPTTYPE_FUNCTIONPOINT || (option >= CURLOPTTYPE_OBJECTPOINT && option != CURLOPT_URL &&
                                                option != CURLOPT_SSH_KNOWNHOSTS && option != CURLOPT_CAINFO &&
                                                option != CURLOPT_REDIR_PROTOCOLS_STR && option != CURLOPT_PROXY &&
                                                option != CURLOPT_FTPPORT && option != CURLOPT_CAPATH))
        seen->pointers[option] = value;
    else if (option >= CURLOPTTYPE_OBJECTPOINT)
        seen->texts[option] = value ? static_cast<const char*>(value) : "";
    else
        seen->numbers[option] = number;
    return CURLE_OK;
}

class UrlRequestSetup : public ::testing::Test {
protected:
    void SetUp() override {
        // The setter hook is global, so the previous one is kept and put back for the tests that
        // follow.
        previous_ = neturl_option_hook;
        neturl_option_hook = record;
        seen = &options_;
    }
    void TearDown() override {
        neturl_option_hook = previous_;
        seen = nullptr;
    }
    // The options of one request to the URL, the explicit-TLS mark as given.
    // Without a session the default bundle is "/resources/cacert.pem", which is missing.
    void prepare(const char* url, bool explicit_tls, const char* bundle = "/resources/cacert.pem") {
        c_neturl u;
        u.ssl_certificate_file = bundle;
        neturl_parse(u, url);
        // Set after the parse, so that the parse cannot change the value the case asks for.
        u.explicit_ssl = explicit_tls;
        neturl_setup_request(u);
    }
    s_seen options_;
    CURLcode (*previous_)(CURL*, CURLoption, const void*, long) = nullptr;
};

using key_check = int (*)(CURL*, const curl_khkey*, const curl_khkey*, enum curl_khmatch, void*);

TEST_F(UrlRequestSetup, SecureShellSchemesCheckTheKnownHostsAndAcceptOnlyAMatch) {
    const char* home = std::getenv("HOME");
    // This is a copy because setenv may invalidate the text that getenv returned.
    const std::string saved = home ? home : "";
    setenv("HOME", "/home/tester", 1);
    for (const char* url : {"sftp://127.0.0.1/file", "scp://127.0.0.1/file"}) {
        options_ = {};
        prepare(url, false);
        EXPECT_EQ(options_.texts[CURLOPT_SSH_KNOWNHOSTS], "/home/tester/.ssh/known_hosts") << url;
        // The function was recorded as a plain pointer and is cast back to libcurl's host key
        // callback type, so the test can call it directly without a connection.
        auto check = reinterpret_cast<key_check>(const_cast<void*>(options_.pointers[CURLOPT_SSH_KEYFUNCTION]));
        ASSERT_NE(check, nullptr) << url;
        struct {
            // A host that is missing from the file is refused just like one with a different key;
            // only CURLKHMATCH_OK lets the connection go on.
            curl_khmatch match;
            int answer;
        } const cases[] = {{CURLKHMATCH_OK, CURLKHSTAT_FINE},
                           {CURLKHMATCH_MISMATCH, CURLKHSTAT_REJECT},
                           {CURLKHMATCH_MISSING, CURLKHSTAT_REJECT}};
        for (const auto& c : cases) EXPECT_EQ(check(nullptr, nullptr, nullptr, c.match, nullptr), c.answer) << url;
    }
    if (home) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
}

// The mark turns on CURLUSESSL_ALL for ftp, which makes libcurl require TLS for the whole session.
// ftps gets it without the mark, while https does not set the option at all.
TEST_F(UrlRequestSetup, TlsChecksRedirectsAndExplicitFtpTls) {
    struct {
        const char* url;
        bool explicit_tls;
        long use_ssl;  // -1: not set
    } const cases[] = {
        {"ftp://127.0.0.1/", true, long(CURLUSESSL_ALL)},
        {"ftp://127.0.0.1/", false, -1},
        {"ftps://127.0.0.1/", false, long(CURLUSESSL_ALL)},
        {"https://127.0.0.1/", false, -1},
    };
    for (const auto& c : cases) {
        options_ = {};
        prepare(c.url, c.explicit_tls);
        // find tells an option that was not set from one set to 0, which operator[] could not.
        const auto use = options_.numbers.find(CURLOPT_USE_SSL);
        EXPECT_EQ(use == options_.numbers.end() ? -1 : use->second, c.use_ssl) << c.url;
        // operator[] yields 0 or an empty text for an option that was not set. None of the values
        // expected from here on is either, so a missing option fails too.
        EXPECT_EQ(options_.numbers[CURLOPT_SSL_VERIFYPEER], 1) << c.url;
        // With 2 libcurl also requires the certificate to carry the host's name.
        EXPECT_EQ(options_.numbers[CURLOPT_SSL_VERIFYHOST], 2) << c.url;
        EXPECT_EQ(options_.numbers[CURLOPT_MAXREDIRS], 30) << c.url;
        // The list leaves out file, sftp and scp, so a redirect cannot lead to them.
        EXPECT_EQ(options_.texts[CURLOPT_REDIR_PROTOCOLS_STR], "http,https,ftp,ftps") << c.url;
        // The default bundle is missing here: the system's is used.
        EXPECT_EQ(options_.texts[CURLOPT_CAINFO], "/etc/ssl/certs/ca-certificates.crt") << c.url;
    }
    // A file the user names is used as named, even when it is missing.
    options_ = {};
    prepare("https://127.0.0.1/", false, "/nonexistent/mine.pem");
    EXPECT_EQ(options_.texts[CURLOPT_CAINFO], "/nonexistent/mine.pem");
}

// With an empty text the URL is put together from the parts: port 80 is left out for http, 8080 is
// kept, and a leading slash in the path is not doubled. A text replaces the parts: the ftp URL
// names no port and gets 21, not the 80 set in u.port.
TEST(UrlAssembly, PartsAndUrlTexts) {
    struct {
        const char* host;
        const char* path;
        const char* port;
        const char* text;
        const char* expected;
    } const cases[] = {
        {"h", "a/b.txt", "80", "", "http://h/a/b.txt"},
        {"h", "a/b.txt", "8080", "", "http://h:8080/a/b.txt"},
        {"h", "/a", "80", "", "http://h/a"},
        {"h", "", "80", "http://127.0.0.1:81/x/y.txt", "http://127.0.0.1:81/x/y.txt"},
        {"h", "", "80", "ftp://u:p@127.0.0.1/dir/", "ftp://u:p@127.0.0.1:21/dir/"},
    };
    for (const auto& c : cases) {
        c_neturl u;
        u.hostname = c.host;
        u.path = c.path;
        u.port = c.port;
        EXPECT_EQ(neturl_parse(u, c.text), c.expected) << c.text;
    }
    c_neturl u;
    // With no text the scheme comes from the object, and one that is not supported raises an error
    // instead of giving a URL.
    u.scheme = "gopher";
    EXPECT_THROW(neturl_parse(u, ""), c_error);
}

}  // namespace
}  // namespace tl
