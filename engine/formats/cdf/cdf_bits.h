// Bits of the Huffman codings, most significant first within each byte, read from pulled pieces
// and written to pushed ones.
#pragma once

#include "formats/cdf/cdf_stream.h"

#include <vector>

namespace tl::cdf {

class c_bit_reader {
public:
    explicit c_bit_reader(const t_pull& pull) : pull_(pull), buffer_(size_t(1) << 16) {}
    // The next n (at most 32) bits without taking them; bits past the input read as 0.
    uint32_t peek(int n) {
        fill();
        return uint32_t(acc_ >> (64 - n));
    }
    // Takes n bits; false when they go past the input or the input failed.
    bool skip(int n) {
        fill();
        if (n > real_ || failed_) return false;
        acc_ <<= n;
        held_ -= n;
        real_ -= n;
        return true;
    }
    // One bit, -1 past the input.
    int bit() {
        if (held_ < 1) fill();
        if (real_ < 1 || failed_) return -1;
        const int b = int(acc_ >> 63);
        acc_ <<= 1;
        --held_;
        --real_;
        return b;
    }

private:
    // At least 57 bits held, zeros past the end of the input.
    void fill() {
        while (held_ <= 56) {
            if (at_ == length_ && !end_) {
                const int64_t got = pull_(buffer_.data(), buffer_.size());
                if (got <= 0) {
                    end_ = true;
                    failed_ = got < 0;
                } else {
                    length_ = size_t(got);
                    at_ = 0;
                }
            }
            if (at_ < length_) {
                acc_ |= uint64_t(buffer_[at_++]) << (56 - held_);
                real_ += 8;
            }
            held_ += 8;
        }
    }

    const t_pull& pull_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, length_ = 0;
    uint64_t acc_ = 0;
    int held_ = 0, real_ = 0;  // bits in acc_, of them from the input
    bool end_ = false, failed_ = false;
};

class c_bit_writer {
public:
    explicit c_bit_writer(const t_push& push) : push_(push) { buffer_.reserve(size_t(1) << 16); }
    // The low n bits of code (n at most 57).
    void put(uint64_t code, int n) {
        if (n <= 0) return;
        acc_ |= (code & ((uint64_t(1) << n) - 1)) << (64 - held_ - n);
        held_ += n;
        while (held_ >= 8) {
            buffer_.push_back(uint8_t(acc_ >> 56));
            acc_ <<= 8;
            held_ -= 8;
        }
        if (buffer_.size() >= (size_t(1) << 16)) flush();
    }
    // The last byte filled with zero bits, and everything pushed.
    bool finish() {
        if (held_ > 0) put(0, 8 - held_);
        flush();
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    void flush() {
        if (ok_ && !buffer_.empty() && !push_(buffer_.data(), buffer_.size())) ok_ = false;
        buffer_.clear();
    }

    const t_push& push_;
    std::vector<uint8_t> buffer_;
    uint64_t acc_ = 0;
    int held_ = 0;
    bool ok_ = true;
};

}  // namespace tl::cdf
