// The document class: INIT and LOAD parse a file, a URL or a text into the holder's parser,
// SAVE serialises, CLEANUP (of every DOM object) gives back the object's holder count.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_dom_load[];
extern const char* const kw_dom_save[];

void sf_vozedidazovaruveruz_init(c_arg& arg);
void sp_vozedidazovaruveruz_load(c_arg& arg);
void sp_vozedidazovaruveruz_save(c_arg& arg);
void sp_vuvxmldom_cleanup(c_arg& arg);
void sp_vuvxmldom_nothing(c_arg& arg);
// INIT of the other DOM classes: LONG 1, nothing else.
void sf_vuvxmldom_init(c_arg& arg);

}  // namespace tl
