#include "ops/string_concat.h"

#include "ops/string_result_kernels.h"

namespace tl {

void concat_string_scalars(c_data& left, c_data& right, c_data& result) {
    c_string<32>& a = *left.string_object();
    c_string<32>& b = *right.string_object();
    if (&result == &left) {
        if (&right == &left) {
            // S = S + S: the appended text must not be the one that grows.
            c_string<32> copy;
            copy.init_copy(a);
            release_after(copy, [&] { a.append(copy.text(), copy.length()); });
        } else {
            a.append(b.text(), b.length());
        }
        return;
    }
    if (&result == &right) {
        if (a.length() != 0) b.insert(0, a.text(), a.length());
        return;
    }
    // A third cell: built aside first, so the operands are read before it changes.
    c_string<32> joined;
    string_concat(joined, a, b);
    release_after(joined, [&] { result.set_string(joined.text(), joined.length()); });
}

}  // namespace tl
