// The compressions of CDF blocks (RLE of zero runs, gzip) and the file digest.
#pragma once

#include <cstdint>
#include <vector>

namespace tl::cdf {

// gzip (RFC 1952) at a level 1 to 9.
bool gzip_deflate(const uint8_t* data, uint64_t size, int32_t level, std::vector<uint8_t>& out);
// Inflates exactly `expected` bytes; anything else (short, longer, damaged) is a failure.
bool gzip_inflate(const uint8_t* data, uint64_t size, uint64_t expected, std::vector<uint8_t>& out);
bool gzip_inflate_into(const uint8_t* data, uint64_t size, uint8_t* out, uint64_t expected);
// Runs of zero bytes: a zero byte followed by the run's length minus one.
bool rle_encode(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);
bool rle_decode(const uint8_t* data, uint64_t size, uint64_t expected, std::vector<uint8_t>& out);
// The MD5 digest (16 bytes) of a block.
bool md5_digest(const uint8_t* data, uint64_t size, uint8_t* digest);

// The MD5 digest of bytes given in pieces.
class c_md5 {
public:
    c_md5();
    ~c_md5();
    c_md5(const c_md5&) = delete;
    c_md5& operator=(const c_md5&) = delete;
    bool update(const uint8_t* data, uint64_t size);
    bool finish(uint8_t* digest);

private:
    void* context_;
    bool ok_;
};

}  // namespace tl::cdf
