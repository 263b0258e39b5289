#include "formats/hdf_file_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

namespace tl {

namespace {

// The tags whose records the library parses when it opens a file.
enum : uint16_t {
    TAG_NULL = 1, TAG_LINKED = 20, TAG_VERSION = 30, TAG_COMPRESSED = 40, TAG_FID = 100, TAG_FD = 101,
    TAG_TID = 102, TAG_TD = 103, TAG_DIL = 104, TAG_DIA = 105, TAG_NT = 106, TAG_SDG = 700, TAG_SDD = 701,
    TAG_SD = 702, TAG_SDS = 703, TAG_SDL = 704, TAG_SDU = 705, TAG_SDF = 706, TAG_SDM = 707, TAG_SDC = 708,
    TAG_SDT = 709, TAG_SDLNK = 710,
    TAG_NDG = 720, TAG_GROUP_LINK = 721, TAG_CAL = 731, TAG_FV = 732, TAG_VH = 1962, TAG_VS = 1963, TAG_VG = 1965
};
constexpr uint16_t special_bit = 0x4000;
enum : uint16_t { SPECIAL_LINKED = 1, SPECIAL_EXT = 2, SPECIAL_COMP = 3, SPECIAL_CHUNKED = 5 };

constexpr uint8_t hdf_magic[4] = {0x0e, 0x03, 0x13, 0x01};
constexpr uint8_t netcdf_magic[4] = {'C', 'D', 'F', 1};
constexpr uint8_t cdf_magic[4] = {0x00, 0x00, 0xff, 0xff};  // the CDF files the library also opens
constexpr int32_t max_rank = 32;              // a data set's dimensions at most
constexpr uint32_t max_fields = 256;          // a vdata's fields at most
constexpr uint32_t max_vdata_name = 64;       // vdata names and classes are held in arrays of this size
constexpr uint32_t max_field_name = 128;
constexpr uint32_t max_sd_name = 256;
constexpr size_t max_vgroup_depth = 64;
constexpr int32_t version_record_max = 92;    // three numbers and an 80-character text

// The members of a numeric data group the library reads.
bool group_member_tag(uint16_t tag) {
    switch (tag) {
    case TAG_NT: case TAG_SDD: case TAG_SD: case TAG_SDS: case TAG_SDL: case TAG_SDU: case TAG_SDF:
    case TAG_SDM: case TAG_SDC: case TAG_SDT: case TAG_SDLNK: case TAG_CAL: case TAG_FV: return true;
    default: return false;
    }
}

struct s_tag_name {
    uint16_t tag;
    const char* name;
};
constexpr s_tag_name tag_names[] = {
    {TAG_LINKED, "linked-block table"}, {TAG_VERSION, "version record"}, {TAG_COMPRESSED, "compressed data"},
    {TAG_FID, "file label"},           {TAG_FD, "file description"},   {TAG_TID, "tag label"},
    {TAG_TD, "tag description"},        {TAG_DIL, "data label"},        {TAG_DIA, "data annotation"},
    {TAG_NT, "number type"},            {TAG_SDG, "data group"},        {TAG_SDD, "dimension record"},
    {TAG_SD, "data"},                   {TAG_SDS, "dimension scales"},  {TAG_SDL, "labels"},
    {TAG_SDU, "units"},                 {TAG_SDF, "formats"},           {TAG_SDM, "range"},
    {TAG_SDC, "coordinate system"},     {TAG_NDG, "data group"},        {TAG_CAL, "calibration"},
    {TAG_FV, "fill value"},             {TAG_VH, "vdata header"},       {TAG_VS, "vdata"},
    {TAG_VG, "vgroup"},
};

// Sizes of the number types the library knows, by the type's low byte; 0 for an unknown type.
int32_t number_type_size(uint32_t type) {
    // The native and little-endian variants keep the sizes of their base types.
    if (type & ~uint32_t(0x50ff)) return 0;
    switch (type & 0xff) {
    case 3: case 4: case 20: case 21: return 1;
    case 22: case 23: return 2;
    case 5: case 24: case 25: return 4;
    case 6: case 26: case 27: return 8;
    default: return 0;
    }
}

struct s_fault {
    std::string text;
};

struct s_dd {
    uint16_t tag;
    uint16_t ref;
    int32_t offset;
    int32_t length;
    bool has_data() const { return length > 0; }
};

std::string element_name(uint16_t tag, uint16_t ref) {
    const char* name = nullptr;
    const uint16_t base = tag & uint16_t(~special_bit);
    for (const auto& row : tag_names)
        if (row.tag == base) name = row.name;
    char text[96];
    std::snprintf(text, sizeof text, "%s%s (tag %u, ref %u)", tag & special_bit ? "special " : "",
                  name ? name : "element", unsigned(tag), unsigned(ref));
    return text;
}

// Big-endian reads within one record; reading past its end is a fault of that record.
class c_record {
public:
    c_record(const uint8_t* bytes, size_t size, std::string name)
        : bytes_(bytes), size_(size), name_(std::move(name)) {}

