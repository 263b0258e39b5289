// Text from outside (a damaged file, a library's loader) made fit to print in a message: it may
// hold any byte, and a control byte reaching the terminal would act there.
#pragma once

#include <string>
#include <string_view>

namespace tl {

// Printable ASCII and well-formed UTF-8 as they are; every other byte, and both bytes of a C1
// control (U+0080 to U+009F), as \xNN.
std::string printable_text(std::string_view text);

}  // namespace tl
