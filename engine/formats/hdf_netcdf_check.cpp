// The header of a classic netCDF file, which the HDF4 library also opens: its counts, names,
// types and dimension references are tested before the library allocates and reads by them.
#include "formats/hdf_file_check.h"
#include "formats/netcdf_classic_header.h"

namespace tl {

std::string netcdf_header_fault(const uint8_t* data, size_t size) {
    return walk_netcdf_header(data, size, e_header_rules::hdf4_reader).fault;
}

}  // namespace tl
