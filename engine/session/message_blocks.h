// Message blocks: the errors and user messages of the language, grouped under named blocks whose
// messages are numbered in one running count. The core block is made from the error table at
// session start (its codes are the error codes); DEFINE_MSGBLK adds user blocks after it.
#pragma once

#include "core/engine_string.h"
#include "core/string_list.h"
#include "core/vector.h"

#include <cstdint>

namespace tl {

class c_data;
class c_out;

inline constexpr const char core_block_name[] = "VUV_MBLK_CORE";
inline constexpr const char core_block_prefix[] = "VUV_M_";

struct s_msg_block {
    c_string<32> name;          // upper case
    c_string<32> prefix;        // upper case, may be empty
    c_string_list entry_names;  // upper case, one per message
    c_string_list formats;      // in entry order
    int32_t first_code = 0;
    int32_t last_code = -1;

    uint32_t count() const { return entry_names.count; }
    bool contains(int64_t code) const { return code >= first_code && code <= last_code; }
    // The entry of a full name (prefix + entry name): the first prefix-length characters are
    // skipped unread, the rest must equal an entry name exactly. -1 when none does.
    int32_t entry_index(const char* full_name, uint32_t length) const;
    // Prefix followed by entry i's name.
    void full_name(uint32_t i, c_string<64>& out) const;
    void release();
};

// The session's block list and message counter.
class c_msg_registry {
public:
    c_vector<s_msg_block*> message_blocks;  // the core block first
    int32_t next_msg_code = 0;

    // Frees every block; the count starts again at 0.
    void clear();
    // The core block, null before it is defined.
    const s_msg_block* core() const { return message_blocks.size ? message_blocks.data[0] : nullptr; }
    // The first block whose stored name equals the text exactly.
    const s_msg_block* find_block(const char* name, uint32_t length) const;
};

class c_session;

// The message blocks of a session.
c_msg_registry& message_blocks(c_session& session);

// Adds a block taking the next count codes. A block of the same upper-cased name makes the call
// do nothing with ignore_duplicate, else E_ALREADY. Empty block or entry names raise E_EMPTY.
// The core block (named VUV_MBLK_CORE) loses the "E_"/"IO_" of its entry names and has its
// "%d"/"%n" placeholders rewritten to "%s"/"%d"; user formats are kept as given.
void define_msgblk(c_msg_registry& registry, const char* name, const char* prefix, uint32_t count,
                   const char* const* names, const char* const* formats, bool ignore_duplicate);

// The core block from the error table: codes 0 to 196.
void define_core_msgblk(c_msg_registry& registry);

// STRMESSAGE lookups.
enum e_msg_lookup : int32_t {
    MSG_LOOKUP_FORMAT = 0,  // the format, by code or by name
    MSG_LOOKUP_BLOCK = 1,   // the block name, by code
    MSG_LOOKUP_CODE = 2,    // the code (LONG), by name
    MSG_LOOKUP_NAME = 3,    // the full name, by code
};

// The result is made undefined first. Codes are read as 32-bit integers; when several blocks
// answer, the last one in list order wins. Nothing found: E_NOMSGCODE with the code, or
// E_NOMSGNAME with the name.
void message_lookup(const c_msg_registry& registry, int32_t kind, c_data& argument, c_data& result);

// HELP's listing: one line per block, "NAME: first - last".
void list_msg_blocks(const c_msg_registry& registry, c_out& out);

}  // namespace tl
