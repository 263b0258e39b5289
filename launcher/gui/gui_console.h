// The windowed console: a window with the output pane (units -1 and -2), the prompt label and
// the input line, all on the main thread. The unit layer and the interactive source reach it
// through the console seams once install_window_console has run.
#pragma once

#include <cstdint>
#include <string>

#include <QLabel>
#include <QMainWindow>
#include <QWidget>

#include "core/string_list.h"
#include "gui_input.h"
#include "gui_output.h"

namespace tl {

// What the unit layer asks of a console window.
class c_gui2 {
public:
    virtual void process_events() = 0;  // Qt events for at most 10 ms
    virtual int32_t columns() = 0;
    // Text ending in a line end completes a line; other text waits for the rest of its line.
    virtual void write(const char* text, uint32_t n) = 0;
    virtual void write_line(const char* text, uint32_t n) = 0;
    virtual void show_prompt(const char* text) = 0;
    // Takes effect on the input line and the pane; the column count follows at the next resize.
    virtual void set_font(const char* family, int32_t size, bool bold, bool italic) = 0;
    virtual ~c_gui2() = default;
};

// Closing the window ends the process, saving the history first.
class c_gui_main_window : public QMainWindow {
protected:
    void closeEvent(QCloseEvent* event) override;
};

class c_gui_window : public QWidget {
public:
    explicit c_gui_window(QWidget* parent) : QWidget(parent) {}
};

class c_gui1 : public c_gui2 {
public:
    static constexpr const char* title = "TL";
    static constexpr const char* prompt = "TL> ";

    // Builds and shows the window (the Qt application must exist).
    c_gui1();

    void process_events() override;
    int32_t columns() override;
    void write(const char* text, uint32_t n) override;
    void write_line(const char* text, uint32_t n) override;
    void show_prompt(const char* text) override;
    void set_font(const char* family, int32_t size, bool bold, bool italic) override;

    // Waits for Enter, doing the idle work and Qt events meanwhile; the line typed (UTF-8).
    const std::string& read_line();
    // GET_KBRD: the captured key's code; -1 when wait is false and no key is pending. A poll
    // that finds no key leaves the capture on, and the key that comes later is kept for the next
    // call (or typed into the line when a read comes first).
    int32_t get_key(bool wait);
    // The history, oldest first, into list (emptied first).
    void recall(c_string_list& list) const;

    c_gui_main_window* main_window;
    c_gui_window* central;
    c_gui_input* input;
    c_gui_output* output;
    QLabel* prompt_label;
};

// The console window of this process; null until the windowed interactive source is made.
extern c_gui1* gui_console;

// Makes the windowed console what window mode's interactive source builds (the launcher of
// window mode calls this before the engine starts).
void install_window_console();

}  // namespace tl
