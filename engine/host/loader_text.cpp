/*
 * Takes the loader's pending error, which dlerror clears as it returns it.
 */
#include "host/loader_text.h"

#include "core/printable_text.h"

#include <dlfcn.h>

namespace tl {

std::string loader_error_text(const char* fallback) {
    const char* text = dlerror();
    return printable_text(text ? text : fallback ? fallback : "");
}

}  // namespace tl
