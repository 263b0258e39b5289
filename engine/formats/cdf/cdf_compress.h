// The compressions of CDF blocks (RLE of zero runs, static and adaptive Huffman, gzip) and the
// file digest.
#pragma once

#include "formats/cdf/cdf_store.h"
#include "formats/cdf/cdf_stream.h"

#include <cstdint>
#include <functional>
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
// A block in any of the kinds: 1 RLE, 2 Huffman, 3 adaptive Huffman, 5 gzip (at a level).
bool compress_block(int32_t kind, int32_t level, const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);
// Exactly `expected` bytes, as the inflations above.
bool expand_block_into(int32_t kind, const uint8_t* data, uint64_t size, uint8_t* out, uint64_t expected);
// The same over streams, for whole files. The static Huffman coding reads its input twice:
// `rewind` starts it again.
bool deflate_stream(int32_t kind, int32_t level, const t_pull& pull, const t_push& push,
                    const std::function<bool()>& rewind);
// Inflates exactly `expected` bytes, as the block versions do.
bool inflate_stream(int32_t kind, uint64_t expected, const t_pull& pull, const t_push& push);

// The MD5 digest (16 bytes) of a block.
bool md5_digest(const uint8_t* data, uint64_t size, uint8_t* digest);

// The MD5 digest of the first `size` bytes of a store, read in pieces.
bool md5_digest(c_store& store, uint64_t size, uint8_t* digest);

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