    [[noreturn]] void fail(const char* problem) const { throw s_fault{name_ + ": " + problem}; }
    void need(size_t n) const {
        if (n > size_ - at_) fail("the record ends early");
    }
    uint8_t u8() {
        need(1);
        return bytes_[at_++];
    }
    uint16_t u16() {
        need(2);
        const uint16_t v = uint16_t(bytes_[at_] << 8 | bytes_[at_ + 1]);
        at_ += 2;
        return v;
    }
    uint32_t u32() {
        need(4);
        const uint32_t v = uint32_t(bytes_[at_]) << 24 | uint32_t(bytes_[at_ + 1]) << 16 |
                           uint32_t(bytes_[at_ + 2]) << 8 | bytes_[at_ + 3];
        at_ += 4;
        return v;
    }
    int32_t i32() { return int32_t(u32()); }
    void skip(size_t n) {
        need(n);
        at_ += n;
    }
    // A name: its 16-bit length, then as many bytes.
    uint32_t name(uint32_t limit, const char* what) {
        const uint16_t n = u16();
        if (n > limit) fail(what);
        need(n);
        // The library takes names as C strings.
        for (size_t i = 0; i < n; ++i)
            if (bytes_[at_ + i] == 0) fail("a name holds a zero byte");
        at_ += n;
        return n;
    }
    size_t left() const { return size_ - at_; }
    size_t size() const { return size_; }
    const uint8_t* bytes() const { return bytes_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
    std::string name_;
};

class c_hdf_check {
public:
    c_hdf_check(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    void run() {
        read_blocks();
        for (const s_dd& dd : dds_) check_element(dd);
        check_vgroup_nesting();
        check_dimensions();
    }

private:
    const uint8_t* data_;
    size_t size_;
    std::vector<s_dd> dds_;
    std::unordered_map<uint32_t, size_t> index_;

    static uint32_t key(uint16_t tag, uint16_t ref) { return uint32_t(tag) << 16 | ref; }
    [[noreturn]] static void fail(const std::string& text) { throw s_fault{text}; }

    const s_dd* find(uint16_t tag, uint16_t ref) const {
        const auto at = index_.find(key(tag, ref));
        return at == index_.end() ? nullptr : &dds_[at->second];
    }
    c_record record(const s_dd& dd) const {
        return c_record(data_ + dd.offset, size_t(dd.length), element_name(dd.tag, dd.ref));
    }

    // The chain of data-descriptor blocks, each a count, the next block's offset and the
    // descriptors; every descriptor's data lies within the file.
    void read_blocks() {
        std::set<int64_t> seen;
        int64_t at = 4;
        while (at != 0) {
            if (at < 4 || at > int64_t(size_) - 6) fail("a data-descriptor block lies outside the file");
            if (!seen.insert(at).second) fail("the data-descriptor blocks form a loop");
            c_record head(data_ + at, 6, "data-descriptor block");
            const int16_t count = int16_t(head.u16());
            const int32_t next = head.i32();
            if (count < 0) fail("a data-descriptor block has a negative count");
            if (at + 6 + 12 * int64_t(count) > int64_t(size_))
                fail("a data-descriptor block runs past the end of the file");
            c_record list(data_ + at + 6, size_t(12) * size_t(count), "data-descriptor block");
            for (int16_t i = 0; i < count; ++i) {
                s_dd dd{list.u16(), list.u16(), list.i32(), list.i32()};
                if (dd.tag == TAG_NULL) continue;
                check_descriptor(dd);
                if (!index_.emplace(key(dd.tag, dd.ref), dds_.size()).second)
                    fail(element_name(dd.tag, dd.ref) + ": described twice");
                dds_.push_back(dd);
            }
            at = next;
        }
    }

    void check_descriptor(const s_dd& dd) const {
        if (dd.tag == 0 || dd.ref == 0) fail(element_name(dd.tag, dd.ref) + ": a reserved tag or reference");
        // Offset and length -1 mark an element created but never written.
        if (dd.offset == -1 && dd.length == -1) return;
        if (dd.offset < 0 || dd.length < 0 || int64_t(dd.offset) + dd.length > int64_t(size_))
            fail(element_name(dd.tag, dd.ref) + ": its data lies outside the file");
    }

    void check_element(const s_dd& dd) {
        if (dd.tag & special_bit) {
            check_special(dd);
            return;
        }
        switch (dd.tag) {
        case TAG_VERSION: check_version(dd); break;
        case TAG_NT: check_number_type(dd); break;
        case TAG_SDD: sdd_rank(dd); break;
        case TAG_NDG:
        case TAG_SDG: check_group(dd); break;
        case TAG_DIL:
        case TAG_DIA:
            // The annotated element's tag and reference, then the text.
            if (record_of(dd).size() < 4) record_of(dd).fail("the record is too short");
            break;
        case TAG_VH: check_vdata_header(dd); break;
        case TAG_VG: check_vgroup(dd); break;
        default: break;
        }
    }

    // A record the library reads must be there.
    c_record record_of(const s_dd& dd) const {
        if (!dd.has_data()) record(dd).fail("the record is empty");
        return record(dd);
    }

    void check_version(const s_dd& dd) const {
        c_record r = record_of(dd);
        if (dd.length < 12 || dd.length > version_record_max) r.fail("the record has a wrong length");
    }

    int32_t check_number_type(const s_dd& dd) const {
        c_record r = record_of(dd);
        const uint8_t version = r.u8();
        const uint8_t type = r.u8();
        const uint8_t width = r.u8();  // in bits
        const uint8_t format = r.u8();  // the byte order and format class
        if (version != 1) r.fail("an unknown version");
        // The formats the library converts: bytes, standard (big-endian IEEE) and little-endian.
        if (format != 0 && format != 1 && format != 4) r.fail("an unknown number format");
        if (number_type_size(type) == 0) r.fail("an unknown number type");
        if (width != 8 * number_type_size(type)) r.fail("a width that disagrees with the type");
        return number_type_size(type);
    }

    // The size of a number type named by tag and reference; 0 when it is absent.
    int32_t number_type_at(uint16_t tag, uint16_t ref, c_record& from) const {
        if (tag == 0 && ref == 0) return 0;
        if (tag != TAG_NT) from.fail("a number type is named by a wrong tag");
        const s_dd* nt = find(tag, ref);
        if (!nt || !nt->has_data()) from.fail("a number type it names is missing");
        return check_number_type(*nt);
    }

    // The dimension record: the rank, the extents, the data's number type and each scale's.
    struct s_dims {
        int32_t rank = 0;
        std::vector<int32_t> extents;
        int32_t data_size = 0;
        std::vector<int32_t> scale_sizes;
    };
    s_dims read_sdd(const s_dd& dd) const {
        c_record r = record_of(dd);
        s_dims dims;
        dims.rank = r.u16();
        if (dims.rank > max_rank) r.fail("too many dimensions");
        for (int32_t i = 0; i < dims.rank; ++i) {
            dims.extents.push_back(r.i32());
            if (dims.extents.back() < 0) r.fail("a negative extent");
        }
        const uint16_t tag = r.u16();
        dims.data_size = number_type_at(tag, r.u16(), r);
        for (int32_t i = 0; i < dims.rank; ++i) {
            const uint16_t scale_tag = r.u16();
            dims.scale_sizes.push_back(number_type_at(scale_tag, r.u16(), r));
        }
        return dims;
    }
    int32_t sdd_rank(const s_dd& dd) const { return read_sdd(dd).rank; }

    // A numeric data group: tag and reference pairs, whose members the library reads by the group's
    // dimension record (texts of rank + 1 strings, scales and values of its number types).
    void check_group(const s_dd& dd) const {
        c_record r = record_of(dd);
        if (r.size() % 4 != 0) r.fail("the record's length is no multiple of 4");
        std::vector<std::pair<uint16_t, uint16_t>> members;
        std::set<uint16_t> tags;
        while (r.left() > 0) {
            const uint16_t tag = r.u16();
            const uint16_t ref = r.u16();
            if (!tags.insert(tag).second) r.fail("a member's tag is listed twice");
            if (tag == TAG_GROUP_LINK) continue;  // written, never read
            if (!group_member_tag(tag)) r.fail("a member of an unknown tag");
            // The data may be a special element; every other member must be there.
            const s_dd* member = find(tag, ref);
            if (tag == TAG_SD && !member) member = find(TAG_SD | special_bit, ref);
            if (!member || (tag != TAG_SD && !member->has_data())) r.fail("a member is missing");
            members.emplace_back(tag, ref);
        }
        s_dims dims;
        bool have_dims = false;
        for (const auto& [tag, ref] : members) {
            const s_dd* sdd = tag == TAG_SDD ? find(tag, ref) : nullptr;
            if (sdd && sdd->has_data()) {
                dims = read_sdd(*sdd);
                have_dims = true;
            }
        }
        // The data holds every value the dimension record gives, whether plain or special; data
        // never written (length 0) reads as fill values.
        for (const auto& [tag, ref] : members) {
            if (tag != TAG_SD || !have_dims) continue;
            int64_t need = dims.data_size;
            for (const int32_t extent : dims.extents) need = std::min<int64_t>(need * extent, int64_t(1) << 40);
            const s_dd* plain = find(TAG_SD, ref);
            const s_dd* special = find(TAG_SD | special_bit, ref);
            const int64_t held = plain ? (plain->has_data() ? plain->length : 0)
                                       : special && !is_chunked(*special) ? special_length(*special) : need;
            if (held != 0 && held < need) r.fail("its data is shorter than its dimensions");
        }
        for (const auto& [tag, ref] : members) {
            const s_dd* member = find(tag, ref);
            if (!member || !member->has_data()) continue;
            c_record m = record(*member);
            switch (tag) {
            case TAG_SDL:
            case TAG_SDU:
            case TAG_SDF:
            case TAG_SDC: {
                int32_t zeros = 0;
                for (size_t i = 0; i < m.size(); ++i) zeros += m.bytes()[i] == 0;
                const int32_t strings = tag == TAG_SDC ? 1 : dims.rank + 1;
                if (zeros < strings || m.bytes()[m.size() - 1] != 0) m.fail("a text runs past the record's end");
                break;
            }
            case TAG_SDS: {
                if (!have_dims) m.fail("scales without a dimension record");
                int64_t need = dims.rank;
                for (int32_t i = 0; i < dims.rank; ++i)
                    if (i < int32_t(m.size()) && m.bytes()[i] != 0)
                        need += int64_t(dims.extents[size_t(i)]) *
                                (dims.scale_sizes[size_t(i)] ? dims.scale_sizes[size_t(i)] : dims.data_size);
                if (int64_t(m.size()) < need) m.fail("the scales are shorter than their dimensions");
                break;
            }
            case TAG_SDM:
                if (int64_t(m.size()) < 2 * int64_t(dims.data_size)) m.fail("the record is too short");
                break;
            case TAG_FV:
                if (int64_t(m.size()) < dims.data_size) m.fail("the record is too short");
                break;
            case TAG_CAL:
                if (m.size() < 16) m.fail("the record is too short");
                break;
            default: break;
            }
        }
    }

    // A vdata header: the fields' types, sizes, offsets and orders, their names, the vdata's name
    // and class, the version, and from version 4 on the attribute list.
    void check_vdata_header(const s_dd& dd) const {
        c_record r = record_of(dd);
        const uint16_t interlace = r.u16();
        const int32_t records = r.i32();
        const uint32_t record_size = r.u16();
        const uint32_t n_fields = r.u16();
        if (interlace > 1) r.fail("an unknown interlace");
        if (records < 0) r.fail("a negative record count");
        if (n_fields > max_fields) r.fail("too many fields");
        std::vector<uint16_t> types(n_fields), sizes(n_fields), offsets(n_fields), orders(n_fields);
        for (auto* list : {&types, &sizes, &offsets, &orders})
            for (uint16_t& v : *list) v = r.u16();
        uint32_t running = 0;
        for (uint32_t i = 0; i < n_fields; ++i) {
            const int32_t size = number_type_size(types[i]);
            if (size == 0) r.fail("a field of unknown type");
            if (orders[i] == 0 || uint32_t(sizes[i]) != uint32_t(orders[i]) * uint32_t(size))
                r.fail("a field's size disagrees with its type and order");
            if (offsets[i] != running) r.fail("a field's offset disagrees with the sizes before it");
            running += sizes[i];
        }
        if (running != record_size) r.fail("the record size disagrees with the fields");
        for (uint32_t i = 0; i < n_fields; ++i) r.name(max_field_name, "a field name is too long");
        r.name(max_vdata_name, "the name is too long");
        const size_t class_at = r.size() - r.left() + 2;
        const uint32_t class_length = r.name(max_vdata_name, "the class is too long");
        // Attribute values and dimension extents are read as one field's values.
        const std::string cls(reinterpret_cast<const char*>(r.bytes()) + class_at, class_length);
        if ((cls == "Attr0.0" || cls == "DimVal0.0" || cls == "DimVal0.1") && n_fields != 1)
            r.fail("an attribute or dimension of more than one field");
        r.skip(4);  // the extension's tag and reference
        const uint16_t version = r.u16();
        r.u16();  // unused
        if (version < 2 || version > 4) r.fail("an unknown version");
        if (version == 4) {
            const uint32_t flags = r.u32();
            if (flags & ~uint32_t(1)) r.fail("unknown flags");
            if (flags & 1) {
                const uint32_t n = r.u32();
                if (n > r.left() / 8) r.fail("the attribute list runs past the record's end");
                for (uint32_t i = 0; i < n; ++i) {
                    const int32_t field = r.i32();
                    const uint16_t tag = r.u16();
                    r.u16();
                    if (field < -1 || field >= int32_t(n_fields)) r.fail("an attribute of a field that does not exist");
                    if (tag != TAG_VH) r.fail("an attribute that is no vdata");
                }
            }
        }
        // The values: enough for every record, unless they are kept in a special element.
        const int64_t need = int64_t(records) * record_size;
        const s_dd* values = find(TAG_VS, dd.ref);
        if (values && values->has_data()) {
            if (values->length < need) r.fail("its values are shorter than its records");
        } else if (const s_dd* special = find(TAG_VS | special_bit, dd.ref)) {
            if (special_length(*special) < need) r.fail("its values are shorter than its records");
        } else if (need > 0) {
            r.fail("its values are missing");
        }
    }

    // A vgroup: its members, name and class, then either the version (2 or 3) or, from version 4
    // on, flags and an attribute list before it.
    void check_vgroup(const s_dd& dd) const {
        c_record r = record_of(dd);
        const uint32_t n = r.u16();
        std::vector<uint16_t> tags(n), refs(n);
        for (uint16_t& t : tags) t = r.u16();
        for (uint16_t& t : refs) t = r.u16();
        std::set<uint32_t> listed;
        for (uint32_t i = 0; i < n; ++i) {
            if (!find(tags[i], refs[i]) && !find(tags[i] | special_bit, refs[i])) r.fail("a member is missing");
            if (!listed.insert(key(tags[i], refs[i])).second) r.fail("a member is listed twice");
        }
        const uint32_t name_length = r.name(0xffff, "");
        const size_t class_at = r.size() - r.left() + 2;
        const uint32_t class_length = r.name(0xffff, "");
        r.skip(4);  // the extension's tag and reference
        const size_t tail = r.left();
        bool old_form = false;
        if (tail == 4 || tail == 5) {
            c_record t = r;
            const uint16_t version = t.u16();
            old_form = version == 2 || version == 3;
        }
        if (!old_form) {
            if (tail <= 5) r.fail("an unknown version");
            const uint32_t flags = r.u32();
            if (flags & ~uint32_t(1)) r.fail("unknown flags");
            if (flags & 1) {
                const uint32_t count = r.u32();
                if (count > r.left() / 4) r.fail("the attribute list runs past the record's end");
                r.skip(size_t(count) * 4);
            }
            if (r.u16() != 4) r.fail("an unknown version");
            r.u16();  // unused
            if (r.left() > 1) r.fail("the record is too long");
        }
        // A data set's group lists one dimension group for each of its dimensions.
        const std::string cls(reinterpret_cast<const char*>(r.bytes()) + class_at, class_length);
        // The names of data sets and dimensions are copied into buffers of the library's name limit.
        if ((cls == "Var0.0" || cls == "Dim0.0" || cls == "UDim0.0") && name_length > max_sd_name)
            r.fail("the name is too long");
        // A dimension's group holds vdata only: its extent or scale, and its attributes.
        if (cls == "Dim0.0" || cls == "UDim0.0") {
            bool extent = false;
            for (uint32_t i = 0; i < n; ++i) {
                if (tags[i] != TAG_VH) r.fail("a member of a dimension is no vdata");
                const std::string member = vdata_brief(refs[i]).cls;
                extent = extent || member == "DimVal0.0" || member == "DimVal0.1";
            }
            if (!extent) r.fail("a dimension without its extent");
        }
        // A data set's group holds its dimension record and number type.
        if (cls == "Var0.0") {
            int32_t records = 0, types = 0;
            for (uint32_t i = 0; i < n; ++i) {
                records += tags[i] == TAG_SDD;
                types += tags[i] == TAG_NT;
            }
            if (records != 1 || types != 1) r.fail("a data set without one dimension record and number type");
        }
        if (cls == "Var0.0") {
            int32_t dims = 0, rank = -1, value_size = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (tags[i] == TAG_VG) {
                    const std::string member = vgroup_class(refs[i]);
                    if (member != "Dim0.0" && member != "UDim0.0") r.fail("a member group is no dimension");
                }
                dims += tags[i] == TAG_VG;
                const s_dd* sdd = tags[i] == TAG_SDD ? find(TAG_SDD, refs[i]) : nullptr;
                if (sdd && sdd->has_data()) {
                    const s_dims d = read_sdd(*sdd);
                    rank = d.rank;
                    value_size = d.data_size;
                }
            }
            if (dims > max_rank || (rank >= 0 && dims != rank)) r.fail("its dimensions disagree with its rank");
            for (uint32_t i = 0; i < n; ++i)
                if (tags[i] == TAG_VH) check_attribute_size(refs[i], value_size, r);
        }
    }

