/*
 * Checks the tests that a file must pass before the HDF4 library gets to read it. A sound HDF4
 * image and a sound netCDF header are built in memory from hex text, then damaged in one respect
 * per case, and the returned fault text is searched for the expected words. Damage to records is
 * done on the element list before build() lays out the image, so the descriptors still agree with
 * the records. Damage to descriptors and to netCDF headers overwrites one byte of a finished
 * image.
 */
#include "formats/hdf_file_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl {
namespace {

// One record with the tag and reference number that identify it together. An unwritten one must
// have no bytes, because build() gives it no room in its offsets.
struct s_element {
    uint16_t tag;
    uint16_t ref;
    std::vector<uint8_t> bytes;
    bool unwritten = false;  // offset and length -1
};

// Reads two digits per byte and ignores a single digit left at the end. Text that is not hex makes
// std::stoi throw.
std::vector<uint8_t> from_hex(const char* hex) {
    std::vector<uint8_t> bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) bytes.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return bytes;
}

// High byte first, the byte order of the HDF4 structures built here.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}

// The records the library writes for one [4, 3] FLOAT data set, as it lays them out.
std::vector<s_element> one_data_set() {
    std::vector<uint8_t> version = from_hex("00000004000000020000000f");
    // Three 32-bit numbers and 80 bytes of text make the 92 bytes of a version record.
    version.resize(92, 0);
    // Records refer to each other by tag and reference. A 1962 describes a vdata whose values are
    // in the 1963 of the same reference. The vgroups (1965) 5 and 7 are the two dimensions, 10 is
    // the data set and 11 holds all three. Tag 720 ties the data (702), its dimensions (701) and
    // its number type (106) together. The 48 data bytes are 4 * 3 values of 4 bytes. Vdata 8 has
    // no records, so its values are unwritten.
    return {
        {30, 1, version},
        {702, 3, std::vector<uint8_t>(48, 0)},
        {1963, 4, from_hex("00000003")},
        {1962, 4, from_hex("000000000001000400010018000400000001000656616c756573000866616b6544696d30000944696d56616c"
                           "302e3100000000000300000003000000")},
        {1965, 5, from_hex("000107aa0004000866616b6544696d30000644696d302e30000000000003000000")},
        {1963, 6, from_hex("00000004")},
        {1962, 6, from_hex("000000000001000400010018000400000001000656616c756573000866616b6544696d31000944696d56616c"
                           "302e3100000000000300000003000000")},
        {1965, 7, from_hex("000107aa0006000866616b6544696d31000644696d302e30000000000003000000")},
        {1963, 8, {}, true},
        {1962, 8, from_hex("000000000000000400010005000400000001000c534453207661726961626c6500000006534453566172000000"
                           "00000300000003000000")},
        {106, 9, from_hex("01052001")},
        {701, 9, from_hex("00020000000300000004006a0009006a0009006a0009")},
        {720, 2, from_hex("02be0003006a000902bd000902d10009")},
        {1965, 10, from_hex("000707ad07ad07aa02be006a02bd02d000050007000800030009000900020001780006566172302e3000000000"
                            "0003000000")},
        {1965, 11, from_hex("000307ad07ad07ad00050007000a00076d696e2e6864660006434446302e30000000000003000000")},
    };
}

