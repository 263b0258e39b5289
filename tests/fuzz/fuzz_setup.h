// What every fuzz target needs once: the character tables and a name table of its own.
#pragma once

#include "core/char_tables.h"
#include "core/symbol_table.h"

namespace tl::fuzz {

inline void engine_basics() {
    static const bool done = [] {
        fill_char_tables();
        static c_symbol_table symbols{};
        symbols.init(4096);
        install_global_symbols(&symbols);
        return true;
    }();
    (void)done;
}

}  // namespace tl::fuzz
