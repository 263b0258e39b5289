// The bytes behind an open CDF: a file read (and, for the file being written, written) in place,
// or an image in memory. Small accesses go through one window, since hyper selections walk a
// record in many short steps of rising offsets; large ones go straight to the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl::cdf {

class c_store {
public:
    c_store() = default;
    c_store(const c_store&) = delete;
    c_store& operator=(const c_store&) = delete;
    ~c_store();

    // A file already open; the store owns the descriptor from here on.
    void attach_file(int fd, uint64_t size);
    // A scratch file in CDF_TMP, else TMPDIR, else /tmp, removed from its directory at once;
    // false when none can be made.
    bool attach_scratch();
    void swap(c_store& other);
    void attach_image(std::vector<uint8_t>&& image);
    bool is_open() const { return fd_ >= 0 || memory_; }
    bool is_file() const { return fd_ >= 0; }
    // Flushes and closes; false when the last writes failed.
    bool close();

    uint64_t size() const { return size_; }
    bool read(uint64_t offset, void* out, uint64_t n);
    // Reads past the window: for accesses far apart.
    bool read_through(uint64_t offset, void* out, uint64_t n);
    bool write(uint64_t offset, const void* data, uint64_t n);
    // n bytes of repeats of a pattern (whole repeats, as callers pass).
    bool fill(uint64_t offset, uint64_t n, const uint8_t* pattern, size_t pattern_size);
    // Bytes of this store at an offset, valid until the next call on the store; null past the end.
    const uint8_t* view(uint64_t offset, uint64_t n);
    bool flush();
    // Copies bytes of another store (or of this one) here.
    bool copy_from(c_store& source, uint64_t from, uint64_t to, uint64_t n);
    // The image, for stores in memory.
    std::vector<uint8_t>& image() { return image_; }

private:
    bool load_window(uint64_t offset, uint64_t n);
    bool read_file(uint64_t offset, void* out, uint64_t n) const;
    bool write_file(uint64_t offset, const void* data, uint64_t n) const;
    bool window_overlaps(uint64_t offset, uint64_t n) const {
        return window_len_ > 0 && offset < window_base_ + window_len_ && window_base_ < offset + n;
    }

    int fd_ = -1;
    bool memory_ = false;
    std::vector<uint8_t> image_;
    uint64_t size_ = 0;
    std::vector<uint8_t> window_, large_;
    uint64_t window_base_ = 0, window_len_ = 0;
    bool dirty_ = false, failed_ = false;
};

}  // namespace tl::cdf
