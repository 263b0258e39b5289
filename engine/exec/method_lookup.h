// Method lookup and operator-overload names. A method is an ordinary routine named CLASS::METHOD,
// found by trying the object's class and then its superclasses; an operator is overloaded by one of
// 35 fixed method names. The lookups themselves are members of c_machine; this header gives the
// parts that stand on their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl {

// The overload ids whose LIST and HASH built-in methods the executor knows.
inline constexpr int32_t container_overload_ids[12] = {25, 7, 22, 31, 11, 30, 12, 33, 13, 3, 2, 5};

// The text before the first "::" of a routine name; false when the name has none.
bool method_class_part(const char* name, size_t length, const char*& part, size_t& part_length);

}  // namespace tl
