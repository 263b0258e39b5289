/*
 * Compresses and expands data by a kind number and computes MD5 digests. The block functions work
 * on memory, while the stream functions pull input and push output in pieces. The two Huffman
 * codings exist only in pull and push form, so the block functions wrap their memory in such
 * callbacks. Decoders are told the expanded size and succeed only when exactly that many bytes
 * come out. Output already written or pushed is not taken back when a call returns false.
 */
#include "formats/cdf/cdf_compress.h"

#include "formats/cdf/cdf_huffman.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>

namespace tl::cdf {

namespace {

// With 16 added, zlib's inflate accepts the gzip wrapper only, so a bare zlib stream fails to
// decode.
constexpr int gzip_window = 15 + 16;  // deflate with the gzip wrapper
// The avail_in and avail_out counters of zlib are uInt, narrower than the 64-bit sizes here, so
// larger blocks are handed over in slices of at most 1 GiB.
constexpr uInt chunk_limit = 1u << 30;
constexpr uint64_t stream_chunk = uint64_t(1) << 20;
constexpr int32_t rle_kind = 1, huffman_kind = 2, adaptive_kind = 3, gzip_kind = 5;

// Reads a block in memory from at on, no further than its end; at stays the caller's, to be
// set back for a second pass.
t_pull memory_pull(const uint8_t* data, uint64_t size, uint64_t& at) {
    // at is captured by reference, so the returned function must not outlive the caller's
    // variable.
    return [data, size, &at](uint8_t* buffer, uint64_t n) -> int64_t {
        // Once at reaches size, n becomes 0, and that 0 is what the readers take as the end of
        // input.
        n = std::min(n, size - at);
        std::copy(data + at, data + at + n, buffer);
        at += n;
        return int64_t(n);
    };
}

}  // namespace

bool gzip_deflate(const uint8_t* data, uint64_t size, int32_t level, std::vector<uint8_t>& out) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, gzip_window, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // deflateBound depends on the level and wrapper, so it is asked after deflateInit2. The buffer
    // is sized for the worst case because the loop below never enlarges it.
    out.resize(deflateBound(&z, uLong(size)) + 64);
    z.next_in = const_cast<Bytef*>(data);
    z.next_out = out.data();
    uint64_t in_left = size, out_left = out.size();
    int rc = Z_OK;
    while (rc == Z_OK) {
        const uInt in_now = uInt(std::min<uint64_t>(in_left, chunk_limit));
        const uInt out_now = uInt(std::min<uint64_t>(out_left, chunk_limit));
        z.avail_in = in_now;
        z.avail_out = out_now;
        // Z_FINISH is passed only when this slice holds all the input left. With 2.5 GiB, slices
        // of 1 GiB go in without it and the last 0.5 GiB with it; an empty block finishes at once.
        rc = deflate(&z, in_left == in_now ? Z_FINISH : Z_NO_FLUSH);
        in_left -= in_now - z.avail_in;
        out_left -= out_now - z.avail_out;
        // Leaving with the output full keeps rc at Z_OK, which the test after the loop turns into
        // a failure.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && out_left == 0)) break;
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
    out.resize(out.size() - out_left);
    return true;
}

bool gzip_inflate(const uint8_t* data, uint64_t size, uint64_t expected, std::vector<uint8_t>& out) {
    // out takes its full size before decoding and keeps it on failure, with whatever was decoded
    // so far.
    out.resize(expected);
    return gzip_inflate_into(data, size, out.data(), expected);
}

bool gzip_inflate_into(const uint8_t* data, uint64_t size, uint8_t* out, uint64_t expected) {
    z_stream z{};
    if (inflateInit2(&z, gzip_window) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.next_out = out;
    uint64_t in_left = size, out_left = expected;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const uInt in_now = uInt(std::min<uint64_t>(in_left, chunk_limit));
        const uInt out_now = uInt(std::min<uint64_t>(out_left, chunk_limit));
        z.avail_in = in_now;
        z.avail_out = out_now;
        rc = inflate(&z, Z_NO_FLUSH);
        in_left -= in_now - z.avail_in;
        out_left -= out_now - z.avail_out;
        if (rc == Z_OK && (out_left == 0 || (in_left == 0 && z.avail_in == 0 && out_now == z.avail_out))) {
            // Output full before the stream's end, or no progress: not what the file declared.
            if (out_left == 0) {
                // The output can be full while inflate has yet to read the end mark and gzip
                // trailer. One more call with a single spare byte tells the cases apart: the end
                // reached with the byte unused is a match, anything else means the data is longer
                // than expected or broken.
                uint8_t probe;
                z.next_out = &probe;
                z.avail_out = 1;
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc == Z_STREAM_END && z.avail_out == 1) break;
            }
            rc = Z_DATA_ERROR;
        }
    }
    inflateEnd(&z);
    // A stream that ends early leaves out_left above 0 and is refused as well.
    return rc == Z_STREAM_END && out_left == 0;
}

