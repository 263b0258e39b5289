/*
 * Keeps a format's text as the key and lets the installed parser fill the items from it; a parser
 * must be installed before compile is called. Neither reset nor destroy touches pins.
 */
#include "convert/compiled_format.h"

#include "core/error.h"

namespace tl {
namespace {

format_parser installed_parser = nullptr;

}  // namespace

void set_format_parser(format_parser parser) { installed_parser = parser; }

void s_format::reset() {
    for (s_format_item& item : items) item.text.release();
    items.clear();
    position = -1;
    reverted = false;
    has_data_codes = false;
    flags = 0;
}

void s_format::compile(const char* text, uint32_t length) {
    reset();
    // Set before the parser check, so the key also stays when no parser is installed.
    key.assign(text, length);
    if (!installed_parser) raise_error_text(E_INTERN, "no format parser");
    installed_parser(*this);
}

void s_format::destroy() {
    key.release();
    for (s_format_item& item : items) item.text.release();
    items.release();
    position = -1;
    reverted = false;
    has_data_codes = false;
    flags = 0;
}

}  // namespace tl
