/*
 * Wraps POSIX named semaphores and shared mappings in records that the caller owns. A segment
 * passes through start_segment, which clears the record and works out layout and byte count, then
 * shm_create or shm_map_file gets a descriptor and maps it. Failures on that path go through
 * shm_segment_free, so a raise leaves nothing half-built. Release reads the record's view,
 * descriptors and names, so a record must be initialised before its first use. The warning hook
 * and debug flag are shared by the whole process.
 */
#include "host/host_ipc.h"

#include "core/cell_hooks.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/type_table.h"
#include "core/value_text.h"
#include "host/host_files.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace tl {

namespace {

host_warning_hook shm_warning = nullptr;
bool shm_debug_on = false;

// Only a plain name may become a system object name: no separator can move it elsewhere.
bool valid_object_name(const char* name) {
    // A refused name has two outcomes: sem_create leaves its handle null, while shm_create raises.
    const size_t n = std::strlen(name);
    if (n == 0 || n > 200) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strchr(name, '/') == nullptr;
}

// Opening and unlinking both build the name here, so they agree on the object: "abc" becomes
// "/abc".
std::string object_name(const c_string<32>& name) { return std::string("/") + name.text(); }

// Resetting to -1 makes a second close harmless, which repeated unmapping relies on.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Any failure after start_segment: release what was made, then raise.
[[noreturn]] void fail_segment(s_shm_segment& s, const char* text) {
    // The record is freed before the raise, so the text must not point into it; the callers pass
    // literals.
    shm_segment_free(s);
    raise_error_text(E_INTERN, text);
}

// Clears the record (after a release) and sets the layout from the type and shape.
// A structure layout (desc) holds numbers only: its element size is the descriptor's length.
void start_segment(s_shm_segment& s, const char* name, int32_t kind, int32_t type, uint32_t subkind,
                   const c_dims* dims, c_struct_desc* desc) {
    // Releases whatever the record still held, so the arguments must not point into its old
    // strings or layout.
    shm_segment_free(s);
    s.kind = kind;
    s.destroy_on_unmap = 1;
    s.name.assign_cstr(name);
    // Other processes or a file see the raw bytes, so a structure qualifies when its descriptor
    // owns nothing; a pointer into this process would mean nothing there.
    const bool plain_structure = type == STRUCT && desc && cell_hooks.desc_owns_nothing(desc);
    if (!type_has(type, TYPE_PLAIN) && !plain_structure) fail_segment(s, "mmap failed");
    const int64_t elements = dims && dims->n_dims > 0 ? dims->count : 1;
    const int64_t element_size = plain_structure ? cell_hooks.desc_length(desc) : int64_t(type_table[type].size);
    // Dividing first keeps the product below from overflowing. A 10 by 20 array of 8-byte elements
    // passes and gives 1600 bytes; a scalar counts as one element.
    if (element_size < 1 || elements < 1 || elements > std::numeric_limits<int64_t>::max() / element_size)
        fail_segment(s, "mmap failed");
    s.size = elements * element_size;
    if (!plain_structure) desc = nullptr;
    if (dims && dims->n_dims > 0) s.layout.set_array_view(type, subkind, desc, *dims);
    else s.layout.set_template(type, subkind, desc);
}

}  // namespace

// ---- semaphores ---------------------------------------------------------------------------------

void sem_create(s_semaphore& r, const char* name, int32_t destroy) {
    // Overwrites the handle without closing it, so a record in use must go through sem_close
    // first.
    r.name.assign_cstr(name);
    r.os_name.assign_cstr(name);
    r.handle = nullptr;
    r.locked = 0;
    r.created = 0;
    bool existed = false;
    if (valid_object_name(name)) {
        const std::string full = object_name(r.os_name);
        // O_EXCL tells a new semaphore from an existing one. The initial count of 1 admits one
        // holder at a time.
        sem_t* h = sem_open(full.c_str(), O_CREAT | O_EXCL, 0600, 1);
        if (h != SEM_FAILED) {
            r.created = 1;
        } else if (errno == EEXIST) {
            h = sem_open(full.c_str(), 0);
            existed = h != SEM_FAILED;
        }
        if (h != SEM_FAILED) r.handle = h;
    }
    // With -1, a semaphore made here gets 1 and one that was already there gets 0. An explicit 1
    // on an existing semaphore still does not remove it, because sem_close also tests created.
    r.destroy = destroy == -1 ? !existed : destroy != 0;
}

