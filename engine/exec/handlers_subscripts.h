// Handlers of the subscripts instructions; included by instr_handlers.h only.
#pragma once

#include "exec/instr_handlers.h"

namespace tl {

template <class P, uint32_t OP>
constexpr instr_handler group_handler_subscripts() {
    return nullptr;
}

}  // namespace tl