    // The attributes whose values the library copies at a fixed size (the data set's range, fill
    // value and calibration) must hold that many bytes.
    // What other checks need of a vdata: its name, class and size; `valid` false when its header
    // is too short to tell (its own check reports that).
    struct s_vdata_brief {
        bool valid = false;
        std::string name, cls;
        int64_t records = 0, bytes = 0;
    };
    s_vdata_brief vdata_brief(uint16_t ref) const {
        s_vdata_brief v;
        const s_dd* dd = find(TAG_VH, ref);
        if (!dd || !dd->has_data()) return v;
        try {
            c_record r = record(*dd);
            r.skip(2);
            v.records = r.i32();
            const int64_t record_size = r.u16();
            const uint16_t fields = r.u16();
            r.skip(size_t(fields) * 8);
            for (uint16_t f = 0; f < fields; ++f) r.skip(r.u16());
            v.name = text(r);
            v.cls = text(r);
            v.bytes = v.records * record_size;
            v.valid = true;
        } catch (const s_fault&) {
        }
        return v;
    }
    // A name's length and bytes, read as a string.
    static std::string text(c_record& r) {
        const uint16_t length = r.u16();
        r.need(length);
        std::string t(reinterpret_cast<const char*>(r.bytes()) + (r.size() - r.left()), length);
        r.skip(length);
        return t;
    }

