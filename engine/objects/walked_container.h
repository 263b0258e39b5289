// A LIST or HASH-family container that built-in code walks while language code may run between
// its steps (a walk or compare function, an overloaded operator or HELP method of an element
// object). The container is kept by a reference of our own, rooted against HEAP_GC, so code that
// reassigns the variable holding it cannot free it; after a step that may have run code it is
// looked up again, so code that destroys it makes the walk fail naming the argument it came from
// instead of reading storage that was freed. A LIST walk also fails with E_CHANGED when the code
// added, removed or moved elements; a table walk goes over the keys the table had when it began
// (s_table_keys), passing over those removed meanwhile.
#pragma once

#include "core/scoped_cell.h"
#include "objects/heap.h"

#include <cstdint>
#include <memory>

namespace tl {

class c_data;
class c_hash;
class c_list;

// Whether a value can make built-in code that compares, prints or describes it run language code:
// an object, whose class may overload the operation, or a structure, whose fields may hold one.
bool may_run_language_code(const c_data& value);

class c_walked_list {
public:
    // self: a scalar LIST object; position: the argument that named it (0 for none).
    c_walked_list(c_data& self, int32_t position);
    c_list& list() { return *list_; }
    c_data& self() { return held_.cell; }
    // After a step that may have run language code: the list looked up again, unchanged.
    c_list& recheck();

private:
    s_scoped_cell held_;
    c_heap_roots root_;
    int32_t position_;
    c_list* list_;
    uint64_t stamp_;
};

class c_walked_hash {
public:
    c_walked_hash(c_data& self, int32_t position);
    // The table looked up again.
    c_hash& hash();
    c_data& self() { return held_.cell; }

private:
    s_scoped_cell held_;
    c_heap_roots root_;
    int32_t position_;
};

// The keys of a table in order, copied, so that code run per entry may change the table.
struct s_table_keys {
    std::unique_ptr<s_scoped_cell[]> keys;
    uint32_t n;
    explicit s_table_keys(c_hash& h);
};

}  // namespace tl
