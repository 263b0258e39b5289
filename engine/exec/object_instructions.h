// The work behind the object and structure instructions: object creation around INIT (62, 64,
// 69), destruction around CLEANUP (63, 70) and the structure constructors (74 to 77). The
// handlers in handlers_objects.h reach the operands and move the instruction pointer; whatever
// may run user code (a NAME__DEFINE procedure, OBJ_DESTROY) is called before the handlers fetch
// the cells it could move.
#pragma once

#include "compiler/code_unit.h"

#include <cstdint>

namespace tl {

class c_data;
class c_machine;
class c_struct_desc;

namespace object_ops {

// ---- structure definitions ----
// The registered structure of that interned name, null when none.
c_struct_desc* find_structure(const char* interned_name);
// The structure of that name: registered, or defined by running its NAME__DEFINE procedure
// (E_NOSTRUC when that leaves it undefined).
c_struct_desc* define_structure(c_machine& m, const char* interned_name);
// The definition cached in a unit (word 0 the index, pointer the descriptor) while it is still
// registered under that name; null otherwise.
c_struct_desc* cached_structure(const code_unit& cache, const char* interned_name);
void cache_structure(code_unit& cache, const c_struct_desc& desc);

// ---- object creation (62, 64, 69) ----
// The operand of the 62 without a class (OBJ_NEW()): the null operand or the undefined constant.
bool is_dummy_operand(const code_unit& unit);
// The interned upper-case class name of a 62's name operand (argument 1); a temporary operand
// is released.
const char* class_name_of(c_data& name_operand);
// The class to instantiate, cached in word 1 of the call's routine unit (may run CLASS__DEFINE).
c_struct_desc* class_for_new_object(c_machine& m, code_unit* call, const char* class_name);
// Makes the object, marks it new and points g and w at it; patches the call for the class's INIT
// and returns true, or returns false when the class has none.
bool start_object(c_machine& m, code_unit* call, c_struct_desc& cls, c_data& g, c_data& w);
// 69: the new mark goes; a false INIT result frees the object and leaves a null reference.
void finish_object(c_machine& m, c_data& g, c_data& init_result_in, c_data& destination_in);

// ---- destruction (63, 70) ----
enum e_destroy_step { DESTROY_CALL_CLEANUP, DESTROY_SKIP, DESTROY_ARRAY };
// 63 before its call: the object must be an object reference (argument 1). A live scalar object
// with a CLEANUP method gets the call patched, g and w set and the being-destroyed mark.
e_destroy_step prepare_destroy(c_machine& m, code_unit* call, c_data& object, c_data& g, c_data& w);
// OBJ_DESTROY called directly with the call's values (an array of objects first) and the keyword
// values of the call (their written names from the call's name units).
void destroy_array(c_machine& m, const code_unit* call, c_data* const* positional, int32_t npos,
                   c_data* const* keywords, int32_t nkw);
// 70: frees the object g refers to, once.
void discard_object(c_machine& m, c_data& g);

// ---- structure constructors (74 to 77) ----
// 74: the structure named in unit 2, cached in unit 3 (may run NAME__DEFINE).
c_struct_desc* structure_for_name(c_machine& m, code_unit* ip);
// result becomes a zeroed scalar of the structure.
void zeroed_structure(c_struct_desc& desc, c_data& result_in);
// 75 before its values are fetched: the inherited structures (cached in their kind units) and,
// when the items hold values without tag names, the named definition (cached in unit 3).
void prepare_structure_define(c_machine& m, code_unit* ip);
// 75, 76, 77 with the item value operands (null for inherited items) and the result operand;
// each reference among the values is replaced by the cell it names.
void build_structure(c_machine& m, code_unit* ip, c_data** values, c_data* result_in);

}  // namespace object_ops
}  // namespace tl
