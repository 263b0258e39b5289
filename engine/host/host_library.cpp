/*
 * Wraps the dynamic loader so that its failures become E_SHLIB errors carrying the loader's text.
 */
#include "host/host_library.h"

#include "core/error.h"
#include "core/printable_text.h"
#include "host/loader_text.h"

#include <dlfcn.h>

namespace tl {

namespace {

[[noreturn]] void raise_loader_error(const char* fallback) {
    raise_error_text(E_SHLIB, loader_error_text(fallback).c_str());
}

}  // namespace

void* load_library(const char* name) {
    dlerror();
    // RTLD_NOW reports unresolved functions here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols from serving others loaded afterwards.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) raise_loader_error(name);
    return handle;
}

void* library_symbol(void* handle, const char* name) {
    if (!handle) raise_error_text(E_SHLIB, "shared library not opened");
    // Discards any older message, since the message alone signals failure below.
    dlerror();
    void* address = dlsym(handle, name);
    // A symbol may legitimately be null; only a reported error counts.
    if (const char* message = dlerror()) raise_error_text(E_SHLIB, printable_text(message).c_str());
    return address;
}

void free_library(void* handle) {
    if (handle) dlclose(handle);
}

}  // namespace tl
