// The check a library side passes before it is handed to the loader. The loader maps the file's
// segments and reads its tables straight from the mapping, so a file cut short would fault inside
// the loader (SIGBUS) instead of failing.
#pragma once

#include <string>

namespace tl {

// Empty when the file at path holds every part the loader reads: the ELF header, the program
// headers and each segment's bytes (the load segments and the dynamic table among them), a
// dynamic table of whole entries inside a load segment and ended by DT_NULL, and the section
// headers with the bytes of their sections. Otherwise the reason it is refused. A file that
// cannot be opened passes, so the loader reports that in its own words. Damage inside well-formed
// code or tables is beyond this check; the loader's own message then says what it met.
std::string shared_object_fault(const std::string& path);

}  // namespace tl
