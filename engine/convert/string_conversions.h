// The STRING ends of the conversion tables, one element at a time. Defined beside the
// number formatters (number_to_text.cpp) and readers (text_to_number.cpp); the tables
// see only these declarations. Each may raise E_OOM while building strings.
#pragma once

namespace tl {

// Target string element becomes the default-format text of a numeric element.
template <class F>
void number_element_to_string(const void* element, void* string);

// Numeric element read from a string element's text; unreadable text gives 0.
template <class T>
void string_element_to_number(const void* string, void* element);

// Target string takes a copy of the source's text (nothing when both are one object).
void string_element_assign(const void* source, void* target);

}  // namespace tl
