// What the heap and the object classes need from the layers above them: running methods in the
// executor, the session's root values, HELP's description of a heap variable, and the native
// storages of the built-in container classes. Each service is a function pointer that its owner
// installs; until then a safe default stands in, so the heap can be made and exercised alone.
#pragma once

#include "core/cell_hooks.h"

#include <cstdint>

namespace tl {

class c_data;
class c_error;
class c_heap;
class c_machine;
class c_struct_desc;

// Native kinds as a view of an object reports them (the HASH family shares kind 3).
enum e_native_kind : int32_t {
    NATIVE_NONE = 0,
    NATIVE_CONTAINER = 1,
    NATIVE_LIST = 2,
    NATIVE_HASH = 3,
    NATIVE_SAX = 4,  // the SAX parser of the XML class (initialised test only)
};

using heap_cells_visitor = void (*)(void* context, c_data* cells, uint64_t count);
using heap_handle_visitor = void (*)(void* context, s_heap_handle handle);
using heap_cell_visitor = void (*)(void* context, c_data* cell);

struct s_heap_services {
    // ---- executor ----
    // The CLEANUP procedure of a class (looked up once, cached in the class); 0 when none.
    int32_t (*find_cleanup)(c_struct_desc* cls);
    // Runs a procedure with one argument (CLEANUP with the object reference).
    void (*call_procedure_1)(int32_t procedure, c_data& argument);
    // Runs a function with one or three arguments into the result (overload methods).
    void (*call_function_1)(c_machine& machine, int32_t function, c_data& operand, c_data& result);
    void (*call_function_3)(c_machine& machine, int32_t function, c_data& self, c_data& left, c_data& right,
                            c_data& result);
    // HELP's line for a heap variable shown by the VERBOSE listings of HEAP_FREE and HEAP_GC.
    void (*describe_variable)(const char* display_name, c_data& cell, uint32_t slot);
    // Whether the error a queued CLEANUP ended with still has a statement to stop. Between
    // statements a failure already reported where the method's call ended has none.
    bool (*error_stops_statement)(const c_error& error);

    // ---- session ----
    // Every root value of the session as runs of cells, except the heap's own cells and its root
    // stack (the heap marks those itself).
    void (*walk_roots)(void* context, heap_cells_visitor visit);

    // ---- native storages (by the kind of e_native_kind) ----
    // The element handles of a container or LIST storage.
    void (*storage_handles)(int32_t kind, void* storage, void* context, heap_handle_visitor visit);
    // The value cells of a hash table in insertion order.
    void (*hash_values)(void* table, void* context, heap_cell_visitor visit);
    // Releases the storage's element handles and frees it.
    void (*destroy_storage)(int32_t kind, void* storage);
    // The storage's own initialised flag.
    bool (*storage_initialized)(int32_t kind, void* storage);
    // Number of entries of a hash table.
    int64_t (*hash_count)(void* table);
};

extern s_heap_services heap_services;
void restore_heap_services();

}  // namespace tl
