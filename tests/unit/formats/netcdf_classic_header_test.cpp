#include "formats/netcdf_classic_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tl {
namespace {

// A classic header written field by field: counts are 64 bits in CDF-5, offsets 32 bits in CDF-1.
class c_header_bytes {
public:
    explicit c_header_bytes(int version) : version_(version) { bytes_ = {'C', 'D', 'F', uint8_t(version)}; }

    c_header_bytes& word(uint64_t v) { return put(v, 4); }
    c_header_bytes& count(uint64_t v) { return put(v, version_ == 5 ? 8 : 4); }
    c_header_bytes& offset(uint64_t v) { return put(v, version_ == 1 ? 4 : 8); }
    c_header_bytes& name(const std::string& text) {
        count(text.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.resize((bytes_.size() + 3) / 4 * 4, 0);
        return *this;
    }
    c_header_bytes& absent() { return word(0).count(0); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    int version_;
    std::vector<uint8_t> bytes_;

    c_header_bytes& put(uint64_t v, int n) {
        for (int shift = 8 * (n - 1); shift >= 0; shift -= 8) bytes_.push_back(uint8_t(v >> shift));
        return *this;
    }
};

// Records, dimensions x = 3 and t unlimited, a global text attribute, then a SHORT variable
// a(x) with one attribute of `type` and a record variable b(t, x) of `rank_b` dimensions.
constexpr uint64_t b_begin = uint64_t(1) << 33;

std::vector<uint8_t> header(int version, const std::string& b_name = "b", uint32_t attribute_type = 4,
                            uint32_t rank_b = 2, uint32_t a_vsize = 8, uint64_t b_offset = b_begin) {
    c_header_bytes h(version);
    h.count(5);
    h.word(10).count(2).name("x").count(3).name("t").count(0);
    h.word(12).count(1).name("title").word(2).name("hello");
    h.word(11).count(2);
    h.name("a").count(1).count(0).word(12).count(1).name("range").word(attribute_type).count(1).word(7);
    h.word(3).count(a_vsize).offset(1000);
    h.name(b_name).count(rank_b).count(1);
    for (uint32_t d = 1; d < rank_b; ++d) h.count(0);
    h.absent().word(5).count(12).offset(b_offset);
    return h.bytes();
}

TEST(NetcdfClassicHeader, BeginsOfEachVersion) {
    struct {
        int version;
        uint64_t b_offset;
        bool hdf4;  // a header the HDF4 library reads too
    } const cases[] = {{1, 4000, true}, {2, b_begin, true}, {5, uint64_t(1) << 40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const std::vector<uint8_t> bytes = header(c.version, "b", 4, 2, 8, c.b_offset);
        const std::vector<int64_t> begins = {1000, int64_t(c.b_offset)};
        const s_header_walk walk = walk_netcdf_header(bytes.data(), bytes.size(), e_header_rules::netcdf_library);
        EXPECT_EQ(walk.fault, "");
        EXPECT_EQ(walk.begins, begins);
        if (!c.hdf4) continue;
        const s_header_walk hdf4 = walk_netcdf_header(bytes.data(), bytes.size(), e_header_rules::hdf4_reader);
        EXPECT_EQ(hdf4.fault, "");
        EXPECT_EQ(hdf4.begins, begins);
        // a(x) of shorts has a fixed size; b(t, x) of floats 12 bytes a record.
        ASSERT_EQ(hdf4.variables.size(), 2u);
        EXPECT_EQ(hdf4.variables[0].type_size, 2u);
        EXPECT_EQ(hdf4.variables[0].record_bytes, -1);
        EXPECT_EQ(hdf4.variables[1].type_size, 4u);
        EXPECT_EQ(hdf4.variables[1].record_bytes, 12);
        EXPECT_TRUE(walk.variables.empty());
    }
}

// What the netCDF library opens but the HDF4 library's reader is not handed.
TEST(NetcdfClassicHeader, RulesOfTheTwoReaders) {
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* hdf4_fault;
    } const cases[] = {
        {"a name longer than 256", header(2, std::string(300, 'b')), "name of wrong length"},
        {"an attribute of a CDF-5 type", header(2, "b", 9), "unknown type"},
        {"a variable of 33 dimensions", header(2, "b", 4, 33), "too many dimensions"},
        {"a stored size that disagrees", header(2, "b", 4, 2, 9), "size disagrees"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const s_header_walk library = walk_netcdf_header(c.bytes.data(), c.bytes.size(), e_header_rules::netcdf_library);
        EXPECT_EQ(library.fault, "");
        EXPECT_EQ(library.begins, (std::vector<int64_t>{1000, int64_t(b_begin)}));
        const s_header_walk hdf4 = walk_netcdf_header(c.bytes.data(), c.bytes.size(), e_header_rules::hdf4_reader);
        EXPECT_NE(hdf4.fault.find(c.hdf4_fault), std::string::npos) << hdf4.fault;
    }
}

// A header given in part: the variables walked before the cut keep their offsets, and the walk
// tells how many bytes it would take to go on.
TEST(NetcdfClassicHeader, CutShort) {
    const std::vector<uint8_t> whole = header(5);
    const size_t cut = whole.size() - 4;
    const s_header_walk walk = walk_netcdf_header(whole.data(), cut, e_header_rules::netcdf_library);
    EXPECT_NE(walk.fault.find("past the end"), std::string::npos) << walk.fault;
    EXPECT_EQ(walk.needed, whole.size());
    EXPECT_EQ(walk.begins, std::vector<int64_t>{1000});
    // A wrong tag is a fault of its own, with no more bytes to ask for.
    std::vector<uint8_t> tag = whole;
    tag[4 + 8 + 3] = 11;
    const s_header_walk wrong = walk_netcdf_header(tag.data(), tag.size(), e_header_rules::netcdf_library);
    EXPECT_NE(wrong.fault.find("wrong tag"), std::string::npos) << wrong.fault;
    EXPECT_EQ(wrong.needed, 0u);
    EXPECT_TRUE(wrong.begins.empty());
}

}  // namespace
}  // namespace tl
