// The hooks through which the session's start and end reach the modules that keep library or
// thread state, and through which the console's reader reaches the window side. The modules
// install their entries; the top level calls them.
#pragma once

#include <cstdint>

namespace tl {

class c_session;

// What the modules with library or thread state do at the session's start and end. Each entry
// is null until its module installs it; a null entry is skipped.
struct s_module_hooks {
    // Start-up (code 0) and shut-down (code 1) of the URL transfer library and of XML.
    void (*url_module)(int32_t code) = nullptr;
    void (*xml_module)(int32_t code) = nullptr;
    // Interning of the tag names of result structures: system routines, image-file and file
    // queries.
    void (*system_routine_tags)() = nullptr;
    void (*image_query_tags)() = nullptr;
    void (*file_query_tags)() = nullptr;
    // The XML DOM class names and the SAX callback method names, registered by session_init.
    void (*dom_names)(c_session& session) = nullptr;
    void (*sax_names)(c_session& session) = nullptr;
    // Session end: the windowed console's screen table, the socket library (only when started).
    void (*free_console_screens)() = nullptr;
    void (*stop_sockets)(c_session& session) = nullptr;
    // Every timer cancelled; the finished timers' records freed (the reset waits for these).
    void (*cancel_timers)(c_session& session) = nullptr;
    void (*reap_finished_timers)(c_session& session) = nullptr;
    // netCDF: the tag names at the start (mode 0) and at every reset (mode 1), which leaves its
    // files open; the files still open closed at the session's end and at EXIT.
    void (*ncdf_module)(c_session& session, int32_t mode) = nullptr;
    void (*ncdf_close_files)() = nullptr;
    // The CDF module's data-file hook (code 0 start-up, 1 close every open CDF).
    void (*cdf_data_files)(c_session& session, int32_t code) = nullptr;
    // HDF4: the tag names at the start (mode 0); at every reset (mode 1) every open SD file is
    // ended as well. The files still open are ended at the session's end and at EXIT.
    void (*hdf_module)(c_session& session, int32_t mode) = nullptr;
    void (*hdf_end_files)() = nullptr;
    // Image files: a multi-image file still being written is finished (code 1, at every reset,
    // at the session's end and at EXIT).
    void (*image_data_files)(c_session& session, int32_t code) = nullptr;
    // EXIT: the interactive input's history saved (installed with the interactive input).
    void (*save_history)() = nullptr;
};
extern s_module_hooks module_hooks;

// Work done on the main thread while a console line is awaited (window, widget and timer events);
// null when there is none. It runs about every millisecond and must not throw.
extern void (*console_idle_work)();

}  // namespace tl