    // The attributes whose values the library copies at a fixed size (the data set's range, fill
    // value and calibration) must hold that many bytes.
    void check_attribute_size(uint16_t ref, int32_t value_size, c_record& group) const {
        const s_vdata_brief v = vdata_brief(ref);
        if (!v.valid) return;
        const std::string& name = v.name;
        const std::string& cls = v.cls;
        const int64_t bytes = v.bytes;
        if (cls != "Attr0.0") return;
        struct s_fixed {
            const char* name;
            int32_t values;  // of the data set's type; negative: bytes of their own
        };
        static constexpr s_fixed fixed[] = {
            {"valid_range", 2},       {"_FillValue", 1}, {"valid_max", 1},          {"valid_min", 1},
            {"scale_factor", -8},     {"add_offset", -8}, {"scale_factor_err", -8}, {"add_offset_err", -8},
            {"calibrated_nt", -4},
        };
        for (const auto& f : fixed)
            if (name == f.name && bytes < (f.values < 0 ? -f.values : int64_t(f.values) * value_size))
                group.fail("an attribute holds fewer values than its name needs");
    }

    bool is_chunked(const s_dd& dd) const {
        return dd.length >= 2 && (data_[dd.offset] << 8 | data_[dd.offset + 1]) == SPECIAL_CHUNKED;
    }