// Only zeros are coded as runs, each as a 0 and the run length less one; other bytes are copied.
// So 5 0 0 0 7 becomes 5 0 2 7. A lone zero grows to two bytes, so the result can be larger than
// the input.
bool rle_encode(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(size / 2 + 16);
    for (uint64_t i = 0; i < size;) {
        if (data[i] != 0) {
            out.push_back(data[i++]);
            continue;
        }
        uint64_t run = 1;
        while (i + run < size && data[i + run] == 0 && run < 256) ++run;
        out.push_back(0);
        // The count byte holds 0 to 255 for runs of 1 to 256, which is why the scan stops at 256:
        // 300 zeros give 0 255 0 43.
        out.push_back(uint8_t(run - 1));
        i += run;
    }
    return true;
}

bool rle_decode(const uint8_t* data, uint64_t size, uint64_t expected, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(expected);
    for (uint64_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            if (out.size() >= expected) return false;
            out.push_back(data[i]);
            continue;
        }
        // A zero as the last byte has no count after it, so the data is cut short.
        if (++i >= size) return false;
        const uint64_t run = uint64_t(data[i]) + 1;
        // out never exceeds expected, so the subtraction cannot wrap, and the test comes before
        // the insert so that a bad count adds nothing.
        if (run > expected - out.size()) return false;
        out.insert(out.end(), run, 0);
    }
    return out.size() == expected;
}

bool compress_block(int32_t kind, int32_t level, const uint8_t* data, uint64_t size, std::vector<uint8_t>& out) {
    if (kind == gzip_kind) return gzip_deflate(data, size, level, out);
    if (kind == rle_kind) return rle_encode(data, size, out);
    if (kind != huffman_kind && kind != adaptive_kind) return false;
    out.clear();
    uint64_t at = 0;
    const t_pull pull = memory_pull(data, size, at);
    const t_push push = [&](const uint8_t* p, uint64_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    };
    if (kind == adaptive_kind) return adaptive_huffman_encode(pull, push);
    // The rewind callback sets at back to 0; the pull function shares that variable and so starts
    // again from the first byte.
    return huffman_encode(pull, [&] { at = 0; return true; }, push);
}

bool expand_block_into(int32_t kind, const uint8_t* data, uint64_t size, uint8_t* out, uint64_t expected) {
    if (kind == gzip_kind) return gzip_inflate_into(data, size, out, expected);
    uint64_t at = 0, made = 0;
    const t_pull pull = memory_pull(data, size, at);
    const t_push push = [&](const uint8_t* p, uint64_t n) {
        // made never passes expected, so the room left is computed without wrapping and nothing is
        // written beyond the caller's buffer.
        if (n > expected - made) return false;
        std::copy(p, p + n, out + made);
        made += n;
        return true;
    };
    return inflate_stream(kind, expected, pull, push) && made == expected;
}

// Only the Huffman coding uses rewind, and only gzip uses level; the other kinds read their input
// once.
bool deflate_stream(int32_t kind, int32_t level, const t_pull& pull, const t_push& push,
                    const std::function<bool()>& rewind) {
    if (kind == huffman_kind) return huffman_encode(pull, rewind, push);
    if (kind == adaptive_kind) return adaptive_huffman_encode(pull, push);
    std::vector<uint8_t> in(stream_chunk), out;
    if (kind == rle_kind) {
        // Runs cut at a chunk's end are two runs: the same bytes when decoded.
        for (;;) {
            const int64_t got = pull(in.data(), in.size());
            if (got < 0) return false;
            if (got == 0) return true;
            if (!rle_encode(in.data(), uint64_t(got), out) || !push(out.data(), out.size())) return false;
        }
    }
    if (kind != gzip_kind) return false;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, gzip_window, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(stream_chunk);
    bool ok = true, end = false;
    int rc = Z_OK;
    while (ok && rc != Z_STREAM_END) {
        // The input buffer is refilled only after zlib has used all of it, since next_in points
        // into it. After the end of input pull is not called again, and Z_FINISH is repeated until
        // the trailer is out.
        if (z.avail_in == 0 && !end) {
            const int64_t got = pull(in.data(), in.size());
            if (got < 0) {
                ok = false;
                break;
            }
            end = got == 0;
            z.next_in = in.data();
            z.avail_in = uInt(got);
        }
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        rc = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible, so the loop goes on with fresh
        // buffers.
        if (rc == Z_STREAM_ERROR) ok = false;
        const uint64_t made = out.size() - z.avail_out;
        if (ok && made > 0 && !push(out.data(), made)) ok = false;
    }
    deflateEnd(&z);
    return ok;
}

