/*
 * Serves reads, writes, fills and copies at absolute byte offsets over either a file descriptor or
 * an image in memory. For files, small accesses share one window buffer, and written bytes wait
 * there, marked dirty, until a flush sends them out. Code that goes to the file directly must
 * therefore flush first when its range overlaps the window, and a direct write also drops the
 * window. The tracked size includes bytes still waiting, so bounds checks use it and not the size
 * on disk. A failed flush is remembered until the next attach, so that closing can report it.
 */
#include "formats/cdf/cdf_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tl::cdf {

namespace {

// The window buffer's full size, and the longest view served from it; longer views use the
// separate large buffer.
constexpr uint64_t window_size = uint64_t(1) << 20;
// Reads fill less of it: descriptions are small and scattered.
constexpr uint64_t read_window = uint64_t(64) << 10;
// Accesses of at least this many bytes bypass the window.
constexpr uint64_t direct_size = window_size / 4;
// The buffer size for fills and buffered copies. A kernel copy asks for up to 64 of these, 256
// MiB, per call.
constexpr uint64_t copy_chunk = uint64_t(4) << 20;

}  // namespace

// The result of close() is dropped here, so a caller that must know whether the last writes
// arrived calls close() itself.
c_store::~c_store() { close(); }

// The old file is closed first, which flushes its pending bytes while its descriptor is still set.
// The failure flag is reset only afterwards, because that flush may set it.
void c_store::attach_file(int fd, uint64_t size) {
    close();
    fd_ = fd;
    size_ = size;
    failed_ = false;
}

bool c_store::attach_scratch() {
    const char* dir = getenv("CDF_TMP");
    if (!dir || !*dir) dir = getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    std::string pattern = std::string(dir) + "/cdfXXXXXX";
    // mkostemp replaces the X characters inside the string, so the pattern holds the real name for
    // the unlink below.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // An unlinked file lives on while its descriptor is open, so the system frees it on close or
    // when the process ends.
    unlink(pattern.c_str());
    attach_file(fd, 0);
    return true;
}

// The window travels with its descriptor, since dirty bytes belong to that file. A field added to
// the class must be swapped here too.
void c_store::swap(c_store& other) {
    std::swap(fd_, other.fd_);
    std::swap(memory_, other.memory_);
    image_.swap(other.image_);
    std::swap(size_, other.size_);
    window_.swap(other.window_);
    large_.swap(other.large_);
    std::swap(window_base_, other.window_base_);
    std::swap(window_len_, other.window_len_);
    std::swap(dirty_, other.dirty_);
    std::swap(failed_, other.failed_);
}

void c_store::attach_image(std::vector<uint8_t>&& image) {
    close();
    image_ = std::move(image);
    memory_ = true;
    size_ = image_.size();
    failed_ = false;
}

bool c_store::close() {
    // The flush needs the descriptor, so it comes before everything is reset. An earlier failed
    // flush also makes the result false, even when nothing is pending now.
    bool ok = flush() && !failed_;
    if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
    fd_ = -1;
    memory_ = false;
    image_.clear();
    image_.shrink_to_fit();
    window_.clear();
    window_.shrink_to_fit();
    large_.clear();
    large_.shrink_to_fit();
    window_len_ = 0;
    size_ = 0;
    return ok;
}

bool c_store::read_file(uint64_t offset, void* out, uint64_t n) const {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
        // Reaching the end of the file before n bytes counts as failure.
        const ssize_t got = pread(fd_, p, size_t(std::min<uint64_t>(n, uint64_t(1) << 30)), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        offset += uint64_t(got);
        n -= uint64_t(got);
    }
    return true;
}

bool c_store::write_file(uint64_t offset, const void* data, uint64_t n) const {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t put = pwrite(fd_, p, size_t(std::min<uint64_t>(n, uint64_t(1) << 30)), off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        offset += uint64_t(put);
        n -= uint64_t(put);
    }
    return true;
}

bool c_store::flush() {
    if (!dirty_) return true;
    // The mark is cleared before the write, so a failed window is not tried again; failed_ keeps
    // the failure for close().
    dirty_ = false;
    if (!write_file(window_base_, window_.data(), window_len_)) failed_ = true;
    return !failed_;
}

// The window holds what the file has from a page boundary at or before the offset on.
bool c_store::load_window(uint64_t offset, uint64_t n) {
    // Pending bytes go out first, because the buffer is about to be overwritten.
    if (!flush()) return false;
    window_.resize(size_t(window_size));
    window_base_ = offset & ~uint64_t(4095);
    // Rounding down could push the end of a long access out of the window; then the window starts
    // at the offset itself. This relies on n being at most window_size, which view() ensures.
    if (offset + n - window_base_ > window_size) window_base_ = offset;
    const uint64_t want = std::min(window_size, std::max(read_window, offset + n - window_base_));
    // For offset 10000 and n 100 the base is 8192 and 65536 bytes are wanted; with a size of
    // 20000, 11808 are loaded.
    window_len_ = window_base_ < size_ ? std::min(want, size_ - window_base_) : 0;
    if (window_len_ > 0 && !read_file(window_base_, window_.data(), window_len_)) {
        window_len_ = 0;
        return false;
    }
    return true;
}

bool c_store::read(uint64_t offset, void* out, uint64_t n) {
    // Comparing n with the rest of the store, not offset + n with its size, keeps a huge n from
    // wrapping around.
    if (offset > size_ || n > size_ - offset) return false;
    if (n == 0) return true;
    if (memory_) {
        std::memcpy(out, image_.data() + offset, size_t(n));
        return true;
    }
    if (fd_ < 0) return false;
    if (n >= direct_size) {
        // The file lacks what is still pending in the window, so an overlap is flushed before
        // reading around it.
        if (window_overlaps(offset, n) && !flush()) return false;
        return read_file(offset, out, n);
    }
    const uint8_t* p = view(offset, n);
    if (!p) return false;
    std::memcpy(out, p, size_t(n));
    return true;
}

