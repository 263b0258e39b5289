/*
 * Maps named shared memory segments, hands out arrays that view their bytes, and manages named
 * semaphores. Both kinds are kept in the session as a name table plus a parallel array of record
 * pointers, where a null record means the name is free. SHMMAP must come before SHMVAR, and both
 * read type and shape through the same layout reader. A segment counts the variables made on it,
 * so an unmap requested while some remain is carried out by the release hook when the last one
 * goes. Semaphores have no such count: deleting one closes it at once.
 */
#include "system/shared_memory_routines.h"

#include "convert/cell_access.h"
#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "exec/variable_description.h"
#include "host/host_ipc.h"
#include "host/host_time.h"
#include "session/session.h"
#include "system/system_args.h"

#include <string>

namespace tl {

using routine_args::follow;
using routine_args::keyword;
using system_args::defined_keyword;
using system_args::keyword_position;
using system_args::output_keyword;
using system_args::session_of;
using system_args::text_of;
using system_args::upper_text;

// A keyword's position here is its slot number. The slot table and the KW_ constants below index
// this order, so inserting a name shifts them: adding one before "filename" would move KW_FILENAME
// from 6 to 7.
const char* const kw_shmmap[] = {"byte",     "complex",  "dcomplex", "destroy_segment", "dimension", "double",
                                 "filename", "float",    "get_name", "get_os_handle",   "integer",   "l64",
                                 "long",     "offset",   "os_handle", "private",        "size",      "sysv",
                                 "template", "type",     "uint",     "ul64",            "ulong",     nullptr};
// Has its own numbering, apart from the SHMMAP list: "dimension" is slot 3 here and 4 there, which
// is why the layout reader is given a slot table.
const char* const kw_shmvar[] = {"byte",  "complex", "dcomplex", "dimension", "double", "float", "integer", "l64",
                                 "long",  "size",    "template", "type",      "uint",   "ul64",  "ulong",   nullptr};
const char* const kw_sem_create[] = {"destroy_semaphore", nullptr};

namespace {

// The slots of the layout keywords in one routine's list.
struct s_layout_slots {
    // The order must match type_keyword_types entry by entry, since one index is used for both.
    int32_t type_keywords[11];  // byte, complex, dcomplex, double, float, integer, l64, long, uint, ul64, ulong
    int32_t dimension, size, template_, type;
};

// Entry i is the type chosen by type_keywords[i]: index 7 is LONG here, and slot 12 of SHMMAP or
// slot 8 of SHMVAR, both "long".
constexpr int32_t type_keyword_types[11] = {BYTE, COMPLEX, DCOMPLEX, DOUBLE, FLOAT, INT,
                                            LONG64, LONG, UINT, ULONG64, ULONG};

constexpr s_layout_slots shmmap_slots = {{0, 1, 2, 5, 7, 10, 11, 12, 20, 21, 22}, 4, 16, 18, 19};
constexpr s_layout_slots shmvar_slots = {{0, 1, 2, 4, 5, 6, 7, 8, 12, 13, 14}, 3, 9, 10, 11};

// Positions in kw_shmmap of the keywords read outside the layout.
enum e_shmmap_kw : int32_t {
    KW_DESTROY_SEGMENT = 3, KW_FILENAME = 6, KW_GET_NAME = 8, KW_GET_OS_HANDLE = 9, KW_OFFSET = 13,
    KW_OS_HANDLE = 14, KW_SYSV = 17,
};
constexpr int32_t KW_DESTROY_SEMAPHORE = 0;

// What the arguments ask for. With nothing given it stays an unshaped FLOAT; the two flags let a
// caller tell a default from a choice. A STRUCT type goes together with a non-null desc.
struct s_layout {
    int32_t type = FLOAT;
    c_struct_desc* desc = nullptr;  // a structure template's definition
    c_dims dims;
    bool shaped = false;      // dimensions were given
    bool typed = false;       // a type was given
};

// Reads element i of an array, or the value itself for a scalar, whatever i is.
int64_t element_i8(c_data& v, int64_t i) {
    return element_to_i8_checked(v.type(), v.is_array() ? element_address(v, i) : v.address());
}

// A numeric array naming the keyword: E_ARRAY / E_NUM otherwise.
c_data& numeric_array_keyword(c_data& v, int32_t slot) {
    // The numeric test comes first, so a string array is reported as not numeric and a numeric
    // scalar as not an array.
    check_numeric(v, keyword_position(slot));
    if (!v.is_array()) raise_error_arg(E_ARRAY, keyword_position(slot));
    return v;
}

// Each element is one extent: [4, 3] gives two dimensions of 4 and 3. Errors name the keyword at
// this slot.
void extents_from(c_data& v, c_dims& d, int32_t slot) {
    const int64_t n = v.n_elements();
    std::vector<int64_t> extents(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) extents[size_t(i)] = element_i8(v, i);
    dims_from_size_extents(d, extents.data(), uint32_t(n), keyword_position(slot));
}

// The layout from dimension arguments (from `first`) and the layout keywords.
void read_layout(c_arg& arg, int32_t first, const s_layout_slots& k, s_layout& out) {
    // Counts the sources of a shape: dimension arguments, DIMENSION, SIZE and TEMPLATE exclude one
    // another.
    int32_t sources = 0;
    bool size_or_template = false;
    // What gave the shape and what gave the type so far, to name the pair that clash.
    constexpr int32_t by_arguments = -1;
    int32_t shape_slot = by_arguments, type_slot = -1;
    // Called before a shape keyword is read. The first source records its slot and returns; a
    // second one raises. When arguments came first, sources is already 1 and shape_slot is still
    // -1, so the error names the arguments instead of a keyword.
    const auto second_shape = [&](int32_t slot) {
        if (++sources == 1) {
            shape_slot = slot;
            return;
        }
        if (shape_slot == by_arguments)
            raise_keyword_argument_clash(routine_args::keyword_name(arg, slot).c_str(), "dimension arguments");
        routine_args::raise_keyword_clash(arg, shape_slot, slot);
    };
    // Arguments before `first` belong to the routine itself; both callers pass 1 to skip the
    // segment name.
    if (arg.n_args > first) {
        dims_from_args(out.dims, arg.n_args - first, arg.args + first, false);
        ++sources;
    }
    if (c_data* v = defined_keyword(arg, k.dimension)) {
        second_shape(k.dimension);
        extents_from(numeric_array_keyword(*v, k.dimension), out.dims, k.dimension);
    }
    if (c_data* v = defined_keyword(arg, k.size)) {
        second_shape(k.size);
        // Remembered so that a later clash with TYPE or a type keyword can name this keyword as
        // the other party.
        type_slot = k.size;
        c_data& size = numeric_array_keyword(*v, k.size);
        // The vector yields both the shape, put in out.dims, and a type code, which is returned
        // and judged below.
        const int32_t code = dims_from_size_vector(
            out.dims, size.n_elements(), [&](int64_t i) { return element_i8(size, i); },
            [&](int64_t i) { return int32_t(element_i8(size, i)); }, keyword_position(k.size));
        // A size vector carries no structure definition, so a structure can be described through
        // TEMPLATE but not through SIZE.
        if (code == 8) raise_error_text(E_NOSTRUCT, "SIZE");
        if (code < 1 || code > 15 || !type_has(type_from_code(code), TYPE_NUMERIC))
            raise_error_arg(E_INVTYPE, keyword_position(k.size));
        out.type = type_from_code(code);
        size_or_template = out.typed = true;
    }
    if (c_data* v = defined_keyword(arg, k.template_)) {
        second_shape(k.template_);
        type_slot = k.template_;
        if (v->type() == STRUCT) {
            // Another process sees only the bytes: a structure holding strings, pointers or
            // objects would hand it addresses of this one.
            int32_t type = 0;
            uint32_t subkind = 0;
            c_struct_desc* desc = nullptr;
            type_info(*v, type, subkind, desc);
            // Besides owning nothing, the structure must be at least one byte long, because SHMVAR
            // divides by the element length.
            if (!desc || !cell_hooks.desc_owns_nothing(desc) || cell_hooks.desc_length(desc) < 1)
                raise_error_arg(E_INVTYPE, keyword_position(k.template_));
            out.desc = desc;
            out.type = STRUCT;
            // An array template gives its dimensions; a single structure counts as one element.
            if (v->is_array()) out.dims.assign(*v->dims);
            else out.dims.set_1d(1);
        } else {
            c_data& t = numeric_array_keyword(*v, k.template_);
            out.dims.assign(*t.dims);
            out.type = t.type();
        }
        size_or_template = out.typed = true;
    }
    // A type alone does not count as a shape. SHMMAP refuses such a layout, while SHMVAR fills in
    // the segment's dimensions.
    out.shaped = sources > 0;
    if (c_data* v = defined_keyword(arg, k.type)) {
        // TYPE beside SIZE or TEMPLATE is refused even when both name the same type.
        if (size_or_template) routine_args::raise_keyword_clash(arg, type_slot, k.type);
        type_slot = k.type;
        const int32_t code = to_i4_strict(*v, keyword_position(k.type));
        if (code < 1 || code > 15 || !type_has(type_from_code(code), TYPE_NUMERIC))
            raise_error_arg(E_INVTYPE, keyword_position(k.type));
        out.type = type_from_code(code);
        out.typed = true;
    }
    // At most one type keyword may be set: with BYTE and LONG, chosen is 0 when i reaches 7, and
    // the two are reported as a clash. A keyword that is present but not set is passed over.
    int32_t chosen = -1;
    for (int32_t i = 0; i < 11; ++i) {
        if (!keyword_is_set(keyword(arg, k.type_keywords[i]))) continue;
        if (chosen >= 0) routine_args::raise_keyword_clash(arg, k.type_keywords[chosen], k.type_keywords[i]);
        chosen = i;
    }
    if (chosen >= 0) {
        const int32_t type = type_keyword_types[chosen];
        // Agreement with TYPE is accepted: a TYPE that means FLOAT may stand beside the FLOAT
        // keyword but not beside LONG. After SIZE or TEMPLATE a type keyword is refused in either
        // case.
        if (size_or_template || (out.typed && out.type != type))
            routine_args::raise_keyword_clash(arg, type_slot, k.type_keywords[chosen]);
        out.type = type;
        out.typed = true;
    }
}

// The upper-cased segment name of a name argument: E_INVNAME unless an identifier.
std::string segment_name(c_data& v) {
    // Upper-casing makes segment names independent of case: "buf" and "BUF" reach the same
    // segment.
    const std::string name = upper_text(text_of(v, 1));
    c_string<32> text{};
    text.assign(name.data(), uint32_t(name.size()));
    const bool ok = text.is_identifier();
    // Released by hand before the raise below, which would otherwise leave the function with the
    // text still held.
    text.release();
    // An empty name is shown quoted, so the message does not end blank.
    if (!ok) raise_error_text(E_INVNAME, name.empty() ? "''" : name.c_str());
    return name;
}

// The session's array holds pointers of another type; the reference returned lets callers both
// read and replace the entry. The slot must lie below the array's size.
s_shm_segment*& segment_slot(c_session& s, uint32_t slot) {
    return reinterpret_cast<s_shm_segment*&>(s.shared_memory_records.data[slot]);
}

// The name's slot, a new empty one for a new name.
uint32_t find_or_add_segment_slot(c_session& s, const std::string& name) {
    const char* interned = global_symbols->intern_cstr(name.c_str());
    // The name table and the record array share slot numbers, so the array is padded with nulls
    // until this slot exists. A null record means the name is known but nothing is mapped under
    // it.
    const uint32_t slot = s.shared_memory.add_next(interned);
    while (s.shared_memory_records.size <= slot) s.shared_memory_records.push_back(nullptr);
    return slot;
}

// Null covers both a name not in the table and one whose segment was dropped. Unlike
// find_or_add_segment_slot it adds no name, and slot is meaningful when a record is returned.
s_shm_segment* find_segment(c_session& s, const std::string& name, uint32_t& slot) {
    const char* interned = global_symbols->intern_cstr(name.c_str());
    if (!s.shared_memory.find(interned, slot) || slot >= s.shared_memory_records.size) return nullptr;
    return segment_slot(s, slot);
}

// The name stays in the table with a null record, so a later SHMMAP can use the same name and slot
// again. An empty slot is left alone.
void drop_segment(c_session& s, uint32_t slot) {
    s_shm_segment*& record = segment_slot(s, slot);
    if (!record) return;
    shm_segment_free(*record);
    delete record;
    record = nullptr;
}

// The last SHMVAR variable of a segment is gone: a pending unmap happens now.
void release_segment_use(uint32_t slot) {
    // A hook receives nothing but the slot, so the session comes from the global; without one
    // there is nothing to count.
    c_session* s = global_session;
    if (!s || slot >= s->shared_memory_records.size) return;
    s_shm_segment* record = segment_slot(*s, slot);
    if (!record) return;
    if (record->ref_count > 0) --record->ref_count;
    // With two variables alive and an unmap pending, the first release takes the count from 2 to 1
    // and keeps the memory; the second reaches 0 and drops the segment. Without a pending unmap
    // the segment stays mapped at 0.
    if (record->ref_count == 0 && record->unmap_pending) drop_segment(*s, slot);
}

// Gives an empty text for a slot without a segment, so the caller need not test the slot first.
const char* segment_name_of(uint32_t slot) {
    c_session* s = global_session;
    if (!s || slot >= s->shared_memory_records.size || !segment_slot(*s, slot)) return "";
    return segment_slot(*s, slot)->name.text();
}

// Run by both SHMMAP and SHMVAR, before a variable can exist whose release has to be counted.
// Repeated calls store the same functions again.
void install_segment_hooks() {
    cell_hooks.shm_release = release_segment_use;
    help_shared_memory_name = segment_name_of;
    set_shm_warning_hook([](const char* text) {
        if (global_session) global_session->warn(text);
    });
}

// The semaphore counterpart of segment_slot, with the same need for a slot below the array's size.
s_semaphore*& semaphore_slot(c_session& s, uint32_t slot) {
    return reinterpret_cast<s_semaphore*&>(s.semaphore_records.data[slot]);
}

// The name is looked up as written: unlike a segment name it is neither upper-cased nor tested as
// an identifier here.
s_semaphore* find_semaphore(c_arg& arg, uint32_t& slot) {
    c_session& s = session_of(arg);
    const std::string name = text_of(follow(arg.args[0]), 1);
    const char* interned = global_symbols->intern_cstr(name.c_str());
    if (!s.semaphores.find(interned, slot) || slot >= s.semaphore_records.size) return nullptr;
    return semaphore_slot(s, slot);
}

// Turns a missing semaphore into an error, so lock, release and delete can work on a reference.
s_semaphore& existing_semaphore(c_arg& arg, uint32_t& slot) {
    s_semaphore* record = find_semaphore(arg, slot);
    if (!record) raise_error_text(E_INTERN, "semaphore does not exist");
    return *record;
}

void set_text(c_data& cell, const std::string& text) { cell.set_string(text.data(), uint32_t(text.size())); }

}  // namespace

// Checks the name and the layout before the mapping is made, and puts the record in its slot last,
// so a call that raises leaves the slot empty and the name free for another try.
void sp_shmmap(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SHMMAP");
    c_session& s = session_of(arg);
    install_segment_hooks();
    std::string name, os_name;
    if (arg.n_args > 0) {
        c_data& given = follow(arg.args[0]);
        name = segment_name(given);
        // The session knows the segment by its upper-cased name, while the system name keeps the
        // case as written: "myseg" becomes MYSEG and myseg.
        os_name = text_of(given, 1);
    } else {
        // Without a name argument one is built from a counter reading; GET_NAME is how the caller
        // learns it.
        name = "TL_SHM_" + std::to_string(read_tsc());
        os_name = name;
    }
    const uint32_t slot = find_or_add_segment_slot(s, name);
    // A segment whose unmap is still pending keeps its record, so its name is refused here until
    // the last variable is gone.
    if (segment_slot(s, slot)) raise_error_text(E_INTERN, "shmmap already exists");
    std::string file;
    const bool file_backed = defined_keyword(arg, KW_FILENAME) != nullptr;
    if (file_backed) file = text_of(*defined_keyword(arg, KW_FILENAME), keyword_position(KW_FILENAME));
    else if (keyword_is_set(keyword(arg, KW_SYSV))) raise_error_text(E_NOTIMP, "SYSV shared memory");
    int64_t offset = 0;
    if (c_data* o = defined_keyword(arg, KW_OFFSET)) {
        check_numeric(*o, keyword_position(KW_OFFSET));
        check_scalar(*o, keyword_position(KW_OFFSET));
        // A negative offset counts as 0. The value is used for a file mapping and not for a
        // created segment.
        offset = std::max<int64_t>(0, to_i8(*o));
    }
    s_layout layout;
    read_layout(arg, 1, shmmap_slots, layout);
    // A shape is required, but a type is not: the default is FLOAT.
    if (!layout.shaped) raise_error_text(E_INVDIM, "none given");
    if (c_data* out = output_keyword(arg, KW_GET_NAME)) set_text(*out, name);
    std::string handle;
    if (c_data* h = defined_keyword(arg, KW_OS_HANDLE)) {
        if (h->type() != STRING) raise_error_arg(E_STRING, keyword_position(KW_OS_HANDLE));
        handle = text_of(*h, keyword_position(KW_OS_HANDLE));
        c_string<32> text{};
        // The identifier test runs on an upper-cased copy; the handle itself is passed on in the
        // case given.
        const std::string upper = upper_text(handle);
        text.assign(upper.data(), uint32_t(upper.size()));
        const bool ok = !handle.empty() && text.is_identifier();
        text.release();
        if (!ok) raise_error_text(E_INVNAME, handle.c_str());
        // Replaces the system name taken from the argument. A file mapping gets the handle alone,
        // which is empty when OS_HANDLE was not given.
        os_name = handle;
    }
    // Owned by this function until it is stored in the slot at the end; a failed mapping must
    // delete it here.
    auto* record = new s_shm_segment{};
    try {
        if (file_backed)
            shm_map_file(*record, name.c_str(), file.c_str(), handle.c_str(), offset, layout.type, 0, &layout.dims,
                         layout.desc);
        else
            shm_create(*record, name.c_str(), os_name.c_str(), layout.type, 0, &layout.dims, layout.desc);
    } catch (...) {
        delete record;
        throw;
    }
    // Touched only when the keyword is given, so that otherwise the value set while mapping
    // stands.
    if (c_data* d = defined_keyword(arg, KW_DESTROY_SEGMENT)) record->destroy_on_unmap = keyword_is_set(d);
    if (!file_backed)
        if (c_data* out = output_keyword(arg, KW_GET_OS_HANDLE)) set_text(*out, os_name);
    segment_slot(s, slot) = record;
}

// Makes an array over the segment's memory. The layout may differ from the one given to SHMMAP,
// provided it fits in the mapped bytes.
void sf_shmvar(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_SHMVAR");
    c_session& s = session_of(arg);
    install_segment_hooks();
    const std::string name = segment_name(follow(arg.args[0]));
    uint32_t slot = 0;
    s_shm_segment* record = find_segment(s, name, slot);
    if (!record) raise_error_text(E_INTERN, "shmmap does not exist");
    s_layout layout;
    read_layout(arg, 1, shmvar_slots, layout);
    if (record->unmap_pending) raise_error_text(E_INTERN, "shmmap already unmapped");
    // With no shape given the segment's own dimensions apply, and its type too unless one was
    // named. Naming just a type therefore views the same number of elements in that type, which
    // may need more bytes than there are.
    if (!layout.shaped) {
        if (record->layout.is_array() && record->layout.dims) layout.dims.assign(*record->layout.dims);
        else layout.dims.set_1d(1);
        if (!layout.typed) {
            int32_t type = 0;
            uint32_t subkind = 0;
            type_info(record->layout, type, subkind, layout.desc);
            layout.type = type;
        }
    }
    // Below, a non-null desc means structure elements, so it must be null for other types.
    if (layout.type != STRUCT) layout.desc = nullptr;
    const int64_t element = layout.desc ? cell_hooks.desc_length(layout.desc) : int64_t(type_size(layout.type));
    const int64_t available = record->size - record->view_offset;
    // Dividing avoids the overflow that count times element size could cause, and the test for
    // element < 1 comes first to keep the divisor above zero. With 40 bytes available and 8-byte
    // elements the limit is 5: a count of 5 passes and 6 raises.
    if (element < 1 || layout.dims.count > available / element) raise_error_text(E_INTERN, "mmap size too big");
    // Raised after the checks, so a refused call leaves the count unchanged. The matching
    // decrement is in release_segment_use.
    ++record->ref_count;
    arg.result->set_shared_array(slot, layout.type, 0, layout.desc, layout.dims, shm_data(*record));
}

void sp_shmunmap(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SHMUNMAP");
    c_session& s = session_of(arg);
    const std::string name = segment_name(follow(arg.args[0]));
    uint32_t slot = 0;
    s_shm_segment* record = find_segment(s, name, slot);
    if (!record) raise_error_text(E_INTERN, "shmmap does not exist");
    // Variables still point into the memory, so the unmap is merely noted and the last release
    // performs it. From then on SHMVAR refuses the segment; a repeated SHMUNMAP just sets the mark
    // again.
    if (record->ref_count > 0) record->unmap_pending = 1;
    else drop_segment(s, slot);
}

void sf_shmdebug(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_SHMDEBUG");
    // Read before the change, because the result is the previous setting.
    const bool before = shm_debug();
    set_shm_debug(keyword_is_set(&follow(arg.args[0])));
    arg.result->set_long(before ? 1 : 0);
}

void sf_sem_create(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_SEM_CREATE");
    c_session& s = session_of(arg);
    const std::string name = text_of(follow(arg.args[0]), 1);
    // Three states go to sem_create: -1 when the keyword is absent, 0 when it is given but not
    // set, 1 when it is set.
    int32_t destroy = -1;
    if (c_data* d = defined_keyword(arg, KW_DESTROY_SEMAPHORE)) destroy = keyword_is_set(d) ? 1 : 0;
    const char* interned = global_symbols->intern_cstr(name.c_str());
    const uint32_t slot = s.semaphores.add_next(interned);
    while (s.semaphore_records.size <= slot) s.semaphore_records.push_back(nullptr);
    // A name this session already holds raises an error, whereas a failure to create the semaphore
    // returns 0.
    if (semaphore_slot(s, slot)) raise_error_text(E_INTERN, "semaphore already exists");
    auto* record = new s_semaphore{};
    sem_create(*record, name.c_str(), destroy);
    // The record is discarded and the slot stays null, so the same name can be tried again.
    if (!record->handle) {
        sem_close(*record);
        delete record;
        arg.result->set_int(0);
        return;
    }
    semaphore_slot(s, slot) = record;
    arg.result->set_int(1);
}

void sf_sem_lock(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_SEM_LOCK");
    uint32_t slot = 0;
    // A lock that is not obtained gives 0 instead of an error; an unknown name raises.
    arg.result->set_int(sem_lock(existing_semaphore(arg, slot)) ? 1 : 0);
}

void sp_sem_release(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SEM_RELEASE");
    uint32_t slot = 0;
    sem_release(existing_semaphore(arg, slot));
}

void sp_sem_delete(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SEM_DELETE");
    uint32_t slot = 0;
    s_semaphore& record = existing_semaphore(arg, slot);
    sem_close(record);
    delete &record;
    // Clearing the slot makes later calls with this name report a missing semaphore instead of
    // using the deleted record, and lets SEM_CREATE take the name again.
    semaphore_slot(session_of(arg), slot) = nullptr;
}

}  // namespace tl
