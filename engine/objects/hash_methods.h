// HASH::TOSTRUCT (the table as an anonymous structure, a tag per key) and DICTIONARY's property
// methods, which read and store entries named by keywords.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_hash_tostruct[];

void sf_hash_tostruct(c_arg& arg);
void sp_dictionary_getproperty(c_arg& arg);
void sp_dictionary_setproperty(c_arg& arg);

}  // namespace tl
