// Named semaphores and shared-memory segments: what one entry of the routines' tables does with
// the system. Objects are named "/" + the language's name and made with mode 0600; an object
// this process created is unlinked when its record is destroyed (unless asked to keep it).
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "core/engine_string.h"
#include "host/host_text.h"

namespace tl {

struct s_semaphore {
    c_string<32> name;
    c_string<32> os_name;
    void* handle;    // null when the system refused to make it
    uint8_t locked;  // this record holds the semaphore
    uint8_t destroy; // remove the semaphore when the record is closed
    uint8_t created; // this process made the object
};

// destroy: -1 (not given: destroy when this process created it), 0 or 1. Never raises; a
// failed creation leaves the handle null.
void sem_create(s_semaphore& record, const char* name, int32_t destroy);
// Takes the semaphore without waiting; a record that already holds it returns true at once.
bool sem_lock(s_semaphore& record);
void sem_release(s_semaphore& record);
// Releases, closes and (when the record says so) removes the semaphore; frees the names.
void sem_close(s_semaphore& record);

enum e_shm_kind : int32_t {
    SHM_FILE = 0,   // backed by a file
    SHM_POSIX = 1,  // a named system segment
};

struct s_shm_segment {
    c_string<32> name;
    c_string<32> file_name;
    c_string<32> os_name;
    c_data layout;  // element type and dimensions (an array view, or a scalar template)
    int32_t kind;
    uint32_t ref_count;
    uint8_t mapped;
    uint8_t destroy_on_unmap;
    uint8_t created;  // this process made the system segment
    uint8_t unmap_pending = 0;  // SHMUNMAP came while variables still used it
    void* view;
    int mapping = -1;  // descriptor of the system segment, -1 when none
    int file = -1;     // descriptor of the mapped file, -1 when none
    int64_t offset;
    int64_t view_offset;
    int64_t size;
};

// The segment's data: the view plus the offset inside it.
inline void* shm_data(const s_shm_segment& s) { return static_cast<char*>(s.view) + s.view_offset; }

// dims null: a scalar. Only plain element types. E_INTERN "mmap failed" on failure (the
// half-built segment is released).
void shm_create(s_shm_segment& segment, const char* name, const char* os_name, int32_t type,
                uint32_t subkind, const c_dims* dims, c_struct_desc* desc = nullptr);
// Maps part of an existing file read-write; writes reach the file. E_INTERN "mmap size too big"
// when the file is shorter than offset + data, "mmap failed" otherwise.
void shm_map_file(s_shm_segment& segment, const char* name, const char* file_name, const char* os_name,
                  int64_t offset, int32_t type, uint32_t subkind, const c_dims* dims,
                  c_struct_desc* desc = nullptr);
void shm_segment_unmap(s_shm_segment& segment);
// Unmaps when mapped and frees the names and the layout: the record is all clear afterwards.
void shm_segment_free(s_shm_segment& segment);
// The HELP line: type, kind, file, offset, destroy flag, reference count, dimensions.
c_host_text shm_describe(const s_shm_segment& segment);

// SHMDEBUG: when on, unmapping warns through the hook (the session installs its warning).
using host_warning_hook = void (*)(const char* text);
void set_shm_warning_hook(host_warning_hook hook);
void set_shm_debug(bool on);
bool shm_debug();

}  // namespace tl
