// How LIST and the HASH family answer the overloadable operations natively: +, EQ, NE, ~, the
// truth test, SIZE, HELP, PRINT and implied PRINT. The overload hooks ask these when the method
// they find is LIST's or HASH's own built-in one; the _OVERLOAD* methods give the same answers
// by explicit call. Also the deep value equality that the comparisons and COUNT use.
#pragma once

#include "core/scoped_cell.h"

#include <cstdint>
#include <string>

namespace tl {

class c_data;
class c_hash;
class c_machine;

// !NULL equals only !NULL; otherwise both element counts must agree and EQ, without operator
// overloading (objects compare as handles), must hold for every element. An error of EQ means
// unequal. Neither value may be a temporary (EQ would consume it).
bool values_equal_deep(c_machine* machine, c_data& a, c_data& b);

// A value compared against many others: a temporary is moved aside first, since each comparison
// would otherwise consume it.
struct s_compared_value {
    s_scoped_cell local;
    c_data* cell;
    explicit s_compared_value(c_data& value);
};

// The value of a key in a table, null when absent; a key the table cannot hold (a number in a
// DICTIONARY) is absent.
c_data* find_key_quietly(c_hash& table, c_data& key);

// Binary answers by overload slot (+, EQ, NE): 0 when result holds the answer, 1 when the operands
// are not of the family's kind. The result cell may be one of the operands (+ then works in place).
int list_binary_answer(c_machine* machine, int32_t slot, c_data& left, c_data& right, c_data& result);
int hash_binary_answer(c_machine* machine, int32_t slot, c_data& left, c_data& right, c_data& result);

// Unary answers by overload slot (~, truth, SIZE, PRINT) of a LIST, respectively HASH-family,
// object; 1 for a slot the family does not answer.
int list_unary_answer(c_machine* machine, int32_t slot, c_data& self, c_data& result);
int hash_unary_answer(c_machine* machine, int32_t slot, c_data& self, c_data& result);

// HELP's one-line description: name (a STRING, padded to 15), class, heap id, element count.
void container_help_answer(c_data& self, c_data& name, c_data& result);

// The implied-print lines of a LIST, respectively HASH-family, object (flags: the style bits the
// writer hands on, JSON and lower-case tags).
void list_implied_print_answer(c_data& self, c_data& result, int32_t flags);
void hash_implied_print_answer(c_data& self, c_data& result, int32_t flags);

// The text PRINT writes for a value in free format (no line end).
std::string print_form_text(c_data& value);

// Points the overload hooks' container answers at the functions above.
void install_container_overloads();

}  // namespace tl
