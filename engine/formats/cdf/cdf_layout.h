// The internal records of a CDF file: magic numbers, record types and the field widths of the
// 2.x and 3.x layouts, shared by the reader and the writer.
#pragma once

#include "formats/cdf/cdf_bytes.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tl::cdf {

constexpr uint32_t MAGIC_V3 = 0xCDF30001;
constexpr uint32_t MAGIC_V2 = 0xCDF26002;
constexpr uint32_t MAGIC_UNCOMPRESSED = 0x0000FFFF;
constexpr uint32_t MAGIC_COMPRESSED = 0xCCCC0001;
constexpr int32_t CDR = 1, GDR = 2, RVDR = 3, ADR = 4, AGREDR = 5, VXR = 6, VVR = 7, ZVDR = 8, AZEDR = 9, CCR = 10,
                  CPR = 11, CVVR = 13, UIR = -1;
// Walks of lists and trees stop after this many records: a cycle in a bad file ends there.
constexpr int32_t max_list_walk = 1 << 20;
constexpr int32_t max_tree_depth = 64;
constexpr int64_t max_values = int64_t(1) << 40;

// The layout of one internal format: offsets and names differ between 2.x and 3.x.
struct s_layout {
    int32_t off;        // bytes of an offset and of a record size
    int32_t name;       // bytes of an attribute or variable name
    int32_t copyright;  // bytes of the copyright text
    // The header of a data record: its size and type.
    uint64_t vvr_header() const { return uint64_t(off) + 4; }
    // The least unused record: size, type, next and previous unused record.
    uint64_t uir_size() const { return uint64_t(off) * 3 + 4; }
};
constexpr s_layout layout_v3{8, 256, 256};
constexpr s_layout layout_v2{4, 64, 256};

struct s_reader {
    c_image_reader in;
    s_layout lay;
    uint64_t off_at(uint64_t at) const { return lay.off == 8 ? in.u64(at) : in.u32(at); }
    // The header of the record at an offset: its size and type, checked against the file.
    bool record(uint64_t at, int32_t type, uint64_t min_size, uint64_t& size) const {
        if (!in.inside(at, uint64_t(lay.off) + 4)) return false;
        size = off_at(at);
        if (size < min_size || !in.inside(at, size)) return false;
        return in.i32(at + lay.off) == type;
    }
    std::string name(uint64_t at, uint64_t width) const {
        const char* p = reinterpret_cast<const char*>(in.at(at, width));
        return p ? std::string(p, strnlen(p, width)) : std::string();
    }
};

inline bool is_null_offset(uint64_t v, const s_layout& lay) {
    return v == 0 || (lay.off == 8 ? v == ~uint64_t(0) : v == 0xFFFFFFFFu);
}

}  // namespace tl::cdf
