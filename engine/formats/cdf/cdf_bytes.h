// Big-endian fields of the CDF internal records, read with every offset checked against the file.
#pragma once

#include "formats/cdf/cdf_store.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tl::cdf {

class c_image_reader {
public:
    explicit c_image_reader(c_store& store) : store_(store) {}
    uint64_t size() const { return store_.size(); }
    // True when [offset, offset + n) lies inside the image.
    bool inside(uint64_t offset, uint64_t n) const { return offset <= size() && n <= size() - offset; }
    uint32_t u32(uint64_t offset) const {
        const uint8_t* p = at(offset, 4);
        if (!p) return 0;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    int32_t i32(uint64_t offset) const { return int32_t(u32(offset)); }
    uint64_t u64(uint64_t offset) const { return uint64_t(u32(offset)) << 32 | u32(offset + 4); }
    // n bytes at an offset, valid until the next read; null (and failed) past the end or when
    // the file cannot be read.
    const uint8_t* at(uint64_t offset, uint64_t n) const {
        const uint8_t* p = store_.view(offset, n);
        if (!p) failed_ = true;
        return p;
    }
    bool failed() const { return failed_; }

private:
    c_store& store_;
    mutable bool failed_ = false;
};

class c_image_writer {
public:
    std::vector<uint8_t> bytes;
    uint64_t size() const { return bytes.size(); }
    void u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(v >> s));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void u64(uint64_t v) {
        u32(uint32_t(v >> 32));
        u32(uint32_t(v));
    }
    void offset(uint64_t v, int32_t width) {
        if (width == 8) u64(v);
        else u32(uint32_t(v));
    }
    void raw(const void* p, uint64_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // A text in a fixed field, zero padded (cut at the field's width).
    void text(const std::string_view s, uint64_t width) {
        const uint64_t n = s.size() < width ? s.size() : width;
        raw(s.data(), n);
        bytes.insert(bytes.end(), width - n, 0);
    }
    void patch_u32(uint64_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    }
    void patch_offset(uint64_t at, uint64_t v, int32_t width) {
        if (width == 8) {
            patch_u32(at, uint32_t(v >> 32));
            patch_u32(at + 4, uint32_t(v));
        } else {
            patch_u32(at, uint32_t(v));
        }
    }
};

// Fills `bytes` bytes with repeats of an n-byte pattern (a whole number of them, as callers pass).
void fill_pattern(uint8_t* target, int64_t bytes, const uint8_t* pattern, size_t n);

// Swaps the bytes of n elements of a CDF type in place (EPOCH16 as two doubles).
void swap_elements(int32_t type, int64_t n, void* data);

}  // namespace tl::cdf
