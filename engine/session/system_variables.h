// System variables: the "!"-prefixed globals. One table of cells that never move, indexed through
// a name index of interned upper-case names; the definition routine fills it at session start
// from the catalogue, together with the structures whose instances some variables are.
//
// The table and !ERROR_STATE's address are what the session holds for this; until the session
// owns them, c_sysvar_table is that holder.
#pragma once

#include "core/data_cell.h"
#include "core/data_cell_traits.h"
#include "core/name_map.h"
#include "core/seg_vector.h"

#include <cstdint>
#include <span>
#include <string>

namespace tl {

class c_struct_desc;
class c_struct_registry;

// Protection settings: the top bits of a variable's flags word.
inline constexpr uint32_t sysvar_read_only = c_data::FIXTYPE | c_data::FIXSIZE | c_data::FIXVAL;  // 0x1C000000
inline constexpr uint32_t sysvar_fixed = c_data::FIXTYPE | c_data::FIXSIZE;                      // 0x0C000000
inline constexpr uint32_t sysvar_shape_fixed = c_data::FIXSIZE;                                  // 0x08000000
// Keeps the lower 26 bits of the flags word and puts the setting into the top six.
inline void apply_protection(c_data& cell, uint32_t setting) {
    cell.flags = (cell.flags & ~c_data::MISC_MASK) | setting;
}

// A new variable's flags: undefined, storage kind "system variable".
inline constexpr uint32_t sysvar_new_flags = (uint32_t(STORAGE_SYSVAR) << c_data::SEGM_SHIFT) | c_data::FLAGS_UNDEF;

class c_sysvar_table {
public:
    c_name_index<uint32_t> sysvar_names;  // interned "!NAME" -> index
    c_seg_vector<c_data> sysvar_cells;    // cell i belongs to index i
    c_data* error_state = nullptr;        // the !ERROR_STATE cell once defined
    c_data* err = nullptr;                // !ERR and !ERR_STRING, which repeat its CODE and MSG
    c_data* err_string = nullptr;

    void init();
    // Undefines every variable and empties the table (session reset); ready for a new definition.
    void clear();
    void destroy();

    // The index of a name (copied and upper-cased); a new name gets a new undefined cell. A name
    // already present keeps its cell untouched.
    uint32_t define_sysvar(const char* name, uint32_t length);
    uint32_t define_sysvar_cstr(const char* name);

