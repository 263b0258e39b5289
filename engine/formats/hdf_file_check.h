// The check a file passes before the HDF4 library reads it: the library trusts the counts, offsets
// and lengths it finds and overruns its buffers on a damaged file, so everything its open path
// parses is tested here first (the data-descriptor blocks, and the records of version, number
// type, dimensions, data groups, vdata, vgroups, annotations and special elements; for a netCDF
// file its header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tl {

// What HDF_SD_START may hand the library: empty for a sound HDF4 or classic netCDF file, and for
// any other bytes (the library refuses those by itself); else the refusal's text, naming the file
// `name`. The CDF files the library would also open are refused: their reader is not checked.
std::string hdf_image_fault(const uint8_t* data, size_t size, const char* name);

// The same for a file, read where the checks look; empty also when it cannot be read (the
// library's open reports that with its own text).
std::string hdf_file_fault(const char* path);

// Whether the regular file begins as a classic netCDF file of 32-bit offsets, the one netCDF
// format the library reads.
bool hdf_file_is_netcdf(const char* path);

// The header of a classic netCDF file (magic number included): empty when sound, else the fault.
std::string netcdf_header_fault(const uint8_t* data, size_t size);

// What a read by the library of the variable `index` (named `variable`) of the classic netCDF file
// at `path` would get wrong: empty when its elements (start + k * stride, k below count, per
// dimension; extents as the library tells them, all in its order) lie inside the file, and when
// the file cannot be read or walked; else the refusal's text, naming the file as `name`.
std::string netcdf_read_fault(const char* path, const char* name, const char* variable, size_t index, int32_t rank,
                              const int32_t* extents, const int32_t* start, const int32_t* stride,
                              const int32_t* count);

}  // namespace tl
