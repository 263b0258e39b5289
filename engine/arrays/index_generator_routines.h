// The index generators: INDGEN, FINDGEN and the rest, arrays counting up from 0 in storage
// order, or the ramp START + k x INCREMENT.
#pragma once

namespace tl {

class c_arg;

// The eleven fixed-type generators share INCREMENT (slot 0) and START (slot 1).
extern const char* const kw_index_generator[];
extern const char* const kw_indgen[];

void sf_bindgen(c_arg& arg);
void sf_cindgen(c_arg& arg);
void sf_dcindgen(c_arg& arg);
void sf_dindgen(c_arg& arg);
void sf_findgen(c_arg& arg);
void sf_indgen(c_arg& arg);
void sf_l64indgen(c_arg& arg);
void sf_lindgen(c_arg& arg);
void sf_sindgen(c_arg& arg);
void sf_uindgen(c_arg& arg);
void sf_ul64indgen(c_arg& arg);
void sf_ulindgen(c_arg& arg);

}  // namespace tl