    // The length a special element says its data has; -1 when it says none.
    int64_t special_length(const s_dd& dd) const {
        if (!dd.has_data()) return -1;
        try {
            c_record r = record(dd);
            const uint16_t kind = r.u16();
            if (kind == SPECIAL_COMP) r.skip(2);
            return kind == SPECIAL_LINKED || kind == SPECIAL_EXT || kind == SPECIAL_COMP ? r.i32() : -1;
        } catch (const s_fault&) {
            return -1;
        }
    }

    // The library walks vgroups within vgroups recursively: they must not hold themselves, nor
    // nest deeper than a walk can go.
    void check_vgroup_nesting() const {
        std::unordered_map<uint16_t, std::vector<uint16_t>> children;
        for (const s_dd& dd : dds_) {
            if (dd.tag != TAG_VG || !dd.has_data()) continue;
            c_record r = record(dd);
            const uint16_t n = r.u16();
            std::vector<uint16_t> tags(n);
            for (uint16_t& t : tags) t = r.u16();
            for (uint16_t i = 0; i < n; ++i) {
                const uint16_t ref = r.u16();
                if (tags[i] == TAG_VG) children[dd.ref].push_back(ref);
            }
        }
        // Depth-first, without recursion: 1 on the path, 2 done.
        std::unordered_map<uint16_t, uint8_t> state;
        for (const auto& [root, unused] : children) {
            if (state[root] == 2) continue;
            std::vector<std::pair<uint16_t, size_t>> path{{root, 0}};
            state[root] = 1;
            while (!path.empty()) {
                auto& [ref, next] = path.back();
                const auto at = children.find(ref);
                if (at == children.end() || next == at->second.size()) {
                    state[ref] = 2;
                    path.pop_back();
                    continue;
                }
                const uint16_t child = at->second[next++];
                if (state[child] == 1) fail(element_name(TAG_VG, child) + ": it holds itself");
                if (state[child] == 2) continue;
                if (path.size() >= max_vgroup_depth) fail(element_name(TAG_VG, child) + ": vgroups nest too deep");
                state[child] = 1;
                path.emplace_back(child, 0);
            }
        }
    }

