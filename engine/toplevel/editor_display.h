// How the line editor shows the bytes it carries as private code points (editor_bytes.h): as
// the byte (\xE9), the way it shows a character it has no glyph for by its code (\U+0378), and
// as part of the word it stands in. The editor measures and classes characters with the C
// library's wcwidth and iswalnum, and writes them to its output stream. The wcwidth and iswalnum
// defined here, which the process's calls reach before the C library's, give a stand-in four
// columns and a word character's class while the editor edits; the output stream turns each
// stand-in into the four characters that show its byte. Everything else goes to the C library
// and to standard output unchanged.
#pragma once

#include <cstdio>

namespace tl {

// The editor is editing on this thread while the scope lives.
class c_editor_display_scope {
public:
    c_editor_display_scope();
    ~c_editor_display_scope();
    c_editor_display_scope(const c_editor_display_scope&) = delete;
    c_editor_display_scope& operator=(const c_editor_display_scope&) = delete;
};

// The stream the editor writes to: standard output, each stand-in shown as its byte. Standard
// output itself when no such stream can be made.
std::FILE* editor_output_stream();

}  // namespace tl
