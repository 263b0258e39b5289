// Handlers of the members instructions; included by instr_handlers.h only.
#pragma once

#include "exec/instr_handlers.h"

namespace tl {

template <class P, uint32_t OP>
constexpr auto group_handler_members() {
    return nullptr;
}

}  // namespace tl