    // What other checks need of a vgroup: its members, name and class; `valid` false when its
    // record is too short to tell.
    struct s_vgroup_brief {
        bool valid = false;
        std::vector<uint16_t> tags, refs;
        std::string name, cls;
    };
    s_vgroup_brief vgroup_brief(uint16_t ref) const {
        s_vgroup_brief g;
        const s_dd* dd = find(TAG_VG, ref);
        if (!dd || !dd->has_data()) return g;
        try {
            c_record r = record(*dd);
            const uint16_t n = r.u16();
            g.tags.resize(n);
            g.refs.resize(n);
            for (uint16_t& t : g.tags) t = r.u16();
            for (uint16_t& t : g.refs) t = r.u16();
            g.name = text(r);
            g.cls = text(r);
            g.valid = true;
        } catch (const s_fault&) {
        }
        return g;
    }
    std::string vgroup_class(uint16_t ref) const { return vgroup_brief(ref).cls; }

    // A fixed dimension's extent as its group records it: the value of its DimVal0.1 vdata, or the
    // record count of an older DimVal0.0 one; -1 when the group records none.
    int64_t dimension_extent(const s_vgroup_brief& g) const {
        for (size_t i = 0; i < g.tags.size(); ++i) {
            if (g.tags[i] != TAG_VH) continue;
            const s_vdata_brief v = vdata_brief(g.refs[i]);
            if (v.cls == "DimVal0.0") return v.records;
            if (v.cls != "DimVal0.1") continue;
            const s_dd* values = find(TAG_VS, g.refs[i]);
            if (!values || values->length < 4) return -1;
            c_record r = record(*values);
            return r.i32();
        }
        return -1;
    }

