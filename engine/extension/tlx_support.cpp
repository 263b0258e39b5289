/*
 * Gives the extension exports references to the engine's global executor, session and heap,
 * checking each pointer before it is dereferenced, and upper-cases names.
 */
#include "extension/tlx_support.h"

#include "core/char_tables.h"
#include "exec/machine.h"
#include "objects/heap.h"
#include "session/current_session.h"

namespace tl::tlx_detail {

c_machine& machine() {
    if (!global_machine) raise_error_text(E_INTERN, "no executor");
    return *global_machine;
}

c_session& session() {
    if (!global_session) raise_error_text(E_INTERN, "no session");
    return *global_session;
}

c_heap& heap() {
    if (!global_heap) raise_error_text(E_INTERN, "no heap");
    return *global_heap;
}

std::string upper_case(const std::string& name) {
    std::string upper(name);
    // The cast keeps bytes above 127 from reaching the table lookup as negative values.
    for (char& c : upper) c = char(char_to_upper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace tl::tlx_detail
