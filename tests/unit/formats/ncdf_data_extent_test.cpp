#include "formats/ncdf_data_extent.h"

#include "core/error.h"
#include "formats/ncdf_file_probe.h"
#include "formats/ncdf_frame.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace tl {
namespace {

void put_word(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

// A classic file of one FLOAT variable v of 100 elements, `kept` bytes long. A global text
// attribute of four characters puts the data 20 bytes further on.
std::string classic_file(bool attribute, size_t kept) {
    std::string out = "CDF\x01";
    put_word(out, 0);                                        // records
    put_word(out, 0x0A), put_word(out, 1), put_word(out, 1);  // one dimension
    out += std::string("x\0\0\0", 4), put_word(out, 100);
    if (attribute) {
        put_word(out, 0x0C), put_word(out, 1), put_word(out, 1);
        out += std::string("t\0\0\0", 4), put_word(out, 2), put_word(out, 4), out += "text";
    } else {
        put_word(out, 0), put_word(out, 0);
    }
    put_word(out, 0x0B), put_word(out, 1), put_word(out, 1);  // one variable
    out += std::string("v\0\0\0", 4), put_word(out, 1), put_word(out, 0);
    put_word(out, 0), put_word(out, 0);      // no attributes
    put_word(out, 5), put_word(out, 400);    // FLOAT, 400 bytes
    put_word(out, uint32_t(out.size() + 4));  // begin
    out.resize(kept, '\0');
    return out;
}

void write_to(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Its time of change a minute back: the file has settled, and what the check learns is kept.
void settle(const std::string& path) {
    const timespec back{time(nullptr) - 60, 0};
    const timespec times[2] = {back, back};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Whether reading v's elements first..last is refused.
bool refused(int32_t ncid, size_t first, size_t last) {
    const size_t start[1] = {first}, count[1] = {last - first + 1};
    try {
        ncdf_require_data_in_file(ncid, 0, start, count, nullptr);
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NETCDF);
        EXPECT_NE(std::string(e.text).find("the file ends before the data of variable v"), std::string::npos) << e.text;
        return true;
    }
    return false;
}

int32_t open_file(const std::string& path) {
    int ncid = -1;
    EXPECT_EQ(ncdf_open_checked(path.c_str(), 0, &ncid), 0) << path;
    ncdf_remember_file(ncid);
    return ncid;
}

// What the check learnt of a file is dropped when the file it finds is another, or changed,
// even where the time of change is the same.
TEST(NcdfDataExtent, WhatIsKeptFollowsTheFile) {
    test::c_scratch_dir scratch;
    struct {
        const char* name;
        std::function<int32_t(const std::string& path, int32_t ncid)> change;  // gives the id to read by
    } const cases[] = {
        {"cut, its time put back",
         [](const std::string& path, int32_t ncid) {
             EXPECT_EQ(::truncate(path.c_str(), 480 - 40), 0);
             settle(path);
             return ncid;
         }},
        {"written again in place, the data further on",
         [](const std::string& path, int32_t ncid) {
             write_to(path, classic_file(true, 480));
             return ncid;
         }},
        {"closed, and its id given to another file of the same size and time",
         [&scratch](const std::string&, int32_t ncid) {
             const std::string other = scratch.at("other.nc");
             write_to(other, classic_file(true, 480));
             settle(other);
             ncdf_close_files();
             const int32_t again = open_file(other);
             EXPECT_EQ(again, ncid) << "the library gives the id again";
             return again;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.at("v.nc");
        write_to(path, classic_file(false, 480));
        settle(path);
        const int32_t ncid = open_file(path);
        EXPECT_FALSE(refused(ncid, 90, 99));
        EXPECT_FALSE(refused(ncid, 99, 99));  // from what was kept
        const int32_t now = c.change(path, ncid);
        EXPECT_TRUE(refused(now, 99, 99));
        EXPECT_FALSE(refused(now, 80, 89));
        ncdf_close_files();
    }
}

}  // namespace
}  // namespace tl
