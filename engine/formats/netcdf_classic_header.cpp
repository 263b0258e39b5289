/*
 * Walks a classic netCDF header once, front to back, through a single position that moves only
 * after the bytes ahead have been tested against the buffer. The order is fixed by the format:
 * magic, record count, dimensions, global attributes, variables. The first broken rule throws, and
 * the entry function turns that into text, so whatever was gathered before it stays in the result.
 * The HDF4 rules also keep the dimension lengths, against which the variables are then checked;
 * under the netCDF library's rules those numbers are only stepped over.
 */
#include "formats/netcdf_classic_header.h"

#include <cstring>
#include <iterator>

namespace tl {

namespace {

enum : uint32_t { NC_ABSENT = 0, NC_DIMENSION = 10, NC_VARIABLE = 11, NC_ATTRIBUTE = 12 };
// The HDF4 library's limits on names, dimensions, attributes and variables.
constexpr uint32_t max_name = 256;
constexpr uint32_t max_dims = 5000;
constexpr uint32_t max_attributes = 3000;
constexpr uint32_t max_variables = 5000;
constexpr uint32_t max_var_dims = 32;
// The netCDF library's limit on a variable's dimensions.
constexpr uint64_t library_max_var_dims = 1024;

struct s_fault {
    std::string text;
};

// The external size of a type code: byte, char, short, int, float, double, then the CDF-5
// types ubyte, ushort, uint, int64 and uint64, which only the netCDF library reads.
uint32_t type_size(uint64_t type, e_header_rules rules) {
    // Code 0 and codes past the known ones both give 0, which callers read as an unknown type.
    // Under the HDF4 rules the last known code is 6, the double.
    static constexpr uint32_t sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    const uint64_t known = rules == e_header_rules::hdf4_reader ? 7 : std::size(sizes);
    return type < known ? sizes[type] : 0;
}

class c_header {
public:
    c_header(const uint8_t* data, size_t size, e_header_rules rules, s_header_walk& out)
        : data_(data), size_(size), strict_(rules == e_header_rules::hdf4_reader), rules_(rules), out_(out) {}

    void run() {
        need(4, "the header");
        if (std::memcmp(data_, "CDF", 3) != 0 || (data_[3] != 1 && data_[3] != 2 && data_[3] != 5))
            fail("the header has no netCDF magic number");
        at_ = 4;
        // Set before the first count(), whose width depends on it.
        version_ = data_[3];
        const uint64_t records = count();
        if (strict_ && int32_t(records) < 0 && records != 0xffffffffu) fail("a negative record count");
        read_dims();
        read_attributes("a global attribute");
        read_variables();
    }

private:
    const uint8_t* data_;
    size_t size_;
    bool strict_;
    e_header_rules rules_;
    s_header_walk& out_;
    size_t at_ = 0;
    int version_ = 0;
    std::vector<uint64_t> dims_;
    int64_t unlimited_ = -1;

    [[noreturn]] static void fail(const std::string& text) { throw s_fault{text}; }
    void need(uint64_t n, const char* what) const {
        // at_ never passes size_, so the subtraction cannot wrap, while at_ + n could. With 10
        // bytes given and at_ at 8, a 4-byte read fails and leaves needed at 12.
        if (n > size_ - at_) {
            out_.needed = n > UINT64_MAX - at_ ? UINT64_MAX : at_ + n;
            fail(std::string(what) + " runs past the end of the file");
        }
    }
    uint64_t bytes(int n) {
        need(uint64_t(n), "the header");
        uint64_t v = 0;
        // Big-endian: the bytes 00 00 01 02 give 258. At most 8 bytes fit in the result.
        for (int i = 0; i < n; ++i) v = v << 8 | data_[at_ + size_t(i)];
        at_ += size_t(n);
        return v;
    }
    uint64_t u32() { return bytes(4); }
    // A count or length: 64 bits in the CDF-5 header, 32 bits before.
    uint64_t count() { return bytes(version_ == 5 ? 8 : 4); }
    void skip(uint64_t n, const char* what) {
        need(n, what);
        at_ += size_t(n);
    }
    void name(const char* what) {
        const uint64_t n = count();
        if (strict_ && (n == 0 || n > max_name)) fail(std::string(what) + " has a name of wrong length");
        // The padding counts as part of the name: 5 characters take 8 bytes. A length near the top
        // of 64 bits saturates, so skip() fails rather than moving a little way on.
        skip(netcdf_padded(n), what);
    }
    // A list's tag and count; an absent list is two zeros. Each item takes at least `least` bytes.
    uint64_t list(uint32_t tag, uint32_t limit, uint32_t least, const char* what) {
        const uint64_t given = u32();
        const uint64_t n = count();
        if (given == NC_ABSENT && n == 0) return 0;
        if (given != tag) fail(std::string("the header's list of ") + what + " has a wrong tag");
        // The limit is tested first, which keeps n * least small enough not to overflow. Without
        // these rules a huge count still ends in a fault, because each item takes bytes and the
        // data runs out.
        if (strict_ && (n > limit || n * least > size_ - at_))
            fail(std::string("the header's list of ") + what + " is longer than the file");
        return n;
    }

