#include "host/loader_text.h"

#include "core/printable_text.h"

#include <dlfcn.h>

namespace tl {

std::string printable_loader_text(std::string_view text) { return printable_text(text); }

std::string loader_error_text(const char* fallback) {
    const char* text = dlerror();
    return printable_loader_text(text ? text : fallback ? fallback : "");
}

}  // namespace tl
