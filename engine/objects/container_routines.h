// The built-in methods of LIST, HASH, ORDEREDHASH and DICTIONARY (INIT, CLEANUP, the bracket and
// FOREACH overloads and the basic queries), and VUV_OBJECT's default bracket methods. Self is
// argument 0 of every method. The operator methods (_OVERLOADPLUS and the like) are defined with
// the operator answers in objects/container_operators.
#pragma once

namespace tl {

class c_arg;
class c_data;

extern const char* const kw_list_init[];
extern const char* const kw_list_add[];
extern const char* const kw_list_remove[];
extern const char* const kw_hash_init[];
extern const char* const kw_hash_remove[];

void sf_dictionary_init(c_arg& arg);
void sf_dictionary_keys(c_arg& arg);
void sf_hash_overloadbracketsrightside(c_arg& arg);
void sf_hash_overloadforeach(c_arg& arg);
void sf_hash_overloadeq(c_arg& arg);
void sf_hash_overloadhelp(c_arg& arg);
void sf_hash_overloadimpliedprint(c_arg& arg);
void sf_hash_overloadistrue(c_arg& arg);
void sf_hash_overloadne(c_arg& arg);
void sf_hash_overloadplus(c_arg& arg);
void sf_hash_overloadprint(c_arg& arg);
void sf_hash_overloadsize(c_arg& arg);
void sf_hash_overloadtilde(c_arg& arg);
void sf_hash_count(c_arg& arg);
void sf_hash_haskey(c_arg& arg);
void sf_hash_init(c_arg& arg);
void sf_hash_isempty(c_arg& arg);
void sf_hash_keys(c_arg& arg);
void sf_hash_remove(c_arg& arg);
void sf_hash_values(c_arg& arg);
void sf_list_overloadbracketsrightside(c_arg& arg);
void sf_list_overloadforeach(c_arg& arg);
void sf_list_overloadeq(c_arg& arg);
void sf_list_overloadhelp(c_arg& arg);
void sf_list_overloadimpliedprint(c_arg& arg);
void sf_list_overloadistrue(c_arg& arg);
void sf_list_overloadne(c_arg& arg);
void sf_list_overloadplus(c_arg& arg);
void sf_list_overloadprint(c_arg& arg);
void sf_list_overloadsize(c_arg& arg);
void sf_list_overloadtilde(c_arg& arg);
void sf_list_count(c_arg& arg);
void sf_list_init(c_arg& arg);
void sf_list_isempty(c_arg& arg);
void sf_list_remove(c_arg& arg);
void sf_orderedhash_init(c_arg& arg);
void sf_vuv_object_overloadbracketsrightside(c_arg& arg);
void sp_hash_overloadbracketsleftside(c_arg& arg);
void sp_hash_cleanup(c_arg& arg);
void sp_hash_remove(c_arg& arg);
void sp_list_overloadbracketsleftside(c_arg& arg);
void sp_list_add(c_arg& arg);
// LIST::ADD of one value without keywords, taken by the executor without an argument frame: the
// value (defined or !NULL, references followed) appended to self's initialised LIST as sp_list_add
// appends it; false, with nothing done, when self or the value is anything else.
bool list_add_one(c_data& self, c_data& value);
void sp_list_cleanup(c_arg& arg);
void sp_list_move(c_arg& arg);
void sp_list_remove(c_arg& arg);
void sp_list_reverse(c_arg& arg);
void sp_list_swap(c_arg& arg);
void sp_vuv_object_overloadbracketsleftside(c_arg& arg);

}  // namespace tl