    void read_dims() {
        const uint64_t n = list(NC_DIMENSION, max_dims, 8, "dimensions");
        for (uint64_t i = 0; i < n; ++i) {
            name("a dimension");
            const uint64_t length = count();
            if (strict_) {
                if (int32_t(length) < 0) fail("a dimension has a negative length");
                if (length == 0) {
                    if (unlimited_ >= 0) fail("two dimensions are unlimited");
                    // Length 0 marks the unlimited dimension. Its 0 is still stored in dims_, so
                    // that a variable's dimension ids index the list directly.
                    unlimited_ = int64_t(i);
                }
                dims_.push_back(length);
            }
        }
    }

    void read_attributes(const char* what) {
        const uint64_t n = list(NC_ATTRIBUTE, max_attributes, 12, "attributes");
        for (uint64_t i = 0; i < n; ++i) {
            name(what);
            const uint32_t size = type_size(u32(), rules_);
            if (size == 0) fail(std::string(what) + " has an unknown type");
            const uint64_t length = count();
            // Dividing avoids an overflow in length * size; size is not 0 here, and the 3 leaves
            // room for the padding.
            if (length > (UINT64_MAX - 3) / size) fail(std::string(what) + " runs past the end of the file");
            skip(netcdf_padded(length * size), what);
        }
    }

    void read_variables() {
        const uint64_t n = list(NC_VARIABLE, max_variables, 16, "variables");
        for (uint64_t i = 0; i < n; ++i) {
            name("a variable");
            const uint64_t rank = count();
            if (rank > (strict_ ? max_var_dims : library_max_var_dims)) fail("a variable has too many dimensions");
            uint64_t values = 1;
            bool record = false;
            for (uint64_t d = 0; d < rank; ++d) {
                const uint64_t id = count();
                if (!strict_) continue;
                if (id >= dims_.size()) fail("a variable names a dimension that does not exist");
                // Only a variable's first dimension may be the unlimited one.
                if (int64_t(id) == unlimited_ && d != 0) fail("a variable's unlimited dimension is not its first");
                if (int64_t(id) == unlimited_) record = true;
                if (int64_t(id) != unlimited_ && values < (uint64_t(1) << 40)) values *= dims_[id];
            }
            read_attributes("a variable's attribute");
            const uint32_t size = type_size(u32(), rules_);
            if (strict_ && size == 0) fail("a variable has an unknown type");
            const uint64_t vsize = count();
            // The stored size is redundant; a size too large for its field is left unchecked.
            const uint64_t stored = values * size;
            // A record variable of shorts over (unlimited, 3, 5) has 15 values and stores 30 bytes
            // per record; a field of 30 or, padded, 32 passes.
            if (strict_ && stored < 0xfffffffcu && vsize != stored && vsize != netcdf_padded(stored))
                fail("a variable's size disagrees with its dimensions");
            // bytes() makes the same test, but here a fault names the variable. CDF-1 offsets have
            // 4 bytes, those of the later versions 8.
            need(version_ == 1 ? 4 : 8, "a variable");
            const uint64_t begin = bytes(version_ == 1 ? 4 : 8);
            // Added once the whole entry has been read, so begins holds no offset of a variable
            // that broke off.
            out_.begins.push_back(begin <= uint64_t(INT64_MAX) ? int64_t(begin) : -1);
            if (strict_) {
                // A record too large to count is no record that fits in a file.
                const int64_t record_bytes = !record ? -1 : values < (uint64_t(1) << 40) ? int64_t(stored) : INT64_MAX;
                out_.variables.push_back({size, record_bytes});
            }
        }
    }
};

}  // namespace

s_header_walk walk_netcdf_header(const uint8_t* data, size_t size, e_header_rules rules) {
    s_header_walk walk;
    try {
        c_header(data, size, rules, walk).run();
    } catch (const s_fault& fault) {
        walk.fault = fault.text;
    }
    return walk;
}

}  // namespace tl
