// The walk over a compiled format: repeat counts, groups and format reversion. Its state
// (position, use counters, reverted mark) lives in the format itself.
#include "convert/compiled_format.h"

#include "core/error.h"
#include "io/format_parser.h"

namespace tl {
namespace {

bool returns_item(int32_t code) { return code != FMT_GROUP_OPEN && code != FMT_GROUP_CLOSE; }

// Entering a group: one more pass. Everything inside starts afresh because a group that ends
// its passes sets its own count back to 0 (a reset of the inside at every entry would cost the
// square of the depth of nested groups), and data codes start their count when reached.
void enter_group(s_format& f, int32_t open) { ++f.items[uint64_t(open)].uses; }

bool has_data_from(const s_format& f, uint64_t start) {
    for (uint64_t j = start; j < f.items.size; ++j)
        if (f.items[j].code <= FMT_A) return true;
    return false;
}

}  // namespace

void s_format::require_items() {
    if (items.empty()) raise_format_error("empty format");
    position = -1;
    reverted = false;
    for (s_format_item& item : items) item.uses = 0;
}

s_format_item* s_format::next_item(bool at_end) {
    reverted = false;
    const int64_t n = int64_t(items.size);
    if (position >= 0 && position < n) {
        s_format_item& current = items[uint64_t(position)];
        if (returns_item(current.code) && current.uses < current.repeat) {
            ++current.uses;
            return &current;
        }
    }
    bool fresh = false;  // the position was just set by reversion: act on it before moving
    for (;;) {
        if (!fresh) ++position;
        fresh = false;
        if (position >= n) {
            position = n;
            if (at_end) return nullptr;
            int64_t start = 0;
            for (int64_t j = n - 1; j >= 0; --j)
                if (items[uint64_t(j)].code == FMT_GROUP_CLOSE) {
                    start = items[uint64_t(j)].group;
                    break;
                }
            if (!has_data_from(*this, uint64_t(start))) raise_error(E_INFFMT);
            position = start;
            items[uint64_t(start)].uses = 0;
            reverted = true;
            fresh = true;
            continue;
        }
        s_format_item& item = items[uint64_t(position)];
        if (item.code == FMT_GROUP_OPEN) {
            enter_group(*this, int32_t(position));
            continue;
        }
        if (item.code == FMT_GROUP_CLOSE) {
            s_format_item& open = items[uint64_t(item.group)];
            if (open.uses < open.repeat) {
                position = item.group;
                enter_group(*this, item.group);
            } else {
                open.uses = 0;
            }
            continue;
        }
        item.uses = 1;
        return &item;
    }
}

}  // namespace tl