// A null handle gives false, as does a semaphore held elsewhere. The locked test keeps one record
// from taking the count twice.
bool sem_lock(s_semaphore& r) {
    if (r.handle && !r.locked) {
        int rc;
        do {
            rc = sem_trywait(static_cast<sem_t*>(r.handle));
        } while (rc != 0 && errno == EINTR);
        r.locked = rc == 0;
    }
    return r.locked != 0;
}

void sem_release(s_semaphore& r) {
    // Posting without holding would raise the count above 1 and let two holders in.
    if (r.handle && r.locked) {
        sem_post(static_cast<sem_t*>(r.handle));
        r.locked = 0;
    }
}

void sem_close(s_semaphore& r) {
    if (r.handle) {
        // Must precede the close, since posting needs the open handle; the unlink in turn needs
        // os_name, released last.
        sem_release(r);
        ::sem_close(static_cast<sem_t*>(r.handle));
        if (r.created && r.destroy) sem_unlink(object_name(r.os_name).c_str());
        r.handle = nullptr;
    }
    r.name.release();
    r.os_name.release();
}

// ---- shared memory ------------------------------------------------------------------------------

void shm_create(s_shm_segment& s, const char* name, const char* os_name, int32_t type, uint32_t subkind,
                const c_dims* dims, c_struct_desc* desc) {
    start_segment(s, name, SHM_POSIX, type, subkind, dims, desc);
    s.os_name.assign_cstr(os_name);
    if (!valid_object_name(os_name)) fail_segment(s, "mmap failed");
    const std::string full = object_name(s.os_name);
    // Exclusive creation first, so that created is set just for a segment made here and an
    // existing one is not unlinked on release.
    s.mapping = shm_open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (s.mapping >= 0) {
        // Set before the resize: if that fails, the release already knows it has a name to unlink.
        s.created = 1;
        // A new segment has length zero and must be given its size before it is touched.
        if (ftruncate(s.mapping, off_t(s.size)) != 0) fail_segment(s, "mmap failed");
    } else if (errno == EEXIST) {
        s.mapping = shm_open(full.c_str(), O_RDWR | O_CLOEXEC, 0600);
        // A view past the end of an existing, smaller segment would fault on first touch.
        struct stat st {};
        if (s.mapping < 0 || fstat(s.mapping, &st) != 0 || int64_t(st.st_size) < s.size)
            fail_segment(s, "mmap failed");
    } else {
        fail_segment(s, "mmap failed");
    }
    void* view = mmap(nullptr, size_t(s.size), PROT_READ | PROT_WRITE, MAP_SHARED, s.mapping, 0);
    // MAP_FAILED is not null, so it must not reach s.view, which the release would pass to munmap.
    if (view == MAP_FAILED) fail_segment(s, "mmap failed");
    s.view = view;
    s.mapped = 1;
}

