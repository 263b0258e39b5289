// The 41 colour tables compiled into the engine (resources/colour_tables.def).
#pragma once

#include <cstdint>

namespace tl {

inline constexpr int32_t predefined_table_count = 41;

const char* predefined_table_name(int32_t number);
// 256 red, then 256 green, then 256 blue bytes of table `number` (0 .. 40).
void predefined_table_bytes(int32_t number, uint8_t* bytes);

}  // namespace tl
