// The structures the engine defines at start: the fixed layouts some routines return (SIZE,
// MEMORY, FSTAT, FILE_INFO, MACHAR, tracebacks, widget records) and the built-in classes
// (the object root, the containers, the variable classes, URL, timer and XML classes).
#pragma once

#include "core/data_cell.h"
#include "core/struct_desc.h"

#include <cstdint>

namespace tl {

class c_struct_registry;

// Descriptor marks of these definitions (the descriptor's own flag bits).
inline constexpr uint32_t struct_mark_class = STRUCT_USED;     // listed by OBJ_CLASS
inline constexpr uint32_t struct_mark_system = STRUCT_ENGINE;  // built in; HELP leaves it out

// Structure indices of the classes that other modules create or recognise (-1 until defined),
// and the null values the container classes hand out for a missing element.
struct s_builtin_classes {
    int64_t object = -1;
    int64_t container = -1;
    int64_t list = -1;
    int64_t hash = -1;
    int64_t orderedhash = -1;
    int64_t dictionary = -1;
    int64_t url = -1;  // ZIZEZURIV
    int64_t sax = -1;  // ZUDAVEZORAR
    c_data container_missing;
    c_data list_missing;
};
extern s_builtin_classes builtin_classes;

// VUV_SIZE, VUV_SIZE64, VUV_MEMORY and VUV_MEMORY64 (made before the system variables).
void define_early_structs(c_struct_registry& registry);
// The other predefined structures, then the built-in classes, in table order.
void define_late_structs_and_classes(c_struct_registry& registry);
// Only the built-in classes, in table order (superclasses first); their indices go to
// builtin_classes and VUV_OBJECT becomes the registry's root object class. The names must be free.
void define_builtin_classes(c_struct_registry& registry);

}  // namespace tl
