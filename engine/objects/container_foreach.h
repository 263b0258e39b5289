// FOREACH over LIST and HASH objects. A walk goes over the elements or entries there when it
// started, in their order; whatever the body removes, moves or adds, the next step goes on with
// those that follow the one delivered last and are still there. The loop's own iterator cell (a
// LONG64 vector once the walk has started) tells which came last and which followed it then, so
// an iteration owns nothing outside the loop's cells and a loop left early leaves nothing behind.
#pragma once

#include <cstdint>

namespace tl {

class c_data;

enum e_foreach_step : int32_t {
    FOREACH_NOT_CONTAINER = -1,
    FOREACH_END = 0,
    FOREACH_MORE = 1,
};

// One loop step over collection (followed). value and key (may be null) receive the element and
// its position or key; iterator is the loop's cell as FOREACH start left it (LONG64 -1).
int32_t container_foreach_step(c_data& collection, c_data& value, c_data& iterator, c_data* key);

}  // namespace tl