bool inflate_stream(int32_t kind, uint64_t expected, const t_pull& pull, const t_push& push) {
    if (kind == huffman_kind) return huffman_decode(expected, pull, push);
    if (kind == adaptive_kind) return adaptive_huffman_decode(expected, pull, push);
    std::vector<uint8_t> in(stream_chunk), out(stream_chunk);
    uint64_t total = 0;
    if (kind == rle_kind) {
        // Kept outside the pull loop because a zero and its count may arrive in different pieces.
        bool zero_pending = false;  // a zero byte read; its run length is the next byte
        size_t used = 0;
        for (;;) {
            const int64_t got = pull(in.data(), in.size());
            if (got < 0) return false;
            if (got == 0) break;
            for (int64_t i = 0; i < got; ++i) {
                const uint8_t b = in[size_t(i)];
                uint64_t run = 1;
                uint8_t value = b;
                if (zero_pending) {
                    run = uint64_t(b) + 1;
                    value = 0;
                    zero_pending = false;
                } else if (b == 0) {
                    zero_pending = true;
                    continue;
                }
                if (run > expected - total) return false;
                total += run;
                while (run > 0) {
                    // A run may cross the end of the output buffer: with 6 bytes free, a run of 10
                    // fills those, the buffer is pushed, and the other 4 start the next one.
                    const size_t now = size_t(std::min<uint64_t>(run, out.size() - used));
                    std::fill(out.begin() + long(used), out.begin() + long(used + now), value);
                    used += now;
                    run -= now;
                    if (used == out.size()) {
                        if (!push(out.data(), used)) return false;
                        used = 0;
                    }
                }
            }
        }
        if (zero_pending || total != expected) return false;
        return used == 0 || push(out.data(), used);
    }
    if (kind != gzip_kind) return false;
    z_stream z{};
    if (inflateInit2(&z, gzip_window) != Z_OK) return false;
    bool ok = true;
    int rc = Z_OK;
    while (ok && rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            const int64_t got = pull(in.data(), in.size());
            if (got <= 0) {
                ok = false;  // the stream ends before its end mark
                break;
            }
            z.next_in = in.data();
            z.avail_in = uInt(got);
        }
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        // Each call has input and a whole empty output buffer, so progress is always possible and
        // Z_BUF_ERROR counts as a failure here.
        if (rc != Z_OK && rc != Z_STREAM_END) ok = false;
        const uint64_t made = out.size() - z.avail_out;
        // Checked before the push, so bytes beyond the expected size never reach the receiver.
        if (made > expected - total) ok = false;
        if (ok && made > 0) {
            total += made;
            if (!push(out.data(), made)) ok = false;
        }
    }
    inflateEnd(&z);
    return ok && total == expected;
}

bool md5_digest(const uint8_t* data, uint64_t size, uint8_t* digest) {
    c_md5 md5;
    return md5.update(data, size) && md5.finish(digest);
}

// Hashes the first size bytes of the store in pieces of at most 4 MiB, so memory use does not grow
// with the file; 10 MiB is read as 4, 4 and 2.
bool md5_digest(c_store& store, uint64_t size, uint8_t* digest) {
    constexpr uint64_t piece = uint64_t(4) << 20;
    c_md5 md5;
    std::vector<uint8_t> chunk;
    for (uint64_t at = 0; at < size;) {
        const uint64_t now = std::min(piece, size - at);
        chunk.resize(size_t(now));
        if (!store.read(at, chunk.data(), now) || !md5.update(chunk.data(), now)) return false;
        at += now;
    }
    return md5.finish(digest);
}

// A constructor returns nothing, so a failed setup is kept in ok_ and makes every later update and
// finish return false without touching the context.
c_md5::c_md5() : context_(EVP_MD_CTX_new()) {
    ok_ = context_ && EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_md5(), nullptr) == 1;
}

c_md5::~c_md5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

bool c_md5::update(const uint8_t* data, uint64_t size) {
    ok_ = ok_ && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size) == 1;
    return ok_;
}

// digest must have room for 16 bytes. This closes the computation, so no update may follow.
bool c_md5::finish(uint8_t* digest) {
    unsigned int n = 0;
    ok_ = ok_ && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &n) == 1 && n == 16;
    return ok_;
}

}  // namespace tl::cdf
