// The logical-unit record: one open stream of one kind with its line state, input line,
// transfer count and unformatted-I/O marks; and its life cycle, opening of files, closing,
// flushing, positioning, the end test and the size.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/engine_string.h"
#include "core/string_list.h"
#include "io/unit_kind.h"

namespace tl {

class c_data;
struct s_socket_stream;
struct s_socket_listener;
struct s_socket_client;

// LUN of a private record that never enters the unit table.
inline constexpr int32_t private_lun = 129;

// The words of a child-process record handed over by SPAWN.
inline constexpr int process_record_words = 12;
enum e_process_word : int32_t {
    PROCESS_PID = 0,       // the child's process id
    PROCESS_READ_FD = 1,   // our end of the child's output pipe
    PROCESS_WRITE_FD = 2,  // our end of the child's input pipe
};

// Plain record without virtual operations; construct with unit_init, never by copying.
struct file_unit {
    void* stream;       // FILE*, gzFile, the source engine text, or the owned c_string<512>
    FILE* pipe_read;
    FILE* pipe_write;
    s_socket_stream* socket_stream;
    s_socket_listener* socket_listener;
    s_socket_client* socket_client;
    int32_t kind;
    int32_t open;
    int32_t free;
    int32_t reserved;  // handed to a variable (GET_LUN): kept from GET_LUN until FREE_LUN or CLOSE, /ALL
    int32_t lun;
    int32_t swap_endian;
    int32_t print_overload;
    int32_t delete_on_close;
    int32_t width;
    int32_t wrap_width;
    int32_t column;
    int64_t input_pos;
    int64_t chars_left;
    int32_t auto_flush;
    int32_t rawio;
    int32_t xdr;
    int32_t f77;
    uint32_t f77_length;
    uint32_t f77_trailer;
    uint32_t f77_consumed;
    int64_t f77_start;
    int64_t f77_end;
    uint64_t transfer_count;
    int64_t last_count;
    uint32_t read_offset;
    uint32_t write_offset;
    file_unit* forward_unit;
    int32_t last_direction;  // update streams: 1 read, 2 write, 0 none (a seek must separate them)
    int32_t damage_reported;  // gzip read: a read has raised the error of data cut off or damaged
    c_string<32> path;
    c_string<32> name;
    c_string<32> prompt;
    c_string<256> line;
    c_string<256> spare_line;  // the next line is read into it, then swapped with line: no block per line
    int32_t process[process_record_words];
    void* jpeg_state;  // a decompressor READ_JPEG keeps on the unit, freed when the unit closes
};

// Frees a unit's JPEG state; installed by the image routines.
extern void (*unit_jpeg_state_free)(void* state);

// The journal's unit, null when no journal is open. Text of units with a negative LUN is
// copied into it.
extern file_unit* journal_unit;
// Makes unit the journal's (null: no journal) and !JOURNAL its LUN (0). Closing the journal's
// unit by any road (CLOSE, FREE_LUN, CLOSE /ALL) ends the journal this way, so !JOURNAL never
// names a unit that is closed or that a later open took over.
void journal_link_set(file_unit* unit) noexcept;

void unit_init(file_unit& unit);
void unit_reset(file_unit& unit);
void unit_destroy(file_unit& unit);

void unit_open(file_unit& unit, const char* name, int32_t kind, int32_t flags);
void unit_open_standard(file_unit& unit, int32_t kind);
int32_t unit_close(file_unit& unit);
void unit_sync(file_unit& unit);
void unit_flush(file_unit& unit) noexcept;
// Each line written to a file unit reaches the file as its line end is written, so that a
// hang-up, termination or crash loses no line (the journal). Called before the first transfer.
void unit_write_through(file_unit& unit) noexcept;
int64_t unit_tell(file_unit& unit);
void unit_seek(file_unit& unit, int64_t position);
int32_t unit_eof(file_unit& unit);
// A gzip read unit whose compressed data are cut off or damaged (the stream has met an error).
// The read that meets the damage raises IO_READ and marks it reported; until then EOF is false,
// so the damage is never taken for the end of the data, and afterwards true, so a loop ends.
bool gzip_data_damaged(const file_unit& unit);
[[noreturn]] void raise_gzip_damage(file_unit& unit);
// A binary read that failed past the end of the data (a record sought beyond it, a Fortran record
// longer than the file) leaves a file or string unit at the end of its data, not beyond it: EOF is
// then true and a later write leaves no gap. Other kinds and positions stay; it never raises.
void unit_stop_at_data_end(file_unit& unit) noexcept;
int64_t unit_size(file_unit& unit);

// The three HELP,/FILES texts of an open unit: LUN, attributes, name.
void unit_describe(const file_unit& unit, c_string_list& texts);
// The variable becomes a LONG64 holding the transfer count.
void unit_store_transfer_count(c_data& variable, const file_unit& unit);
// PRINT's scope guard: auto_flush on again and a flush that never raises.
void unit_end_print(file_unit& unit) noexcept;

// Raised with the unit's LUN.
[[noreturn]] void raise_unit_error(int32_t code, const file_unit& unit);

// An update stream is about to be read (1) or written (2).
void unit_switch_direction(file_unit& unit, int32_t direction);

}  // namespace tl
