// s_root_walk: every data cell outside the heap that may hold a pointer or object reference,
// handed out in batches of consecutive cells so heap collection can mark from them without the
// walk allocating anything. The walk resumes where it stopped; the tables it visits must not
// change between two calls of next.
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_exec;
class c_machine;
class c_session;

// The kinds in walking order; mask bit k selects kind k.
enum e_root_kind : int32_t {
    ROOT_MAIN = 0,           // $MAIN$'s variables, then its temporaries
    ROOT_MODULES = 1,        // compiled routines of the function, then the procedure table
    ROOT_CALL_STACK = 2,     // temporaries of the commands, EXECUTE and call units being run
    ROOT_COMMONS = 3,        // common-block variables
    ROOT_SYSVARS = 4,        // system variables, one per batch
    ROOT_WIDGETS = 5,        // the value each widget holds, one per batch
    ROOT_SEGMENTS = 6,       // the executor's segment stack (recursive activations), per chunk
    ROOT_HANDLES = 7,        // values of the executor's HANDLE_* records, one per batch
    ROOT_HEAP_ROOTS = 8,     // the heap's root list, one per batch
    ROOT_KEYWORD_COPIES = 9, // keyword copies of the executor's run levels, one batch per level
    ROOT_FRAME_VARS = 10,    // cells of the executor's frame-variable records, one per batch
    ROOT_RESERVED = 11,      // nothing
    ROOT_HEAP_CELLS = 12,    // the heap's own cells, per chunk
    ROOT_DONE = 13,
};

inline constexpr uint16_t root_mask_all = 0x1FFF;
// What heap collection walks: every kind except the heap's own cells.
inline constexpr uint16_t root_mask_collect = 0x0FFF;

struct s_root_walk {
    int32_t state = ROOT_MAIN;
    uint16_t kinds = 0;
    c_session* session = nullptr;
    c_machine* executor = nullptr;
    int64_t position = 0;  // within the kind (table, chunk)
    int64_t phase = 0;     // second-batch marker or list length
    int64_t index = 0;     // table index
    int64_t count = 0;     // cells of the batch just produced
    c_data* cells = nullptr;
    const c_exec* last_unit = nullptr;  // call-stack unit visited last
    c_data* const* list = nullptr;      // heap root list being walked

    // The next non-empty batch (true, cells and count set), or false once every selected kind
    // is done. A kind whose bit is clear is skipped; a null session or executor yields nothing
    // of the kinds that live there.
    bool next();
};

// The value cell a widget holds first; widgets install it, null until then (no widget cells).
extern c_data* (*root_walk_widget_cell)(void* widget);

// Heap collection's root service: runs a walk with root_mask_collect over the process's session
// and executor and hands every batch to visit. The heap's root list is left to the heap, which
// marks it itself, so no root cell is counted twice.
void walk_session_roots(void* context, void (*visit)(void* context, c_data* cells, uint64_t count));

}  // namespace tl
