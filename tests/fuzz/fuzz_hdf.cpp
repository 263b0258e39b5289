// HDF_SD_START's path: any bytes are refused by the file check, refused by the library, or opened,
// and everything a file that opens holds can then be read (data sets, dimensions, scales,
// attributes, texts) without a memory fault.
#include "formats/hdf_file_check.h"

#include <mfhdf.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The library keeps what a failed open had allocated.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmfhdfalt\nleak:libdfalt\n"; }

namespace {

// A new name for each input: the library keeps a file it failed to open, and an open of the same
// name would read that file's descriptors instead of the new bytes.
std::string scratch_name() {
    static uint64_t count = 0;
    return "/tmp/fuzz_hdf_" + std::to_string(getpid()) + "_" + std::to_string(++count) + ".hdf";
}

constexpr int64_t read_limit = int64_t(1) << 24;

void read_attributes(int32 id, int32 count) {
    for (int32 a = 0; a < count && a < 64; ++a) {
        char name[H4_MAX_NC_NAME + 1] = {};
        int32 type = 0, n = 0;
        if (SDattrinfo(id, a, name, &type, &n) == FAIL) continue;
        const int32 size = DFKNTsize(type);
        if (size <= 0 || n < 0 || int64_t(n) * size > read_limit) continue;
        if (n == 0) continue;
        // As large as the session makes it: the values, and one more byte for a text.
        std::vector<uint8_t> values(size_t(n) * size_t(size) + (size == 1 ? 1 : 0));
        SDreadattr(id, a, values.data());
    }
}

void read_data_set(int32 sd, int32 index) {
    const int32 sds = SDselect(sd, index);
    if (sds == FAIL) return;
    char name[H4_MAX_NC_NAME + 1] = {};
    int32 rank = 0, extents[H4_MAX_VAR_DIMS] = {}, type = 0, n_attributes = 0;
    if (SDgetinfo(sds, name, &rank, extents, &type, &n_attributes) != FAIL) {
        char texts[4][1024] = {};
        SDgetdatastrs(sds, texts[0], texts[1], texts[2], texts[3], 1023);
        float64 cal[4];
        int32 cal_type = 0;
        SDgetcal(sds, &cal[0], &cal[1], &cal[2], &cal[3], &cal_type);
        alignas(8) uint8_t values[16] = {};
        SDgetrange(sds, values, values + 8);
        SDgetfillvalue(sds, values);
        SDiscoordvar(sds);
        SDidtoref(sds);
        SDfindattr(sds, "units");
        read_attributes(sds, n_attributes);
        const int32 size = DFKNTsize(type);
        int64_t total = size > 0 ? size : 0;
        for (int32 d = 0; d < rank && d < H4_MAX_VAR_DIMS; ++d) {
            total *= extents[d] > 0 ? extents[d] : 0;
            if (total > read_limit) total = read_limit + 1;
            const int32 dim = SDgetdimid(sds, d);
            if (dim == FAIL) continue;
            char dim_name[H4_MAX_NC_NAME + 1] = {};
            int32 extent = 0, scale_type = 0, dim_attributes = 0;
            if (SDdiminfo(dim, dim_name, &extent, &scale_type, &dim_attributes) == FAIL) continue;
            read_attributes(dim, dim_attributes);
            char dim_texts[3][1024] = {};
            SDgetdimstrs(dim, dim_texts[0], dim_texts[1], dim_texts[2], 1023);
            SDisdimval_bwcomp(dim);
            const int32 scale_size = DFKNTsize(scale_type);
            if (scale_type != 0 && scale_size > 0 && extent > 0 && int64_t(extent) * scale_size <= read_limit) {
                std::vector<uint8_t> scale(size_t(extent) * size_t(scale_size));
                SDgetdimscale(dim, scale.data());
            }
        }
        int32 empty = 0;
        if (SDcheckempty(sds, &empty) != FAIL && !empty && rank > 0 && rank <= H4_MAX_VAR_DIMS && total > 0 &&
            total <= read_limit) {
            std::vector<uint8_t> data(static_cast<size_t>(total));
            int32 start[H4_MAX_VAR_DIMS] = {}, stride[H4_MAX_VAR_DIMS];
            for (int32& s : stride) s = 1;
            SDreaddata(sds, start, stride, extents, data.data());
        }
    }
    SDendaccess(sds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = scratch_name();
    const char* path = name.c_str();
    if (FILE* file = std::fopen(path, "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return 0;
    }
    // HDF_ISHDF hands the library any file.
    Hishdf(path);
    if (!tl::hdf_image_fault(data, size, path).empty()) {
        std::remove(path);
        return 0;
    }
    const int32 sd = SDstart(path, DFACC_READ);
    if (sd != FAIL) {
        int32 n_data_sets = 0, n_attributes = 0;
        if (SDfileinfo(sd, &n_data_sets, &n_attributes) != FAIL) {
            read_attributes(sd, n_attributes);
            for (int32 i = 0; i < n_data_sets && i < 64; ++i) read_data_set(sd, i);
            SDnametoindex(sd, "x");
            SDreftoindex(sd, 2);
        }
        SDend(sd);
        // Opened for writing too (HDF_SD_START, /RDWR): an attribute added, the file ended.
        const int32 rdwr = SDstart(path, DFACC_WRITE);
        if (rdwr != FAIL) {
            const int32 value = 1;
            SDsetattr(rdwr, "fuzz", DFNT_INT32, 1, &value);
            SDend(rdwr);
        }
    }
    HEclear();
    std::remove(path);
    return 0;
}
