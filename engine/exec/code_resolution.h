// The code-resolution passes: walks over every instruction of a unit's byte code, driven by the
// instruction descriptors. The resolution pass makes branch targets relative, fills the header
// bookkeeping words, binds call instructions to their routine objects and stores in every value
// operand the address of its cell; the variable pass only stores the cell addresses again, after a
// unit's variables moved.
#pragma once

#include "compiler/code_unit.h"

#include <cstdint>

namespace tl {

class c_data;
class c_exec;
class c_session;

// What both visitors share: the code being walked and the segment table its words resolve in.
class c_code_dump_base {
public:
    c_code_dump_base(code_unit* code, int64_t length, c_exec* unit, c_data** segments)
        : code_(code), length_(length), unit_(unit), segments_(segments) {}
    c_code_dump_base(const c_code_dump_base&) = delete;
    c_code_dump_base& operator=(const c_code_dump_base&) = delete;

    code_unit* code() const { return code_; }
    int64_t length() const { return length_; }
    c_exec* unit() const { return unit_; }

    // The cell the operand unit at index names (null for segment 0 or a segment without a base),
    // stored in the unit's pointer half.
    c_data* visit(int64_t index);

protected:
    ~c_code_dump_base() = default;

    code_unit* code_;
    int64_t length_;
    c_exec* unit_;
    c_data** segments_;
};

// The resolution visitor (link mode 0).
class c_code_dump_r : public c_code_dump_base {
public:
    c_code_dump_r(code_unit* code, int64_t length, c_exec* unit, c_data** segments, c_session* session)
        : c_code_dump_base(code, length, unit, segments), session_(session) {}
    virtual ~c_code_dump_r() = default;

    c_session* session() const { return session_; }
    uint32_t previous = 0;  // index of the previous instruction

private:
    c_session* session_;
};

// The variable visitor (link mode 1).
class c_code_dump_var : public c_code_dump_base {
public:
    using c_code_dump_base::c_code_dump_base;
    virtual ~c_code_dump_var() {}
};

namespace code_pass {
// The resolution pass over the instructions starting in [first, end).
void walk(c_code_dump_r& visitor, int64_t first, int64_t end);
// Visits the value units of count subscript items starting at unit items, the values starting
// at unit values; returns the number of value units used.
int64_t walk_subscripts(c_code_dump_base& visitor, int64_t count, int64_t items, int64_t values);
}  // namespace code_pass

namespace var_pass {
void walk(c_code_dump_var& visitor, int64_t first, int64_t end);
int64_t walk_subscripts(c_code_dump_var& visitor, int64_t count, int64_t items, int64_t values);
}  // namespace var_pass

}  // namespace tl