// Magic number, one block of descriptors, then the records in order.
std::vector<uint8_t> build(const std::vector<s_element>& elements) {
    std::vector<uint8_t> out = {0x0e, 0x03, 0x13, 0x01};
    put16(out, uint32_t(elements.size()));
    put32(out, 0);
    // The first record follows the 10-byte block header and one 12-byte descriptor per element: 10
    // + 12 * 15 = 190 for the data set above.
    uint32_t at = uint32_t(out.size() + 12 * elements.size());
    for (const s_element& e : elements) {
        put16(out, e.tag);
        put16(out, e.ref);
        put32(out, e.unwritten ? 0xffffffffu : at);
        put32(out, e.unwritten ? 0xffffffffu : uint32_t(e.bytes.size()));
        // Has to move on exactly as the copy loop below does, or later descriptors would point at
        // the wrong bytes.
        if (!e.unwritten) at += uint32_t(e.bytes.size());
    }
    for (const s_element& e : elements) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

std::string fault_of(const std::vector<uint8_t>& image) { return hdf_image_fault(image.data(), image.size(), "t.hdf"); }

// The reference points into the vector, so a push_back may invalidate it; cases that do both add
// their elements first.
s_element& element(std::vector<s_element>& elements, uint16_t tag, uint16_t ref) {
    for (s_element& e : elements)
        if (e.tag == tag && e.ref == ref) return e;
    // A mistyped tag or reference ends the test with an exception instead of leaving the records
    // undamaged.
    throw std::runtime_error("no such element");
}

TEST(HdfFileCheck, SoundFilesAndOtherFormatsPass) {
    EXPECT_EQ(fault_of(build(one_data_set())), "");
    // No HDF4 file at all: the library refuses it with its own text.
    EXPECT_EQ(fault_of(from_hex("0102030405060708")), "");
    EXPECT_EQ(fault_of({}), "");
    // A second block of descriptors, chained from the first.
    std::vector<uint8_t> image = build(one_data_set());
    // Taken before anything is appended, as the new block starts where the image ends now.
    const uint32_t second = uint32_t(image.size());
    put16(image, 1);
    put32(image, 0);
    put16(image, 1);  // a free descriptor
    put16(image, 0);
    put32(image, 0xffffffffu);
    put32(image, 0xffffffffu);
    // Bytes 6 to 9 of the file hold the offset of the next block, high byte first; 0 there ends
    // the chain.
    image[6] = uint8_t(second >> 24), image[7] = uint8_t(second >> 16), image[8] = uint8_t(second >> 8),
    image[9] = uint8_t(second);
    EXPECT_EQ(fault_of(image), "");
}

TEST(HdfFileCheck, RefusalsNameTheFileAndItsKind) {
    std::vector<uint8_t> image = build(one_data_set());
    // The high byte of the block's count: 0x000f becomes 0xff0f, which is negative as a signed
    // 16-bit number.
    image[4] = 0xff;
    EXPECT_EQ(fault_of(image), "damaged HDF4 file t.hdf: a data-descriptor block has a negative count");
    EXPECT_EQ(fault_of(from_hex("4344460100000000")), "damaged netCDF file t.hdf: the header runs past the end of the file");
    // The first four bytes tell the formats apart, so a file that is sound but of another kind is
    // sent to the function that reads it.
    EXPECT_EQ(fault_of(from_hex("0000ffff00000000")), "t.hdf is a CDF file, which is read with CDF_OPEN");
    EXPECT_EQ(fault_of(from_hex("4344460200000000")), "t.hdf is a 64-bit offset netCDF file, which is read with NCDF_OPEN");
}

// Damage done to the records, and a word of the fault each must be refused with.
TEST(HdfFileCheck, DamagedRecordsAreRefused) {
    using edit = std::function<void(std::vector<s_element>&)>;
    // Each edit breaks one rule and keeps the rest consistent where it can, so that the expected
    // check is the one that speaks. Where a record changes its length, build() works out the
    // offsets and lengths anew.
    struct {
        const char* name;
        edit damage;
        const char* fault;
    } const cases[] = {
        {"version record too long", [](auto& e) { element(e, 30, 1).bytes.resize(200); }, "version record (tag 30, ref 1): the record has a wrong length"},
        {"unknown number type", [](auto& e) { element(e, 106, 9).bytes[1] = 99; }, "unknown number type"},
        {"dimension record of rank 40", [](auto& e) { element(e, 701, 9).bytes[1] = 40; }, "too many dimensions"},
        {"dimension record shorter than its rank", [](auto& e) { element(e, 701, 9).bytes[1] = 3; }, "ends early"},
        {"negative extent", [](auto& e) { element(e, 701, 9).bytes[2] = 0xff; }, "negative extent"},
        {"data group of odd length", [](auto& e) { element(e, 720, 2).bytes.pop_back(); }, "no multiple of 4"},
        {"vdata with too many fields", [](auto& e) { element(e, 1962, 4).bytes[8] = 0x7f; }, "too many fields"},
        {"vdata fields past the record", [](auto& e) { element(e, 1962, 4).bytes[9] = 9; }, "ends early"},
        {"vdata field size against its type", [](auto& e) { element(e, 1962, 4).bytes[13] = 8; }, "field's size"},
        {"vdata record size against its fields", [](auto& e) { element(e, 1962, 4).bytes[7] = 8; }, "record size"},
        {"vdata field of unknown type", [](auto& e) { element(e, 1962, 4).bytes[11] = 2; }, "unknown type"},
        {"vdata name too long", [](auto& e) {
             auto& b = element(e, 1962, 4).bytes;
             b[27] = 65;  // the name's length, then 65 bytes
             // The name has 8 bytes already, so 57 more match the new length of 65. The fields
             // after it still line up and only the limit on names is broken.
             b.insert(b.begin() + 28 + 8, 57, 'x');
         }, "name is too long"},
        {"vdata with more records than values", [](auto& e) { element(e, 1962, 4).bytes[5] = 2; }, "values are shorter"},
        {"vdata records with no values", [](auto& e) { element(e, 1962, 8).bytes[5] = 1; }, "values are missing"},
        {"vdata attribute list past the record", [](auto& e) {
             auto& b = element(e, 1962, 4).bytes;
             // The attribute list is read only from version 4 on, so the version must be raised
             // along with adding the list.
             b[52] = 4;                                     // version 4
             b.insert(b.begin() + 55, {0, 0, 0, 1, 0x10, 0, 0, 0});  // flags: attributes; a huge count
         }, "attribute list"},
        {"vgroup members past the record", [](auto& e) { element(e, 1965, 5).bytes[1] = 30; }, "ends early"},
        {"vgroup of an unknown version", [](auto& e) { element(e, 1965, 5).bytes[28] = 9; }, "version"},
        {"data set with fewer dimensions than its rank", [](auto& e) {
             // A vgroup stores its member count, then all the tags, then all the references. With
             // 7 members the tags take bytes 2 to 15 and the references 16 to 29.
             auto& b = element(e, 1965, 10).bytes;
             b[1] = 6;
             b.erase(b.begin() + 2, b.begin() + 4);    // the first dimension's tag
             // Taking out a tag moved the references from 16 down to 14. One dimension is now left
             // against a rank of 2.
             b.erase(b.begin() + 14, b.begin() + 16);  // and its reference
         }, "disagree with its rank"},
        {"vgroup listing a member twice", [](auto& e) {
             auto& b = element(e, 1965, 10).bytes;
             b[1] = 8;
             b.insert(b.begin() + 2, {0x07, 0xad});
             // The new tag makes 8 tags of 2 bytes, so the references begin at 2 + 16. Reference 5
             // now stands there twice with the same tag.
             b.insert(b.begin() + 2 + 16, {0x00, 0x05});
         }, "listed twice"},
        {"record that is empty", [](auto& e) { element(e, 106, 9).bytes.clear(); }, "empty"},
        {"data annotation too short", [](auto& e) { e.push_back({105, 30, from_hex("02be")}); }, "too short"},
        {"special element of unknown kind", [](auto& e) { e.push_back({0x42be, 40, from_hex("0009")}); }, "unknown kind"},
        {"compressed element with an unknown coder", [](auto& e) { e.push_back({0x42be, 40, from_hex("00030000000000300001000000090000")}); }, "unknown coder"},
        {"deflated element missing its level", [](auto& e) { e.push_back({0x42be, 40, from_hex("0003000000000030000100000004")}); }, "ends early"},
        {"linked blocks whose table loops", [](auto& e) {
             // 0x42be is tag 702 with the bit 0x4000 that marks a special element. Its header
             // gives kind 1 (linked blocks), length 48, blocks of 48 bytes, 2 per table and the
             // first table, 7.
             e.push_back({0x42be, 40, from_hex("00010000003000000030000000020007")});
             // The first number is the next table's reference; 7 points back at this table.
             e.push_back({20, 7, from_hex("000700000000")});
         }, "loop"},
        {"data group member missing", [](auto& e) { element(e, 720, 2).bytes[3] = 7; }, "a member is missing"},
        {"data group member of unknown tag", [](auto& e) { element(e, 720, 2).bytes[0] = 3; }, "unknown tag"},
        {"dimension record naming a missing number type", [](auto& e) { element(e, 701, 9).bytes[13] = 10; }, "number type it names is missing"},
        {"vgroup member missing", [](auto& e) { element(e, 1965, 5).bytes[5] = 99; }, "a member is missing"},
        {"dimension group holding no vdata", [](auto& e) { element(e, 1965, 5).bytes[3] = 0xab; }, "no vdata"},
        {"data set group whose member is no dimension", [](auto& e) { element(e, 1965, 5).bytes[23] = 'X'; }, "no dimension"},
        {"name holding a zero byte", [](auto& e) { element(e, 1965, 5).bytes[8] = 0; }, "zero byte"},
        {"range attribute of one value", [](auto& e) {
             // A vdata named valid_range with one record of one 4-byte float. Such a range needs a
             // minimum and a maximum.
             e.push_back({1962, 20, from_hex("00000000000100040001000500040000000100065641"
                                             "4c554553000b76616c69645f72616e6765000741747472302e300000000000030000")});
             e.push_back({1963, 20, from_hex("3f800000")});
             // Looked up only after both push_backs, which may move the elements.
             auto& group = element(e, 1965, 10).bytes;
             group[1] = 8;
             group.insert(group.begin() + 16, {0x07, 0xaa});
             // With 8 tags the references run from 18 to 31, so offset 32 appends 0x14 = 20, the
             // new vdata, as the last one. The tag was appended in the same way at 16.
             group.insert(group.begin() + 32, {0x00, 0x14});
         }, "fewer values than its name needs"},
        {"n-bit coding of bits beyond the value", [](auto& e) {
             // Kind 3 is a compressed element and coder 2 is n-bit. The number type 0x18 has 4
             // bytes and thus 32 bits, but the field is said to start at bit 0x40 = 64.
             e.push_back({0x42be, 40, from_hex("0003000000000028000100000002000000180000000000000040"
                                               "00000004")});
         }, "wrong bit field"},
        {"chunks whose lengths disagree with their size", [](auto& e) {
             // Kind, header length, version, flags, values, chunk size, value size, table, rank 2,
             // each dimension's split, extent and chunk length, the fill value.
             e.push_back({0x42be, 40, from_hex("0005" "0000003b" "00" "00000000" "00000030" "0000000c" "00000002"
                                               "07aa0004" "00000000" "00000002" "00000001" "00000008" "00000004"
                                               "00000001" "00000006" "00000004" "00000002" "8001")});
         }, "disagree with the chunk size"},
        {"linked blocks shorter than the element", [](auto& e) {
             // The element claims 0x100 = 256 bytes, while its table lists a single block,
             // reference 8, of 4 bytes.
             e.push_back({0x42be, 40, from_hex("00010000010000000010000000020007")});
             e.push_back({20, 7, from_hex("000000080000")});
             e.push_back({20, 8, from_hex("00000000")});
         }, "shorter than its length"},
        {"vgroup holding itself", [](auto& e) { element(e, 1965, 11).bytes[9] = 11; }, "holds itself"},
        {"dimension extent against the data set's", [](auto& e) { element(e, 1963, 4).bytes[3] = 5; }, "extent disagrees"},
        {"dimensions of one name that disagree", [](auto& e) {
             auto& second = element(e, 1965, 7).bytes;
             // Both names are now equal, but the first dimension has the extent 3 and the second
             // 4.
             second[15] = '0';  // fakeDim1 named fakeDim0, of another extent
         }, "of one name disagree"},
        {"number type of an unknown version", [](auto& e) { element(e, 106, 9).bytes[0] = 0x41; }, "unknown version"},
        {"number type of a wrong width", [](auto& e) { element(e, 106, 9).bytes[2] = 16; }, "width"},
        {"number type of an unknown format", [](auto& e) { element(e, 106, 9).bytes[3] = 2; }, "unknown number format"},
        {"data shorter than its dimensions", [](auto& e) { element(e, 702, 3).bytes.resize(44); }, "data is shorter"},
        {"attribute of two fields", [](auto& e) {
             // Two 4-byte fields at offsets 0 and 4 fill the record size of 8, and the values
             // below match. The vdata is sound in itself; it is only as an attribute that it may
             // not have two fields.
             e.push_back({1962, 30, from_hex("0000" "00000001" "0008" "0002" "00180018" "00040004" "00000004" "00010001"
                                             "000161" "000162" "000178" "0007" "41747472302e30" "00000000" "0003" "0000")});
             e.push_back({1963, 30, from_hex("0000000100000002")});
         }, "more than one field"},
        {"described twice", [](auto& e) { e.push_back(e[2]); }, "described twice"},
        {"reserved reference", [](auto& e) { e.push_back({702, 0, {}}); }, "reserved"},
    };
    for (const auto& c : cases) {
        // A fresh list each time, since the edits change it in place.
        std::vector<s_element> elements = one_data_set();
        c.damage(elements);
        // Looks for a part of the text only, as the full fault also names the file and the record.
        EXPECT_NE(fault_of(build(elements)).find(c.fault), std::string::npos)
            << c.name << ": " << fault_of(build(elements));
    }
}

// Damage done to the descriptors and their blocks.
TEST(HdfFileCheck, DamagedBlocksAreRefused) {
    const std::vector<uint8_t> good = build(one_data_set());
    // Offsets into the image: the count is at 4, the next block's offset at 6, and descriptors
    // start at 10. In each descriptor the offset lies at +4 and the length at +8, so 10 + 12 + 8
    // is the second one's length. A next offset of 4 leads back to the first block itself.
    struct {
        const char* name;
        size_t at;
        uint8_t value;
        const char* fault;
    } const cases[] = {
        {"negative count", 4, 0xff, "negative count"},
        {"count past the end", 4, 0x7f, "past the end"},
        {"next block past the end", 6, 0x7f, "outside the file"},
        {"next block at itself", 9, 4, "loop"},
        {"negative length", 10 + 12 + 8, 0xff, "outside the file"},
        {"length past the end", 10 + 8, 0x5b, "outside the file"},
        {"offset past the end", 10 + 4, 0x10, "outside the file"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = good;
        image[c.at] = c.value;
        EXPECT_NE(fault_of(image).find(c.fault), std::string::npos) << c.name << ": " << fault_of(image);
    }
    // Cut short inside the descriptors.
    EXPECT_NE(fault_of(std::vector<uint8_t>(good.begin(), good.begin() + 40)).find("past the end"), std::string::npos);
}

// A classic netCDF header as the netCDF library writes it: a dimension x = 3, an unlimited t, a
// global text attribute, a record variable v(t, x) of shorts and w(x) of doubles, each with an
// attribute.
std::vector<uint8_t> netcdf_header() {
    // The header is 204 = 0xcc bytes long, and w starts right after it with 3 * 8 = 24 bytes. The
    // records of v follow at 228 = 0xe4. Three shorts take 6 bytes, which are padded to the 8
    // given as the size of v.
    return from_hex("43444601000000020000000a000000020000000178000000000000030000000174000000000000000000000c00000001"
                    "000000057469746c650000000000000200000003747400000000000b0000000200000001760000000000000200000001"
                    "000000000000000c0000000100000005756e69747300000000000002000000026d0000000000000300000008000000e4"
                    "000000017700000000000001000000000000000c000000010000000476616c7300000005000000023fc0000040200000"
                    "0000000600000018000000cc");
}

TEST(HdfFileCheck, NetcdfHeaders) {
    EXPECT_EQ(netcdf_header_fault(netcdf_header().data(), netcdf_header().size()), "");
    // The smallest header: the magic number, no records, and a zero tag and zero count for each of
    // the three lists, 32 bytes in all.
    const std::vector<uint8_t> empty = from_hex("4344460100000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(netcdf_header_fault(empty.data(), empty.size()), "");
    // Each case replaces one byte of the header. For example, byte 27 is the low byte of the
    // length of x; 0 makes x unlimited beside t. Byte 99 is the low byte of the second dimension
    // of v; 1 puts the unlimited t in second place. Byte 139 turns the size of v from 8 into 9.
    struct {
        const char* name;
        size_t at;
        uint8_t value;
        const char* fault;
    } const cases[] = {
        {"negative record count", 4, 0x80, "negative record count"},
        {"dimension list of a wrong tag", 11, 0x0b, "wrong tag"},
        {"dimension list longer than the file", 12, 0x10, "longer than the file"},
        {"dimension name too long", 16, 0x01, "name of wrong length"},
        {"negative dimension length", 24, 0x80, "negative length"},
        {"two unlimited dimensions", 27, 0x00, "two dimensions"},
        {"attribute of unknown type", 63, 0x09, "unknown type"},
        {"attribute values past the end", 64, 0x7f, "past the end"},
        {"variable naming a dimension that does not exist", 95, 0x05, "does not exist"},
        {"unlimited dimension not first", 99, 0x01, "not its first"},
        {"variable of too many dimensions", 91, 0x21, "too many dimensions"},
        {"variable size against its dimensions", 139, 0x09, "size disagrees"},
    };
    for (const auto& c : cases) {
        // Starts from the sound header again, so that one case's damage can't show up in the next.
        std::vector<uint8_t> image = netcdf_header();
        image[c.at] = c.value;
        const std::string fault = netcdf_header_fault(image.data(), image.size());
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    }
}

}  // namespace
}  // namespace tl
