// ASSOC: makes a file-associated variable, an open unit seen as an array of records shaped like
// a template. Reading and writing the records is the executor's work (exec/assoc_variables.h).
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_assoc[];  // PACKED

void sf_assoc(c_arg& arg);

}  // namespace tl