    uint32_t count() const { return sysvar_cells.size; }
    c_data& cell(uint32_t index) { return sysvar_cells.at(index); }
    // By name in any case, "!" included; null when not defined.
    c_data* find(const char* name);
    // The same, E_NOSYS for a name that is not defined.
    c_data& sysvar(const char* name);
    // Where a tag of a scalar structure variable lies; E_NOSYS / E_INTERN when either is missing.
    void* sysvar_tag_address(const char* name, const char* tag);
};

class c_session;

// The system-variable table of a session; of the process's session (null while there is none).
c_sysvar_table& system_variables(c_session& session);
c_sysvar_table* system_variables();
// The name of the system variable a cell of the session's table holds (c_session::sysvar_name).
const char* system_variable_name(const c_session& session, const c_data* cell);

// ---- structure definitions -------------------------------------------------------------------------

// A new descriptor under the interned name, not yet in its slot (index and slot are set).
// A name that already holds a definition raises E_INTERN with no data.
c_struct_desc* define_struct(c_struct_registry& registry, const char* interned_name, int64_t& index,
                             c_struct_desc**& slot);

// Where a tag takes its initial value from.
enum e_tag_source : uint8_t {
    TAG_VALUE = 0,        // number / values / bits / text of the record
    TAG_INSTALL_DIR,      // STRING: the installation directory
    TAG_TEMP_DIR,         // STRING: the temporary directory
    TAG_CPU_VECTOR,       // LONG: 1 when the host has vector hardware
    TAG_CPU_PROCESSORS,   // LONG: the host's processor count
    TAG_PREFIXED_TEXT,    // STRING: the record's text, "{prefix}" replaced by the installation's prefix
};

// One tag: type and shape, and its initial value (zero or empty unless given).
struct s_tag_def {
    const char* name;
    int32_t type;
    uint32_t subkind = 0;
    uint32_t extent1 = 0;          // 0: scalar
    uint32_t extent2 = 0;          // 0: one dimension
    double number = 0.0;           // a scalar's value
    const double* values = nullptr;  // leading elements of an array (complex: re, im pairs)
    uint32_t value_count = 0;
    uint64_t bits = 0;             // FLOAT / DOUBLE scalar given as its bit pattern (when not 0)
    const char* text = nullptr;    // STRING scalar
    e_tag_source source = TAG_VALUE;
};

constexpr s_tag_def tag_of(const char* name, int32_t type, double number = 0.0) {
    return s_tag_def{name, type, 0, 0, 0, number};
}
constexpr s_tag_def tag_boolean(const char* name) { return s_tag_def{name, BYTE, c_data::SUBKIND_BOOLEAN}; }
constexpr s_tag_def tag_text(const char* name, const char* text) {
    return s_tag_def{name, STRING, 0, 0, 0, 0.0, nullptr, 0, 0, text};
}
constexpr s_tag_def tag_prefixed_text(const char* name, const char* text) {
    return s_tag_def{name, STRING, 0, 0, 0, 0.0, nullptr, 0, 0, text, TAG_PREFIXED_TEXT};
}
constexpr s_tag_def tag_array(const char* name, int32_t type, uint32_t n, const double* values = nullptr,
                              uint32_t value_count = 0) {
    return s_tag_def{name, type, 0, n, 0, 0.0, values, value_count};
}
constexpr s_tag_def tag_matrix(const char* name, int32_t type, uint32_t n1, uint32_t n2, const double* values,
                               uint32_t value_count) {
    return s_tag_def{name, type, 0, n1, n2, 0.0, values, value_count};
}
constexpr s_tag_def tag_bits(const char* name, int32_t type, uint64_t bits) {
    return s_tag_def{name, type, 0, 0, 0, 0.0, nullptr, 0, bits};
}
constexpr s_tag_def tag_complex(const char* name, int32_t type, const double* re_im) {
    return s_tag_def{name, type, 0, 0, 0, 0.0, re_im, 2};
}
constexpr s_tag_def tag_from(const char* name, int32_t type, e_tag_source source) {
    return s_tag_def{name, type, 0, 0, 0, 0.0, nullptr, 0, 0, nullptr, source};
}

// What the definitions read from the session and the host.
struct s_sysvar_inputs {
    std::string install_dir;
    std::string temp_dir;
    int32_t processors = 1;
    uint32_t host_features = 0;
};
// The host record's figures, the temporary directory and the given installation directory.
s_sysvar_inputs host_sysvar_inputs(const char* install_dir);

// The value of one tag (shape, type and initial value) into an empty cell.
void make_tag_value(const s_tag_def& tag, const s_sysvar_inputs& inputs, c_data& out);

// A finished, published definition with the listed tags (their templates take the tags' types
// and shapes); extra_flags are or-ed into the descriptor's flags before it is finished.
c_struct_desc* define_struct_tags(c_struct_registry& registry, const char* name, std::span<const s_tag_def> tags,
                                  uint32_t extra_flags);
// The cell becomes a zeroed instance of d, then every tag is stored from its record.
void set_struct_value(c_data& cell, c_struct_desc* d, std::span<const s_tag_def> tags,
                      const s_sysvar_inputs& inputs);
// define_sysvar, a new definition named struct_name, the instance, then the protection.
uint32_t define_struct_sysvar(c_sysvar_table& table, c_struct_registry& registry, const char* var_name,
                              const char* struct_name, std::span<const s_tag_def> tags, uint32_t protection,
                              const s_sysvar_inputs& inputs);

// Defines every system variable, the predefined structures and the built-in classes, in the
// fixed order (indices are the same on every run). The structure table must hold none of their
// names. Sets table.error_state, table.err and table.err_string.
void define_system_variables(c_sysvar_table& table, c_struct_registry& registry, const s_sysvar_inputs& inputs);

}  // namespace tl
