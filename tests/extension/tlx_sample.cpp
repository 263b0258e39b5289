// A native extension as its writer would build one: a shared library with hidden symbols that
// sees the engine only through the exported tlx_* calls. It makes cells, calls routines and
// catches the engine's c_error by reference; every case prints one line, "ok" or "FAIL".
#include "extension/tlx_exports.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

int failures = 0;

void report(bool passed, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", passed ? "ok" : "FAIL", what.c_str());
    if (!passed) ++failures;
}

// An engine cell owned by the extension.
class c_cell {
public:
    c_cell() { tl::tlx_data_ctor(bytes_); }
    ~c_cell() { tl::tlx_data_undef(bytes_); }
    c_cell(const c_cell&) = delete;
    c_cell& operator=(const c_cell&) = delete;
    operator void*() { return bytes_; }
    uint32_t flags() const {
        uint32_t f = 0;
        std::memcpy(&f, bytes_, sizeof f);
        return f;
    }

private:
    alignas(tl::tlx_cell_alignment) unsigned char bytes_[tl::tlx_cell_size];
};

// The error an export raised, caught by reference; the typeinfo the engine threw must be the
// very object this library knows, else catching would rest on comparing names.
struct s_caught {
    bool thrown = false;
    bool same_typeinfo = false;
    int32_t code = 0;
    std::string text;
};

s_caught caught(const std::function<void()>& call) {
    s_caught result;
    try {
        call();
    } catch (const tl::c_error& e) {
        result.thrown = true;
        result.same_typeinfo = abi::__cxa_current_exception_type() == &typeid(tl::c_error);
        result.code = e.code;
        result.text = e.text;
    }
    return result;
}

void expect_error(const std::string& what, const std::function<void()>& call, int32_t code,
                  const char* text = nullptr) {
    const s_caught e = caught(call);
    report(e.thrown && e.code == code && (!text || e.text == text),
           what + " -> " + std::to_string(e.code) + (e.text.empty() ? "" : " \"" + e.text + "\""));
    report(e.same_typeinfo, what + ": one c_error typeinfo across the libraries");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tlx_sample_run() {
    using namespace tl;
    c_cell fresh;
    report(fresh.flags() == 0xD00110u, "tlx_data_ctor flags 0xD00110");

    c_cell long64, undefined, array;
    const int64_t seven = 7;
    tlx_data_set_i8(long64, &seven);
    const int64_t extents[] = {3};
    tlx_data_create_array(array, LONG, 1, extents);
    int32_t out = 0;
    expect_error("tlx_data_get_i4 of a LONG64", [&] { tlx_data_get_i4(long64, &out); }, E_INVTYPE);
    expect_error("tlx_data_get_i4 of an undefined cell", [&] { tlx_data_get_i4(undefined, &out); }, E_UNDEF);
    expect_error("tlx_data_get_i4 of an array", [&] { tlx_data_get_i4(array, &out); }, E_SCALAR);

    report(tlx_routine_call_ctor("my_routine") == "MY_ROUTINE", "tlx_routine_call_ctor my_routine");
    expect_error("tlx_routine_call_ctor 1x", [] { tlx_routine_call_ctor("1x"); }, E_INVNAME, "1x");
    report(tlx_get_error_msg(c_error(E_UNDEF)) == "undefined variable: %d", "tlx_get_error_msg of E_UNDEF");
    expect_error("function call without a result cell",
                 [] { tlx_routine_call(1, "TLX_PROBE_TWICE", {}, {}, {}, nullptr); }, E_TLX, "return data not set");
    expect_error("tlx_throw_error of 300 characters", [] { tlx_throw_error(std::string(300, 'x')); }, E_TLX,
                 std::string(255, 'x').c_str());

    // Routines: a built-in procedure, a keyword error raised inside the engine, a compiled function.
    c_cell value, text, flag, plus, result;
    const int32_t five = 5, one = 1, two = 2;
    tlx_data_set_i4(value, &five);
    tlx_data_set_string(text, "from the extension");
    tlx_data_set_i4(flag, &one);
    tlx_data_set_i4(plus, &two);
    tlx_routine_call(0, "PRINT", {value, text}, {}, {}, nullptr);
    expect_error("CLOSE with the ambiguous keyword f",
                 [&] { tlx_routine_call(0, "CLOSE", {}, {flag}, {"f"}, nullptr); }, E_KEYAMB, "F");
    int32_t answer = 0;
    const s_caught call = caught([&] {
        tlx_routine_call(1, "TLX_PROBE_TWICE", {value}, {plus}, {"plus"}, result);
        tlx_data_get_i4(result, &answer);
    });
    report(!call.thrown && answer == 12, "TLX_PROBE_TWICE(5, plus=2) = " + std::to_string(answer));

    // Operators and output.
    tlx_bin_minor_mul(value, plus, result);
    tlx_data_get_i4(result, &answer);
    report(answer == 10, "5 * 2 through tlx_bin_minor_mul");
    tlx_print_nl("printed by tlx_print_nl");
    return failures;
}
