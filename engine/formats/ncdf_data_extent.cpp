#include "formats/ncdf_data_extent.h"

#include "formats/ncdf_file_identity.h"
#include "formats/ncdf_frame.h"
#include "formats/netcdf_classic_header.h"

#include <netcdf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

namespace tl {

namespace {

uint64_t padded4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// The external size of a classic type, 0 for any other code.
uint64_t external_size(uint32_t type) {
    switch (type) {
    case NC_BYTE:
    case NC_CHAR:
    case NC_UBYTE: return 1;
    case NC_SHORT:
    case NC_USHORT: return 2;
    case NC_INT:
    case NC_UINT:
    case NC_FLOAT: return 4;
    case NC_DOUBLE:
    case NC_INT64:
    case NC_UINT64: return 8;
    default: return 0;
    }
}

constexpr size_t header_first_read = size_t(1) << 14;

// Appends the file's bytes up to `want`; false when the file gives fewer.
bool read_up_to(int fd, std::vector<uint8_t>& bytes, size_t want) {
    size_t at = bytes.size();
    bytes.resize(want);
    while (at < want) {
        const ssize_t got = ::pread(fd, bytes.data() + at, want - at, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        at += size_t(got);
    }
    bytes.resize(at);
    return at == want;
}

// The variables' data offsets from the file's header, read once: a header longer than the
// first read is read on as far as its walk asks, and never past the end of the file.
std::vector<int64_t> begins_in_file(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    s_header_walk walk;
    if (::fstat(fd, &st) == 0) {
        const uint64_t file = uint64_t(st.st_size);
        std::vector<uint8_t> bytes;
        uint64_t want = std::min<uint64_t>(file, header_first_read);
        for (;;) {
            const bool complete = read_up_to(fd, bytes, size_t(want));
            walk = walk_netcdf_header(bytes.data(), bytes.size(), e_header_rules::netcdf_library);
            if (!complete || walk.needed == 0 || walk.needed > file) break;
            want = std::min(file, std::max<uint64_t>(walk.needed, 2 * bytes.size()));
        }
    }
    ::close(fd);
    return walk.begins;
}

// The bytes of one record of every record variable: the sum of their padded sizes, the one
// record variable's own size when there is only one.
bool record_size(int ncid, int unlimited, uint64_t& size) {
    int nvars = 0;
    if (nc_inq_nvars(ncid, &nvars) != NC_NOERR) return false;
    uint64_t sum = 0, only = 0;
    int record_vars = 0;
    int dims[NC_MAX_VAR_DIMS];
    for (int v = 0; v < nvars; ++v) {
        nc_type type = NC_NAT;
        int rank = 0;
        if (nc_inq_var(ncid, v, nullptr, &type, &rank, dims, nullptr) != NC_NOERR) return false;
        if (rank == 0 || dims[0] != unlimited) continue;
        uint64_t bytes = external_size(uint32_t(type));
        for (int d = 1; d < rank; ++d) {
            size_t length = 0;
            if (nc_inq_dimlen(ncid, dims[d], &length) != NC_NOERR) return false;
            if (__builtin_mul_overflow(bytes, uint64_t(length), &bytes)) return false;
        }
        only = bytes;
        if (__builtin_add_overflow(sum, padded4(bytes), &sum)) return false;
        ++record_vars;
    }
    size = record_vars == 1 ? only : sum;
    return true;
}

// One past the last byte the selection reads; false when it cannot be worked out, and an end
// beyond any file when it overflows.
template <typename F>
bool selection_end(int ncid, int varid, const size_t* start, const size_t* count, const ptrdiff_t* stride,
                   int64_t begin, F record_bytes, uint64_t& end) {
    nc_type type = NC_NAT;
    int rank = 0;
    int dims[NC_MAX_VAR_DIMS];
    if (nc_inq_var(ncid, varid, nullptr, &type, &rank, dims, nullptr) != NC_NOERR) return false;
    const uint64_t size = external_size(uint32_t(type));
    if (size == 0) return false;
    int unlimited = -1;
    if (nc_inq_unlimdim(ncid, &unlimited) != NC_NOERR) return false;
    const bool record = rank > 0 && dims[0] == unlimited;
    std::vector<uint64_t> last(size_t(rank), 0), length(size_t(rank), 0);
    for (int d = 0; d < rank; ++d) {
        if (count[d] == 0) return false;
        size_t n = 0;
        if (nc_inq_dimlen(ncid, dims[d], &n) != NC_NOERR) return false;
        length[size_t(d)] = n;
        last[size_t(d)] = uint64_t(start[d]) + uint64_t(count[d] - 1) * uint64_t(stride ? stride[d] : 1);
    }
    // The element offset of the last element within one record (all of it for other variables).
    uint64_t element = 0;
    bool overflow = false;
    for (int d = record ? 1 : 0; d < rank; ++d) {
        overflow = overflow || __builtin_mul_overflow(element, length[size_t(d)], &element) ||
                   __builtin_add_overflow(element, last[size_t(d)], &element);
    }
    uint64_t bytes = 0;
    overflow = overflow || __builtin_add_overflow(element, uint64_t(1), &element) ||
               __builtin_mul_overflow(element, size, &bytes) || __builtin_add_overflow(bytes, uint64_t(begin), &bytes);
    if (record && !overflow) {
        uint64_t per_record = 0, skipped = 0;
        if (!record_bytes(unlimited, per_record)) return false;
        overflow = __builtin_mul_overflow(last[0], per_record, &skipped) || __builtin_add_overflow(bytes, skipped, &bytes);
    }
    end = overflow ? UINT64_MAX : bytes;
    return true;
}

constexpr size_t max_layouts = 256;

// What the check needs of an open file: the offsets from the file's header, walked once per
// file identity, and the record size from the library, worked out once per count of variables
// (only new variables change it). Kept per id, and only for a file that had settled: the id
// of a closed file is given again, and a file still being written changes under the same
// time of change; the file's identity tells both.
struct s_file_layout {
    s_file_identity file;
    bool kept = false;
    std::vector<int64_t> begins;  // of the variables up to the first the header fails at
    int variables = -1;           // the library's count when record_bytes was worked out
    uint64_t record_bytes = 0;
};

std::unordered_map<int32_t, s_file_layout> layouts;

s_file_layout& layout_of(int32_t ncid, const std::string& path, const struct stat& st) {
    auto known = layouts.find(ncid);
    if (known != layouts.end() && known->second.kept && known->second.file.same_file(st)) return known->second;
    if (known == layouts.end() && layouts.size() >= max_layouts) layouts.clear();
    s_file_layout& layout = layouts[ncid];
    layout = s_file_layout{};
    layout.file = s_file_identity::of(st);
    const time_t walked = time(nullptr);
    layout.begins = begins_in_file(path.c_str());
    layout.kept = layout.file.settled_at(walked);
    return layout;
}

bool record_bytes_of(int32_t ncid, s_file_layout& layout, int unlimited, uint64_t& size) {
    int variables = 0;
    if (nc_inq_nvars(ncid, &variables) != NC_NOERR) return false;
    if (variables != layout.variables) {
        if (!record_size(ncid, unlimited, layout.record_bytes)) return false;
        layout.variables = variables;
    }
    size = layout.record_bytes;
    return true;
}

}  // namespace

void ncdf_require_data_in_file(int32_t ncid, int32_t varid, const size_t* start, const size_t* count,
                               const ptrdiff_t* stride) {
    int format = 0;
    if (nc_inq_format(ncid, &format) != NC_NOERR) return;
    if (format != NC_FORMAT_CLASSIC && format != NC_FORMAT_64BIT_OFFSET && format != NC_FORMAT_CDF5) return;
    size_t path_length = 0;
    if (nc_inq_path(ncid, &path_length, nullptr) != NC_NOERR) return;
    std::string path(path_length + 1, '\0');
    if (nc_inq_path(ncid, &path_length, path.data()) != NC_NOERR) return;
    path.resize(path_length);
    const auto past_end = [&]() {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        s_file_layout& layout = layout_of(ncid, path, st);
        if (varid < 0 || size_t(varid) >= layout.begins.size() || layout.begins[size_t(varid)] < 0) return false;
        const auto record_bytes = [&](int unlimited, uint64_t& size) {
            return record_bytes_of(ncid, layout, unlimited, size);
        };
        uint64_t end = 0;
        return selection_end(ncid, varid, start, count, stride, layout.begins[size_t(varid)], record_bytes, end) &&
               end > uint64_t(st.st_size);
    };
    if (!past_end()) return;
    // Data and header of a file open for writing may still be in the library's buffers: looked
    // at again, walked afresh, once written out. A failing sync (define mode) leaves the verdict
    // to the read.
    layouts.erase(ncid);
    if (nc_sync(ncid) != NC_NOERR || !past_end()) return;
    char name[NC_MAX_NAME + 1] = {};
    nc_inq_varname(ncid, varid, name);
    const std::string text = "damaged netCDF file " + path + ": the file ends before the data of variable " + name;
    raise_ncdf_error(text.c_str());
}

}  // namespace tl
