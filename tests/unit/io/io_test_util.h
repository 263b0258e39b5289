// Helpers of the unit tests: a private temporary directory, whole-file reads and writes,
// and the code and number of the error an operation raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/error.h"
#include "io/file_unit.h"
#include "io/unit_stream.h"

namespace tl::test {

class c_temp_dir {
public:
    c_temp_dir() {
        char name[] = "/tmp/tl_io_test_XXXXXX";
        const char* made = mkdtemp(name);
        path_ = made ? made : "/tmp";
    }
    ~c_temp_dir() {
        const std::string command = "rm -rf '" + path_ + "'";
        if (path_ != "/tmp" && std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A gzip file written through a gzip-write unit.
void write_gzip(const std::string& path, const std::string& bytes);

struct s_raised {
    int32_t code = 0;
    int64_t number = 0;
    std::string text;
    int32_t arg_index = 0;  // the argument position, when the error names one
};

inline s_raised raised(const std::function<void()>& action) {
    s_raised r;
    try {
        action();
    } catch (const c_error& e) {
        r.code = e.code;
        r.number = e.has(ERROR_ARG_NUMBER) ? e.number : 0;
        r.text = e.has(ERROR_ARG_TEXT) ? e.text : "";
        r.arg_index = e.has(ERROR_ARG_INDEX) ? e.arg_index : 0;
    }
    return r;
}

// A private unit record, destroyed at the end of the scope.
struct s_private_unit {
    file_unit unit;
    s_private_unit() { unit_init(unit); }
    explicit s_private_unit(int32_t lun) {
        unit_init(unit);
        unit.lun = lun;
    }
    ~s_private_unit() { unit_destroy(unit); }
    s_private_unit(const s_private_unit&) = delete;
    s_private_unit& operator=(const s_private_unit&) = delete;
};

inline void write_gzip(const std::string& path, const std::string& bytes) {
    s_private_unit p(3);
    unit_open(p.unit, path.c_str(), UK_GZIP_WRITE, 0);
    unit_write_bytes(p.unit, bytes.data(), bytes.size());
    unit_close(p.unit);
}

}  // namespace tl::test
