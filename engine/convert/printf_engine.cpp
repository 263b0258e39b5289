#include "convert/printf_engine.h"

#include <trio.h>

namespace tl {

int printf_engine_double(char* buffer, size_t size, const char* format, double value) {
    return trio_snprintf(buffer, size, format, value);
}

}  // namespace tl
