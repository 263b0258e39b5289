// The header of a classic netCDF file (CDF-1, CDF-2 or CDF-5), walked from its bytes. Two
// readers trust it: the HDF4 library's, which overruns its buffers on a damaged one and is
// handed only a header that passes its own limits and consistency rules, and the netCDF
// library's, which opens more (longer lists and names, more dimensions per variable, the CDF-5
// types, sizes it works out itself) and whose reads take the variables' offsets from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// A size rounded up to the file's 4-byte words, saturating rather than wrapping.
inline uint64_t netcdf_padded(uint64_t n) { return n > UINT64_MAX - 3 ? UINT64_MAX : (n + 3) / 4 * 4; }

enum class e_header_rules {
    hdf4_reader,     // counts, names, types, dimension references and sizes are tested
    netcdf_library,  // only what the walk itself needs: tags, type codes and lengths
};

// Where a variable's values lie, as far as the HDF4 reader's rules work it out.
struct s_header_variable {
    uint32_t type_size = 0;
    int64_t record_bytes = -1;  // the bytes of one record, -1 for a variable of fixed size
};

struct s_header_walk {
    std::string fault;            // empty when the header is sound by the rules
    uint64_t needed = 0;          // when it runs past the bytes given: the bytes it takes at least
    std::vector<int64_t> begins;  // each variable's data offset up to the fault; -1 past int64_t
    std::vector<s_header_variable> variables;  // the same variables, with the HDF4 reader's rules only
};

s_header_walk walk_netcdf_header(const uint8_t* data, size_t size, e_header_rules rules);

}  // namespace tl
