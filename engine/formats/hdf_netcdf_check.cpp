// The header of a classic netCDF file, which the HDF4 library also opens: its counts, names,
// types and dimension references are tested before the library allocates and reads by them.
#include "formats/hdf_file_check.h"

#include <cstring>
#include <vector>

namespace tl {

namespace {

enum : uint32_t { NC_ABSENT = 0, NC_DIMENSION = 10, NC_VARIABLE = 11, NC_ATTRIBUTE = 12 };
// The library's limits on names, dimensions, attributes and variables.
constexpr uint32_t max_name = 256;
constexpr uint32_t max_dims = 5000;
constexpr uint32_t max_attributes = 3000;
constexpr uint32_t max_variables = 5000;
constexpr uint32_t max_var_dims = 32;

struct s_fault {
    std::string text;
};

uint32_t type_size(uint32_t type) {
    static constexpr uint32_t sizes[] = {0, 1, 1, 2, 4, 4, 8};  // byte, char, short, int, float, double
    return type < 7 ? sizes[type] : 0;
}

class c_header {
public:
    c_header(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    void run() {
        at_ = 4;
        offsets_64_ = data_[3] == 2;
        const uint32_t records = u32();
        if (int32_t(records) < 0 && records != 0xffffffffu) fail("a negative record count");
        read_dims();
        read_attributes("a global attribute");
        read_variables();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool offsets_64_ = false;
    std::vector<uint32_t> dims_;
    int64_t unlimited_ = -1;

    [[noreturn]] static void fail(const std::string& text) { throw s_fault{text}; }
    void need(uint64_t n, const char* what) const {
        if (n > size_ - at_) fail(std::string(what) + " runs past the end of the file");
    }
    uint32_t u32() {
        need(4, "the header");
        const uint32_t v = uint32_t(data_[at_]) << 24 | uint32_t(data_[at_ + 1]) << 16 | uint32_t(data_[at_ + 2]) << 8 |
                           data_[at_ + 3];
        at_ += 4;
        return v;
    }
    static uint64_t padded(uint64_t n) { return (n + 3) / 4 * 4; }
    void name(const char* what) {
        const uint32_t n = u32();
        if (n == 0 || n > max_name) fail(std::string(what) + " has a name of wrong length");
        need(padded(n), what);
        at_ += size_t(padded(n));
    }
    // A list's tag and count; an absent list is two zeros. Each item takes at least `least` bytes.
    uint32_t list(uint32_t tag, uint32_t limit, uint32_t least, const char* what) {
        const uint32_t given = u32();
        const uint32_t count = u32();
        if (given == NC_ABSENT && count == 0) return 0;
        if (given != tag) fail(std::string("the header's list of ") + what + " has a wrong tag");
        if (count > limit || uint64_t(count) * least > size_ - at_)
            fail(std::string("the header's list of ") + what + " is longer than the file");
        return count;
    }

    void read_dims() {
        const uint32_t n = list(NC_DIMENSION, max_dims, 8, "dimensions");
        for (uint32_t i = 0; i < n; ++i) {
            name("a dimension");
            const uint32_t length = u32();
            if (int32_t(length) < 0) fail("a dimension has a negative length");
            if (length == 0) {
                if (unlimited_ >= 0) fail("two dimensions are unlimited");
                unlimited_ = i;
            }
            dims_.push_back(length);
        }
    }

    void read_attributes(const char* what) {
        const uint32_t n = list(NC_ATTRIBUTE, max_attributes, 12, "attributes");
        for (uint32_t i = 0; i < n; ++i) {
            name(what);
            const uint32_t size = type_size(u32());
            if (size == 0) fail(std::string(what) + " has an unknown type");
            const uint32_t count = u32();
            need(padded(uint64_t(count) * size), what);
            at_ += size_t(padded(uint64_t(count) * size));
        }
    }

    void read_variables() {
        const uint32_t n = list(NC_VARIABLE, max_variables, 16, "variables");
        for (uint32_t i = 0; i < n; ++i) {
            name("a variable");
            const uint32_t rank = u32();
            if (rank > max_var_dims) fail("a variable has too many dimensions");
            uint64_t values = 1;
            for (uint32_t d = 0; d < rank; ++d) {
                const uint32_t id = u32();
                if (id >= dims_.size()) fail("a variable names a dimension that does not exist");
                // Only a variable's first dimension may be the unlimited one.
                if (int64_t(id) == unlimited_ && d != 0) fail("a variable's unlimited dimension is not its first");
                if (int64_t(id) != unlimited_ && values < (uint64_t(1) << 40)) values *= dims_[id];
            }
            read_attributes("a variable's attribute");
            const uint32_t size = type_size(u32());
            if (size == 0) fail("a variable has an unknown type");
            const uint32_t vsize = u32();
            // The stored size is redundant; a size too large for its field is left unchecked.
            const uint64_t bytes = values * size;
            if (bytes < 0xfffffffcu && vsize != bytes && vsize != padded(bytes))
                fail("a variable's size disagrees with its dimensions");
            need(offsets_64_ ? 8 : 4, "a variable");
            at_ += offsets_64_ ? 8 : 4;
        }
    }
};

}  // namespace

std::string netcdf_header_fault(const uint8_t* data, size_t size) {
    try {
        c_header(data, size).run();
    } catch (const s_fault& fault) {
        return fault.text;
    }
    return {};
}

}  // namespace tl
