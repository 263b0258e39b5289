// The console window's output pane: units -1 and -2, read-only, the newest 1000 lines.
#pragma once

#include <cstdint>
#include <string>

#include <QPlainTextEdit>

namespace tl {

class c_gui_output : public QPlainTextEdit {
public:
    static constexpr int32_t max_lines = 1000;
    static constexpr int32_t columns_without_width = 120;

    explicit c_gui_output(QWidget* parent);

    // Text columns of a pane width_pixels wide: 95% of the width over the average character
    // width; 120 when that width is 0, and never below 1 however narrow the pane.
    static int32_t columns_for(int32_t width_pixels, int32_t char_width);

    void update_columns();
    // Appends pending and then n characters of UTF-8 text as one line, and shows the end.
    void append_line(const char* text, uint32_t n);

    std::string pending;  // written without a line end yet
    int32_t char_width = 0;
    int32_t column_count = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace tl
