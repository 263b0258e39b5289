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

class c_machine;
class c_module;
class c_session;

// Enters a method that the class inherits under the class's own CLASS::METHOD name, so the next
// lookup finds it directly: a compiled method gets a module entry standing for it, a built-in one
// an alias unit. Returns the slot of that name, or found when the name is held by anything but an
// unused empty entry (the call then goes to the superclass's routine itself).
int32_t enter_inherited_method(c_machine& machine, int32_t class_index, const char* method, int32_t found,
                               int32_t kind);

// The routine CLASS::METHOD of that kind for the class or its nearest superclass that has one,
// among the routines compiled or built in; no file is searched. 0 when none is known yet.
int32_t known_method(c_machine& machine, int32_t class_index, const char* method, int32_t kind);

// After a routine CLASS::METHOD is compiled: its code runs wherever the class's entry stood for
// an inherited method, at call sites linked before too, and subclasses that inherited a method of
// that name from further up inherit this one.
void take_over_inherited_method(c_session& session, c_module& routine);

// The text before the first "::" of a routine name; false when the name has none.
bool method_class_part(const char* name, size_t length, const char*& part, size_t& part_length);

}  // namespace tl
