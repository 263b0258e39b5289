#include "exec/routine_args.h"

#include "core/error.h"
#include "exec/machine.h"

#include <string>

namespace tl::routine_args {

std::string keyword_name(const c_arg& arg, int32_t k) {
    if (arg.keyword_names && k >= 0 && k < arg.n_keywords && arg.keyword_names[k]) return arg.keyword_names[k];
    // A frame built inside the engine without its names: the slot is all there is to say.
    return "keyword " + std::to_string(k + 1);
}

void raise_keyword_clash(const c_arg& arg, int32_t first, int32_t second) {
    tl::raise_keyword_clash(keyword_name(arg, first).c_str(), keyword_name(arg, second).c_str());
}

int32_t exclusive_keyword_pair(const c_arg& arg, int32_t first, int32_t second) {
    const bool a = flag(arg, first), b = flag(arg, second);
    if (a && b) raise_keyword_clash(arg, first, second);
    return a ? 1 : (b ? 2 : 0);
}

int32_t exclusive_keyword(const c_arg& arg, std::span<const int32_t> slots) {
    int32_t found = -1;
    for (size_t k = 0; k < slots.size(); ++k) {
        if (!flag(arg, slots[k])) continue;
        if (found >= 0) raise_keyword_clash(arg, slots[size_t(found)], slots[k]);
        found = int32_t(k);
    }
    return found;
}

int32_t exclusive_keyword(const c_arg& arg, std::initializer_list<int32_t> slots) {
    return exclusive_keyword(arg, std::span<const int32_t>(slots.begin(), slots.size()));
}

int32_t exclusive_keyword_slot(const c_arg& arg, std::initializer_list<int32_t> slots) {
    const int32_t found = exclusive_keyword(arg, slots);
    return found < 0 ? -1 : slots.begin()[found];
}

c_machine& machine_of(c_arg& arg) {
    c_machine* m = arg.machine ? arg.machine : global_machine;
    if (!m) raise_error_text(E_INTERN, "no executor");
    return *m;
}

}  // namespace tl::routine_args