    // Dimensions are shared by name: those of one name must agree, and a data set's fixed
    // dimensions must have the extents its dimension record gives.
    void check_dimensions() const {
        std::unordered_map<std::string, std::pair<std::string, int64_t>> by_name;
        // The file's group lists its dimensions; a data set's must be among them.
        std::set<uint16_t> file_dims;
        bool file_group = false;
        for (const s_dd& dd : dds_) {
            if (dd.tag != TAG_VG) continue;
            const s_vgroup_brief g = vgroup_brief(dd.ref);
            if (g.cls != "CDF0.0") continue;
            file_group = true;
            for (size_t i = 0; i < g.tags.size(); ++i)
                if (g.tags[i] == TAG_VG) file_dims.insert(g.refs[i]);
        }
        for (const s_dd& dd : dds_) {
            if (dd.tag != TAG_VG) continue;
            const s_vgroup_brief g = vgroup_brief(dd.ref);
            if (g.cls == "Dim0.0" || g.cls == "UDim0.0") {
                const int64_t extent = g.cls == "Dim0.0" ? dimension_extent(g) : -1;
                const auto [at, added] = by_name.emplace(g.name, std::make_pair(g.cls, extent));
                if (!added && at->second != std::make_pair(g.cls, extent))
                    fail(element_name(TAG_VG, dd.ref) + ": dimensions of one name disagree");
            }
            if (g.cls != "Var0.0") continue;
            std::vector<int32_t> extents;
            for (size_t i = 0; i < g.tags.size(); ++i)
                if (g.tags[i] == TAG_SDD)
                    if (const s_dd* sdd = find(TAG_SDD, g.refs[i]); sdd && sdd->has_data())
                        extents = read_sdd(*sdd).extents;
            size_t d = 0;
            for (size_t i = 0; i < g.tags.size(); ++i) {
                if (g.tags[i] != TAG_VG) continue;
                if (file_group && !file_dims.count(g.refs[i]))
                    fail(element_name(TAG_VG, dd.ref) + ": a dimension is not among the file's");
                const s_vgroup_brief dim = vgroup_brief(g.refs[i]);
                const int64_t extent = dim.cls == "Dim0.0" ? dimension_extent(dim) : -1;
                if (extent >= 0 && d < extents.size() && extent != extents[d])
                    fail(element_name(TAG_VG, dd.ref) + ": a dimension's extent disagrees with the data set's");
                ++d;
            }
        }
    }

    // The header of chunked data: its sizes, each dimension's extent and chunk length, the fill
    // value, and the vdata that lists the chunks.
    void check_chunked(c_record& r) const {
        const int32_t header = r.i32();
        if (header < 0 || size_t(header) > r.left()) r.fail("a wrong header length");
        const size_t header_end = r.size() - r.left() + size_t(header);
        if (r.u8() != 0) r.fail("an unknown version");
        const uint32_t flags = r.u32();
        if (flags != 0 && flags != SPECIAL_COMP) r.fail("unknown flags");
        const int32_t length = r.i32();
        const int32_t chunk_size = r.i32();
        const int32_t value_size = r.i32();
        if (length < 0 || chunk_size <= 0 || (value_size != 1 && value_size != 2 && value_size != 4 && value_size != 8))
            r.fail("wrong sizes");
        const uint16_t table_tag = r.u16();
        const uint16_t table_ref = r.u16();
        if (table_tag != TAG_VH || !find(TAG_VH, table_ref)) r.fail("its table of chunks is missing");
        r.skip(4);  // a special tag and reference
        const int32_t rank = r.i32();
        if (rank <= 0 || rank > max_rank) r.fail("a wrong number of dimensions");
        int64_t chunk = 1, values = 1;
        for (int32_t d = 0; d < rank; ++d) {
            r.u32();  // how the dimension is split
            const int32_t extent = r.i32();
            const int32_t chunk_length = r.i32();
            if (extent < 0 || chunk_length <= 0) r.fail("a wrong chunk length");
            chunk *= chunk_length;
            if (chunk > chunk_size) r.fail("its chunk lengths disagree with the chunk size");
            values = std::min<int64_t>(values * extent, int64_t(1) << 40);
        }
        if (chunk != chunk_size) r.fail("its chunk lengths disagree with the chunk size");
        if (values != length) r.fail("its extents disagree with its length");
        if (r.i32() != value_size) r.fail("a fill value of a wrong size");
        r.skip(size_t(value_size));
        if (r.size() - r.left() != header_end) r.fail("a wrong header length");
        if (flags == SPECIAL_COMP) {
            // How the chunks are compressed: the coding model, the coder and its parameters.
            r.u16();
            const uint32_t length = r.u32();
            if (length != r.left() || length < 4) r.fail("a wrong compression header");
            check_coder(r);
        }
    }

