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

void put(std::string& out, uint64_t v, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

// A classic file of one FLOAT variable v of 100 elements with the last `cut` bytes of its data
// missing. A global text attribute of `text` characters puts the data further on.
std::string classic_file(int version, size_t text, size_t cut = 0) {
    const int count = version == 5 ? 8 : 4;
    std::string out = "CDF";
    out += char(version);
    put(out, 0, count);                                        // records
    put(out, 0x0A, 4), put(out, 1, count), put(out, 1, count);  // one dimension
    out += std::string("x\0\0\0", 4), put(out, 100, count);
    if (text > 0) {
        put(out, 0x0C, 4), put(out, 1, count), put(out, 1, count);
        out += std::string("t\0\0\0", 4), put(out, 2, 4), put(out, text, count);
        out += std::string((text + 3) / 4 * 4, 'a');
    } else {
        put(out, 0, 4), put(out, 0, count);
    }
    put(out, 0x0B, 4), put(out, 1, count), put(out, 1, count);  // one variable
    out += std::string("v\0\0\0", 4), put(out, 1, count), put(out, 0, count);
    put(out, 0, 4), put(out, 0, count);    // no attributes
    put(out, 5, 4), put(out, 400, count);  // FLOAT, 400 bytes
    const int offset = version == 1 ? 4 : 8;
    put(out, out.size() + size_t(offset), offset);
    out.resize(out.size() + 400 - cut, '\0');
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

// Each version's header, and one longer than the check's first read of it: reads of what is
// there pass, reads past the end are refused.
TEST(NcdfDataExtent, ReadsPastTheEndAreRefused) {
    test::c_scratch_dir scratch;
    const struct {
        int version;
        size_t text;
    } cases[] = {{1, 0}, {2, 4}, {5, 4}, {1, 40000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.text);
        const std::string path = scratch.at("cut" + std::to_string(c.version) + "_" + std::to_string(c.text) + ".nc");
        write_to(path, classic_file(c.version, c.text, 40));
        const int32_t ncid = open_file(path);
        EXPECT_FALSE(refused(ncid, 0, 89));
        EXPECT_TRUE(refused(ncid, 90, 90));
        EXPECT_TRUE(refused(ncid, 0, 99));
        ncdf_close_files();
    }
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
             EXPECT_EQ(::truncate(path.c_str(), 80 + 400 - 40), 0);
             settle(path);
             return ncid;
         }},
        {"written again in place, the data further on",
         [](const std::string& path, int32_t ncid) {
             write_to(path, classic_file(1, 4, 20));
             return ncid;
         }},
        {"closed, and its id given to another file of the same size and time",
         [&scratch](const std::string&, int32_t ncid) {
             const std::string other = scratch.at("other.nc");
             write_to(other, classic_file(1, 4, 20));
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
        write_to(path, classic_file(1, 0));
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