bool c_store::read_through(uint64_t offset, void* out, uint64_t n) {
    if (!memory_ && fd_ >= 0 && n > 0) {
        if (offset > size_ || n > size_ - offset) return false;
        // The window itself stays as it is, so a distant read does not cost the next nearby access
        // a reload.
        if (window_overlaps(offset, n) && dirty_ && !flush()) return false;
        return read_file(offset, out, n);
    }
    return read(offset, out, n);
}

const uint8_t* c_store::view(uint64_t offset, uint64_t n) {
    if (offset > size_ || n > size_ - offset) return nullptr;
    if (memory_) return image_.data() + offset;
    if (fd_ < 0) return nullptr;
    if (n > window_size) {
        if (window_overlaps(offset, n) && !flush()) return nullptr;
        // This buffer keeps its size until close(), and the next long view overwrites it.
        large_.resize(size_t(n));
        return read_file(offset, large_.data(), n) ? large_.data() : nullptr;
    }
    if (offset < window_base_ || offset + n > window_base_ + window_len_) {
        if (!load_window(offset, n) || offset + n > window_base_ + window_len_) return nullptr;
    }
    return window_.data() + (offset - window_base_);
}

bool c_store::write(uint64_t offset, const void* data, uint64_t n) {
    if (n == 0) return true;
    if (memory_) {
        // An image grows to take the write, and a gap before the offset becomes zeros.
        if (offset + n > image_.size()) image_.resize(size_t(offset + n));
        std::memcpy(image_.data() + offset, data, size_t(n));
        size_ = image_.size();
        return true;
    }
    if (fd_ < 0) return false;
    if (n >= direct_size) {
        if (window_overlaps(offset, n)) {
            if (!flush()) return false;
            // Older pending bytes are flushed before the direct write so they cannot land on top
            // of it later. The window is then emptied, since its copy of the range is out of date.
            window_len_ = 0;
        }
        if (!write_file(offset, data, n)) return false;
    } else {
        // Writes join the window while they touch its bytes, so it never holds a hole; a write
        // elsewhere starts a new window there, with nothing read.
        const bool inside = !window_.empty() && offset >= window_base_ && offset <= window_base_ + window_len_ &&
                            offset + n <= window_base_ + window_size;
        if (!inside) {
            if (!flush()) return false;
            window_.resize(size_t(window_size));
            window_base_ = offset;
            window_len_ = 0;
        }
        std::memcpy(window_.data() + (offset - window_base_), data, size_t(n));
        // With base 1000 and length 50, writing 20 bytes at 1040 makes the length 60; a write
        // inside the held bytes leaves it at 50.
        window_len_ = std::max(window_len_, offset + n - window_base_);
        // A window filled by a read can take writes too; the flush then writes all of it back,
        // including bytes that were only read.
        dirty_ = true;
    }
    size_ = std::max(size_, offset + n);
    return true;
}

bool c_store::fill(uint64_t offset, uint64_t n, const uint8_t* pattern, size_t pattern_size) {
    if (n == 0) return true;
    // A chunk of whole repeats, written as often as needed.
    const uint64_t repeats = std::max<uint64_t>(1, std::min(n, copy_chunk) / pattern_size);
    // Whole repeats let each write start at the beginning of the pattern. An 8-byte pattern with n
    // = 24 gives a chunk of 3 repeats; a pattern longer than copy_chunk still gives one. The
    // pattern size must not be 0, as it divides above.
    std::vector<uint8_t> chunk(size_t(repeats * pattern_size));
    for (size_t i = 0; i < chunk.size(); i += pattern_size) std::memcpy(chunk.data() + i, pattern, pattern_size);
    while (n > 0) {
        const uint64_t now = std::min<uint64_t>(n, chunk.size());
        if (!write(offset, chunk.data(), now)) return false;
        offset += now;
        n -= now;
    }
    return true;
}

bool c_store::copy_from(c_store& source, uint64_t from, uint64_t to, uint64_t n) {
    if (from > source.size_ || n > source.size_ - from) return false;
    if (fd_ >= 0 && source.fd_ >= 0 && &source != this) {
        // The kernel sees only what the files hold, so both windows are flushed. This store's
        // window is then dropped, as the copy may replace bytes it holds.
        if (!source.flush() || !flush()) return false;
        window_len_ = 0;
        // The kernel copies between the files without passing the bytes through us.
        off_t in = off_t(from), out = off_t(to);
        uint64_t left = n;
        while (left > 0) {
            const ssize_t done = copy_file_range(source.fd_, &in, fd_, &out, size_t(std::min(left, copy_chunk * 64)), 0);
            if (done < 0 && errno == EINTR) continue;
            // An error or a copy of nothing is not yet a failure: the buffered loop below takes
            // over the rest.
            if (done <= 0) break;
            left -= uint64_t(done);
        }
        // If 6 of 10 MiB were copied, both offsets move on by 6 MiB and the loop below copies the
        // remaining 4.
        size_ = std::max(size_, to + (n - left));
        from += n - left;
        to += n - left;
        n = left;
    }
    std::vector<uint8_t> chunk;
    while (n > 0) {
        const uint64_t now = std::min(n, copy_chunk);
        chunk.resize(size_t(now));
        if (!source.read(from, chunk.data(), now) || !write(to, chunk.data(), now)) return false;
        from += now;
        to += now;
        n -= now;
    }
    return true;
}

}  // namespace tl::cdf
