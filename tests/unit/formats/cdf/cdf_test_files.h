// What the CDF library's tests share: scratch file names and whole-record selections.
#pragma once

#include "formats/cdf/cdf_file.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace tl::cdf {

// A file name in the test directory, of this process, with no file there yet.
inline std::string scratch(const char* name) {
    const std::string path = ::testing::TempDir() + "cdf_" + std::to_string(getpid()) + "_" + name + ".cdf";
    unlink(path.c_str());
    return path;
}

// Records rec .. rec + count - 1, every value of each.
inline s_hyper whole(const std::vector<int32_t>& dims, int32_t rec = 0, int32_t count = 1) {
    s_hyper h;
    h.rec_start = rec;
    h.rec_count = count;
    h.indices.assign(dims.size(), 0);
    h.counts = dims;
    h.intervals.assign(dims.size(), 1);
    return h;
}

}  // namespace tl::cdf