void shm_map_file(s_shm_segment& s, const char* name, const char* file_name, const char* os_name,
                  int64_t offset, int32_t type, uint32_t subkind, const c_dims* dims, c_struct_desc* desc) {
    start_segment(s, name, SHM_FILE, type, subkind, dims, desc);
    s.file_name.assign_cstr(file_name);
    s.offset = s.view_offset = offset;
    // Also keeps the subtraction in the size test below from overflowing.
    if (offset < 0) fail_segment(s, "mmap failed");
    s_file_info info{};
    // file_info can raise, for instance on an empty path; the record is released before the error
    // goes on.
    try {
        info = file_info(file_name);
    } catch (...) {
        shm_segment_free(s);
        throw;
    }
    // The first test guards the sum in the second against overflow.
    if (s.size > std::numeric_limits<int64_t>::max() - offset || info.size < s.size + offset)
        fail_segment(s, "mmap size too big");
    // Kept as a label here: unmapping unlinks names of SHM_POSIX segments alone.
    if (*os_name) s.os_name.assign_cstr(os_name);
    // Views start on a page boundary.
    const int64_t granularity = sysconf(_SC_PAGESIZE);
    // With 4096-byte pages, offset 5000 gives a view_offset of 904 and a mapping from byte 4096;
    // shm_data adds the 904 back.
    s.view_offset = offset % granularity;
    // The size grows by the same lead because munmap needs the full mapped length: 800 data bytes
    // become 1704.
    s.size += s.view_offset;
    s.file = ::open(file_name, O_RDWR | O_CLOEXEC);
    if (s.file < 0) fail_segment(s, "mmap failed");
    // Shared, so that what is written through the segment reaches the file.
    void* view = mmap(nullptr, size_t(s.size), PROT_READ | PROT_WRITE, MAP_SHARED, s.file,
                      off_t(offset - s.view_offset));
    if (view == MAP_FAILED) fail_segment(s, "mmap failed");
    s.view = view;
    s.mapped = 1;
}

// Can be repeated: view, descriptors and created are reset, so a second call neither unlinks nor
// warns. Names and layout stay until shm_segment_free.
void shm_segment_unmap(s_shm_segment& s) {
    if (s.view) munmap(s.view, size_t(s.size));
    close_fd(s.mapping);
    close_fd(s.file);
    if (s.kind == SHM_POSIX && s.created && s.destroy_on_unmap && !s.os_name.empty())
        shm_unlink(object_name(s.os_name).c_str());
    s.created = 0;
    const bool was_mapped = s.mapped != 0;
    s.view = nullptr;
    s.mapped = 0;
    if (was_mapped && shm_debug_on && shm_warning) {
        std::string text = "Shared memory segment destroyed: ";
        text += s.name.text();
        shm_warning(text.c_str());
    }
}

void shm_segment_free(s_shm_segment& s) {
    // Comes first because unmapping still reads the size, kind, names and destroy flag cleared
    // below.
    shm_segment_unmap(s);
    s.name.release();
    s.file_name.release();
    s.os_name.release();
    s.layout.undef();
    s.kind = 0;
    s.ref_count = 0;
    s.destroy_on_unmap = 0;
    s.offset = s.view_offset = s.size = 0;
}

c_host_text shm_describe(const s_shm_segment& s) {
    c_string<512> type_name{};
    value_type_name(s.layout, type_name);
    std::string line(type_name.text(), type_name.length());
    type_name.release();
    // Pads short type names to ten characters so the equals signs line up; longer names are not
    // cut.
    if (line.size() < 10) line.append(10 - line.size(), ' ');
    line += " = ";
    // A system segment has no file name, so with two references it reads "<Posix(), Offset(0),
    // DestroyOnUnmap, Refcnt(2)> ".
    line += s.kind == SHM_FILE ? "<File(" : "<Posix(";
    line += s.file_name.text();
    line += "), Offset(";
    line += std::to_string(s.offset);
    line += s.destroy_on_unmap ? "), DestroyOnUnmap, Refcnt(" : "), NoDestroyOnUnmap, Refcnt(";
    line += std::to_string(s.ref_count);
    line += ")> ";
    if (s.layout.is_array() && s.layout.dims) {
        c_string<128> dims = dims_text(*s.layout.dims);
        line.append(dims.text(), dims.length());
        dims.release();
    }
    return c_host_text(std::string_view(line));
}

void set_shm_warning_hook(host_warning_hook hook) { shm_warning = hook; }
void set_shm_debug(bool on) { shm_debug_on = on; }
bool shm_debug() { return shm_debug_on; }

}  // namespace tl
