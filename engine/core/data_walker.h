// c_data_walker: visits the leaf data of a nested value (structures with array and structure tags,
// arrays of structures) as a sequence of contiguous blocks of one basic type, optionally with an
// outline of the nesting. Formatted and unformatted I/O and byte swapping walk values this way.
#pragma once

#include "core/string_list.h"
#include "core/vector.h"

#include <cstdint>

namespace tl {

class c_data;
class c_dims;
class c_struct_desc;

// Outline marks, one 32-bit code each.
enum e_outline_mark : uint32_t {
    OUTLINE_STRUCT_BEGIN = '{',
    OUTLINE_STRUCT_END = '}',
    OUTLINE_ARRAY_BEGIN = '[',
    OUTLINE_ARRAY_END = ']',
    OUTLINE_TAG = 'N',       // a tag begins; its name goes to the name list
    OUTLINE_NEXT = ',',      // another element or tag follows at the same level
    OUTLINE_COMPLETE = 'E',  // the value is complete after this step
    OUTLINE_CONTINUE = 'C',  // more steps follow
};

enum e_walk_option : uint32_t {
    WALK_OUTLINE = 0x2,       // build the outline
    WALK_SPLIT_COMPLEX = 0x4, // report COMPLEX / DCOMPLEX as FLOAT / DOUBLE, count doubled
};

enum e_walk_frame_kind : int32_t {
    WALK_FRAME_BLOCK = 0,   // elements of one type
    WALK_FRAME_STRUCT = 1,  // the tags of one structure instance
};

struct s_walk_frame {
    uint8_t* data;
    int64_t count;     // elements
    int64_t total;     // elements or tags
    int64_t position;  // next element or tag
    int32_t kind;
    int32_t type;      // 16 for a structure frame
    c_dims* dims;      // block frames
    c_struct_desc* desc;
    uint32_t subkind;
};

// One step's record; `options` is set by the caller, the rest by c_data_walker::next.
struct s_walk_output {
    void* data = nullptr;
    int64_t count = 0;
    c_dims* dims = nullptr;         // the block's dimension record when it is (part of) an array
    c_struct_desc* holder = nullptr;  // the structure whose tag was reached last
    int32_t type = 16;
    uint32_t options = 0;
    uint32_t done = 0;              // bit 0: the whole value has been visited
    int32_t entered = 0;            // structure levels entered during the step
    int32_t closed = 0;             // structure levels finished during the step
    uint32_t holder_subkind = 0;
    uint32_t subkind = 0;           // the sub-kind of the block yielded (a boolean's, say)
    c_string_list names = {};       // tag names passed during the step
    c_vector<uint32_t> outline = {};

    static s_walk_output* create();
    static void destroy(s_walk_output* out);
    // Frees the name list and outline blocks, leaving the record itself to its owner.
    void release();
    // COMPLEX / DCOMPLEX become FLOAT / DOUBLE with the count doubled; returns the type it had.
    int32_t split_complex();
    bool is_done() const { return (done & 1) != 0; }
};

class c_data_walker {
public:
    explicit c_data_walker(c_data* root) : root_(root) {}
    ~c_data_walker() { frames_.release(); }
    c_data_walker(const c_data_walker&) = delete;
    c_data_walker& operator=(const c_data_walker&) = delete;

    static c_data_walker* create(c_data* root);
    static void destroy(c_data_walker* walker);

    // One step: returns when a block has been yielded or the value is complete. Repeat until
    // out.is_done(). An undefined root raises E_UNDEF naming it.
    void next(s_walk_output& out);

    int64_t top() const { return top_; }

private:
    s_walk_frame& push(const s_walk_frame& frame);
    void pop();
    void push_struct(s_walk_output& out, uint8_t* instance, c_struct_desc* desc, uint32_t subkind);
    void pop_finished(s_walk_output& out);
    void mark(s_walk_output& out, uint32_t code);

    c_data* root_;
    c_vector<s_walk_frame> frames_ = {};
    int64_t top_ = -1;  // -1 before the first step
};

}  // namespace tl