    // A coding model and coder, then the coder's parameters.
    static void check_coder(c_record& r) {
        if (r.u16() != 0) r.fail("an unknown coding model");
        static constexpr int32_t parameters[] = {0, 0, 16, 8, 2, 20};
        const uint16_t coder = r.u16();
        if (coder >= sizeof parameters / sizeof parameters[0]) r.fail("an unknown coder");
        r.need(size_t(parameters[coder]));
        if (coder == 3) {
            const uint32_t skip = r.u32();
            if (skip == 0 || skip > 256) r.fail("a wrong skipping size");
        }
        if (coder == 2) {
            // The bits kept of each value: a field within the value's width.
            const int32_t bits = 8 * number_type_size(r.u32());
            r.skip(4);  // sign extension and fill
            const int32_t start = r.i32();
            const int32_t length = r.i32();
            if (bits == 0 || start < 0 || start >= bits || length <= 0 || length > bits) r.fail("a wrong bit field");
        }
    }

    // Special elements: linked blocks, external files, compressed and chunked data; each starts
    // with its kind, and its header must hold what that kind needs.
    void check_special(const s_dd& dd) const {
        if (!dd.has_data()) return;
        c_record r = record(dd);
        switch (r.u16()) {
        case SPECIAL_LINKED: {
            const int32_t length = r.i32();
            const int32_t block_length = r.i32();
            const int32_t blocks = r.i32();
            const uint16_t link = r.u16();
            if (length < 0 || block_length <= 0 || blocks <= 0 || blocks > 0xffff) r.fail("a wrong block layout");
            // The tables' blocks, in order, must hold the element's length.
            std::set<uint16_t> seen;
            std::vector<int64_t> block_sizes;
            for (uint16_t at = link; at != 0;) {
                if (!seen.insert(at).second) r.fail("its block tables form a loop");
                const s_dd* table = find(TAG_LINKED, at);
                if (!table) r.fail("a block table is missing");
                c_record t = record_of(*table);
                if (int64_t(t.size()) < 2 + 2 * int64_t(blocks)) t.fail("the table is shorter than its blocks");
                at = t.u16();
                for (int32_t b = 0; b < blocks; ++b) {
                    const uint16_t ref = t.u16();
                    if (ref == 0) continue;
                    const s_dd* block = find(TAG_LINKED, ref);
                    if (!block) r.fail("a block is missing");
                    block_sizes.push_back(block->has_data() ? block->length : 0);
                }
            }
            int64_t room = 0;
            for (size_t b = 0; b < block_sizes.size(); ++b)
                room += b == 0 ? block_sizes[b] : std::min<int64_t>(block_sizes[b], block_length);
            const int64_t first = block_sizes.empty() ? 0 : block_sizes[0];
            const int64_t needed = length <= first ? 1 : 1 + (length - first + block_length - 1) / block_length;
            if (length > 0 && (room < length || int64_t(block_sizes.size()) < needed))
                r.fail("its blocks are shorter than its length");
            break;
        }
        case SPECIAL_EXT: {
            if (r.i32() < 0) r.fail("a negative length");
            if (r.i32() < 0) r.fail("a negative offset");
            const int32_t name = r.i32();
            if (name < 0) r.fail("a negative name length");
            r.skip(size_t(name));
            break;
        }
        case SPECIAL_COMP: {
            r.u16();  // version
            if (r.i32() < 0) r.fail("a negative length");
            r.u16();  // the compressed data's reference
            check_coder(r);
            break;
        }
        case SPECIAL_CHUNKED: check_chunked(r); break;
        default: r.fail("an unknown kind of special element");
        }
    }
};

}  // namespace

std::string hdf_image_fault(const uint8_t* data, size_t size, const char* name) {
    if (size < 4) return {};
    std::string fault;
    const char* kind = "HDF4";
    if (std::memcmp(data, hdf_magic, 4) == 0) {
        try {
            c_hdf_check(data, size).run();
        } catch (const s_fault& f) {
            fault = f.text;
        }
    } else if (std::memcmp(data, netcdf_magic, 4) == 0) {
        kind = "netCDF";
        fault = netcdf_header_fault(data, size);
    } else if (std::memcmp(data, "CDF\2", 4) == 0) {
        // The library fails to open these and says nothing of why.
        return std::string(name) + " is a 64-bit offset netCDF file, which is read with NCDF_OPEN";
    } else if (std::memcmp(data, cdf_magic, 4) == 0) {
        return std::string(name) + " is a CDF file, which is read with CDF_OPEN";
    }
    return fault.empty() ? fault : std::string("damaged ") + kind + " file " + name + ": " + fault;
}

std::string hdf_file_fault(const char* path) {
    // Not blocking, so a FIFO is handed on to the library unread.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    std::string fault;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Mapped, so only the pages the check touches are read.
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            fault = hdf_image_fault(static_cast<const uint8_t*>(map), size_t(st.st_size), path);
            ::munmap(map, size_t(st.st_size));
        }
    }
    ::close(fd);
    return fault;
}

bool hdf_file_is_netcdf(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    uint8_t magic[4] = {};
    const bool netcdf = ::pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, netcdf_magic, 4) == 0;
    ::close(fd);
    return netcdf;
}

}  // namespace tl
