// What the HDF4 library reads of a classic netCDF file is tested first: its header (counts, names,
// types and dimension references) before the library allocates and reads by it, and the bytes a
// read takes against the end of the file.
#include "formats/hdf_file_check.h"
#include "formats/netcdf_classic_header.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tl {

namespace {

// The bytes of one record of every record variable: the sum of their padded sizes, the one record
// variable's own size when there is only one. False when a record is too large to count.
bool record_size(const std::vector<s_header_variable>& variables, uint64_t& size) {
    uint64_t sum = 0, only = 0;
    int32_t record_variables = 0;
    for (const auto& v : variables) {
        if (v.record_bytes < 0) continue;
        if (v.record_bytes == INT64_MAX) return false;
        only = uint64_t(v.record_bytes);
        sum += netcdf_padded(only);
        ++record_variables;
    }
    size = record_variables == 1 ? only : sum;
    return true;
}

// One past the last byte of the selection's last element; false when it cannot be worked out.
bool selection_end(const s_header_walk& walk, size_t index, int32_t rank, const int32_t* extents,
                   const int32_t* start, const int32_t* stride, const int32_t* count, uint64_t& end) {
    if (index >= walk.variables.size() || walk.begins[index] < 0) return false;
    const s_header_variable& v = walk.variables[index];
    const bool record = v.record_bytes >= 0;
    if (record && rank == 0) return false;
    uint64_t element = 0;
    bool overflow = false;
    for (int32_t d = record ? 1 : 0; d < rank; ++d) {
        if (count[d] < 1) return false;
        const uint64_t last = uint64_t(start[d]) + uint64_t(count[d] - 1) * uint64_t(stride[d]);
        overflow = overflow || __builtin_mul_overflow(element, uint64_t(extents[d]), &element) ||
                   __builtin_add_overflow(element, last, &element);
    }
    overflow = overflow || __builtin_add_overflow(element, uint64_t(1), &element) ||
               __builtin_mul_overflow(element, uint64_t(v.type_size), &end) ||
               __builtin_add_overflow(end, uint64_t(walk.begins[index]), &end);
    if (overflow) {
        end = UINT64_MAX;
    } else if (record) {
        uint64_t per_record = 0;
        if (count[0] < 1 || !record_size(walk.variables, per_record)) return false;
        const uint64_t last = uint64_t(start[0]) + uint64_t(count[0] - 1) * uint64_t(stride[0]);
        if (__builtin_mul_overflow(last, per_record, &per_record) || __builtin_add_overflow(end, per_record, &end))
            end = UINT64_MAX;
    }
    return true;
}

}  // namespace

std::string netcdf_header_fault(const uint8_t* data, size_t size) {
    return walk_netcdf_header(data, size, e_header_rules::hdf4_reader).fault;
}

std::string netcdf_read_fault(const char* path, const char* name, const char* variable, size_t index, int32_t rank,
                              const int32_t* extents, const int32_t* start, const int32_t* stride,
                              const int32_t* count) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    uint64_t end = 0;
    bool known = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Mapped, so only the header's pages are read.
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            const s_header_walk walk =
                walk_netcdf_header(static_cast<const uint8_t*>(map), size_t(st.st_size), e_header_rules::hdf4_reader);
            known = walk.fault.empty() && selection_end(walk, index, rank, extents, start, stride, count, end);
            ::munmap(map, size_t(st.st_size));
        }
    }
    ::close(fd);
    const uint64_t file = uint64_t(st.st_size);
    if (!known) return {};
    if (end > file)
        return std::string("damaged netCDF file ") + name + ": the file ends before the data of variable " + variable;
    // The library reads in words of 4 bytes from the file's start, and reads a word the file ends
    // inside as zeros.
    if (netcdf_padded(end) > file)
        return std::string("netCDF file ") + name + " ends inside the last 4-byte word of variable " + variable +
               ", which the HDF4 library reads as zeros: NCDF_VARGET reads it";
    return {};
}

}  // namespace tl
