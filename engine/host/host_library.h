// Native libraries loaded at run time.
#pragma once

namespace tl {

// A name without "/" goes to the loader's own search unchanged. E_SHLIB with the loader's
// message on failure.
void* load_library(const char* name);
// E_SHLIB "shared library not opened" without a handle; E_SHLIB with the loader's message when
// the symbol is missing.
void* library_symbol(void* handle, const char* name);
// Never fails; a null handle is ignored.
void free_library(void* handle);

}  // namespace tl
