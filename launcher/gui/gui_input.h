// The console window's input line: Enter takes the line, Up and Down walk the history, Ctrl+C
// interrupts the running code, and one key can be captured for GET_KBRD.
#pragma once

#include <cstdint>
#include <string>

#include <QLineEdit>
#include <QString>

#include "gui_history.h"

namespace tl {

class c_gui_input : public QLineEdit {
public:
    static constexpr int32_t key_mode_capture = 1;

    explicit c_gui_input(QWidget* parent);

    // Starts waiting for a line: flags cleared, the history cursor after the newest entry. A key
    // captured for GET_KBRD that no call took is typed into the line instead of being lost.
    void begin_line();
    // True when a key was captured and not yet taken.
    bool key_captured() const { return key_mode != 0 && key_mode != key_mode_capture && line_done != 0; }

    std::string entered_line;  // the last line taken with Enter (UTF-8)
    c_gui_history history;
    int32_t line_done = 0;
    uint32_t history_cursor = 0;
    // 0: normal editing; 1: the next key is captured; otherwise the captured key's code.
    int32_t key_mode = 0;
    QString captured_text;  // what the captured key would have typed

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show_entry(uint32_t index);
};

}  // namespace tl
