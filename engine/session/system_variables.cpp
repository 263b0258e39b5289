/*
 * Fills the session's "!" variables by walking a constant catalogue from top to bottom, so the
 * first row that names a variable settles its index. A row becomes a plain cell directly, is
 * handed to a builder function, or takes the structure route: tag records first give a published
 * descriptor its types and shapes, then are read again, with the host's figures, to fill the
 * instance in the cell. Names are interned in upper case, so the global symbol table must exist
 * before anything is defined. Protection goes onto a cell after its value has been written.
 */
#include "session/system_variables.h"

#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "host/host_detect.h"
#include "host/host_env.h"
#include "host/host_files.h"
#include "host/install_layout.h"
#include "session/graphics_sysvars.h"
#include "session/predefined_structs.h"
#include "session/search_path.h"

#include <cstring>
#include <memory>

namespace tl {

namespace {

// Definitions need the symbol table, so its absence is raised as E_INTERN here.
// c_sysvar_table::find tests the pointer itself instead, because a lookup without a table just
// finds nothing.
c_symbol_table& symbols() {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    return *global_symbols;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Element i of a cell's data from a record's values (complex types take re, im pairs).
void write_element(int32_t type, void* at, const double* values, uint32_t count, uint32_t i) {
    // A complex element i reads values[2i] and values[2i + 1], and a missing half counts as 0:
    // three values with i = 1 give (values[2], 0).
    if (type == COMPLEX || type == DCOMPLEX) {
        const double pair[2] = {2 * i < count ? values[2 * i] : 0.0, 2 * i + 1 < count ? values[2 * i + 1] : 0.0};
        convert_element(DCOMPLEX, pair, type, at);
    } else {
        // This branch does not look at count, so the caller has to keep i below it.
        convert_element(DOUBLE, &values[i], type, at);
    }
}

// True when storing the tag would add nothing to a zero-filled instance. A tag with a host source
// never qualifies, even if its value turns out to be 0, and neither does one with a values
// pointer.
bool is_zero_tag(const s_tag_def& tag) {
    return tag.source == TAG_VALUE && tag.number == 0.0 && !tag.values && !tag.bits && (!tag.text || !*tag.text);
}

// Cells released when the builder leaves, however it leaves.
struct s_cell_block {
    std::unique_ptr<c_data[]> cells;
    size_t n;
    explicit s_cell_block(size_t count) : cells(new c_data[count]), n(count) {}
    ~s_cell_block() {
        // Runs over all n cells, including those never filled: set_struct_value skips zero tags,
        // and an exception can stop it half-way.
        for (size_t i = 0; i < n; ++i) cells[i].release();
    }
    c_data& operator[](size_t i) { return cells[i]; }
};

// ---- the catalogue ---------------------------------------------------------------------------------

constexpr double one_i[] = {0.0, 1.0};

constexpr s_tag_def tl_tags[] = {
    tag_text("RELEASE", "0.79.53"),
    tag_from("DIR", STRING, TAG_INSTALL_DIR),
};

constexpr s_tag_def const_tags[] = {
    tag_of("ALPHA", DOUBLE, 0.0072973525693),
    tag_of("AU", DOUBLE, 149597870700.0),
    tag_of("C", DOUBLE, 299792458.0),
    tag_of("DTOR", DOUBLE, 0.017453292519943295),
    tag_of("E", DOUBLE, 1.602176634e-19),
    tag_of("EPS0", DOUBLE, 8.8541878128e-12),
    tag_of("EULER", DOUBLE, 2.718281828459045),
    tag_of("F", DOUBLE, 96485.33212),
    tag_of("G", DOUBLE, 6.6743e-11),
    tag_of("GN", DOUBLE, 9.80665),
    tag_of("H", DOUBLE, 6.62607015e-34),
    tag_of("HBAR", DOUBLE, 1.054571817e-34),
    tag_complex("I", DCOMPLEX, one_i),
    tag_of("K", DOUBLE, 1.380649e-23),
    tag_of("LY", DOUBLE, 9460730472580800.0),
    tag_of("M_EARTH", DOUBLE, 5.97218639e+24),
    tag_of("M_SUN", DOUBLE, 1.98841586057e+30),
    tag_of("ME", DOUBLE, 9.1093837015e-31),
    tag_of("MN", DOUBLE, 1.67492749804e-27),
    tag_of("MP", DOUBLE, 1.67262192369e-27),
    tag_of("MU0", DOUBLE, 1.25663706212e-06),
    tag_of("N0", DOUBLE, 2.6867811e+25),
    tag_of("NA", DOUBLE, 6.02214076e+23),
    tag_of("P0", DOUBLE, 101325.0),
    tag_of("PARSEC", DOUBLE, 3.08567758149137e+16),
    tag_of("PHI", DOUBLE, 1.618033988749895),
    tag_of("PI", DOUBLE, 3.141592653589793),
    tag_of("R", DOUBLE, 8.31446261815324),
    tag_of("R_EARTH", DOUBLE, 6378136.6),
    tag_of("RTOD", DOUBLE, 57.29577951308232),
    tag_of("RE", DOUBLE, 2.8179403227e-15),
    tag_of("RYDBERG", DOUBLE, 10973731.56816),
    tag_of("SIGMA", DOUBLE, 5.670374419e-08),
    tag_of("T0", DOUBLE, 273.15),
    tag_of("U", DOUBLE, 1.6605390666e-27),
    tag_of("VM", DOUBLE, 0.022413969545014),
};

// The platform names are Linux's.
constexpr s_tag_def version_tags[] = {
    tag_text("ARCH", "amd64"),
    tag_text("OS", "linux"),
    tag_text("OS_FAMILY", "unix"),
    tag_text("OS_NAME", "Linux"),
    tag_text("RELEASE", "8.7.1"),
    tag_text("BUILD_DATE", "Apr 9 2023"),
    tag_of("MEMORY_BITS", INT, 64),
    tag_of("FILE_OFFSET_BITS", INT, 64),
};

// Quiet NaNs with every payload bit set.
constexpr s_tag_def values_tags[] = {
    tag_bits("F_INFINITY", FLOAT, 0x7F800000u),
    tag_bits("F_NAN", FLOAT, 0x7FFFFFFFu),
    tag_bits("D_INFINITY", DOUBLE, 0x7FF0000000000000u),
    tag_bits("D_NAN", DOUBLE, 0x7FFFFFFFFFFFFFFFu),
};

// No row gives a number, so is_zero_tag skips them all and the flags start as the zeros of the new
// instance.
constexpr s_tag_def warn_tags[] = {
    tag_of("OBS_ROUTINES", BYTE),
    tag_of("OBS_SYSVARS", BYTE),
    tag_of("PARENS", BYTE),
};

// Both vector tags read one host flag and both thread tags one processor count: a host with 8
// processors starts with HW_NCPU and TPOOL_NTHREADS at 8.
constexpr s_tag_def cpu_tags[] = {
    tag_from("HW_VECTOR", LONG, TAG_CPU_VECTOR),
    tag_from("VECTOR_ENABLE", LONG, TAG_CPU_VECTOR),
    tag_from("HW_NCPU", LONG, TAG_CPU_PROCESSORS),
    tag_from("TPOOL_NTHREADS", LONG, TAG_CPU_PROCESSORS),
    tag_of("TPOOL_MIN_ELTS", LONG64, 100000),
    tag_of("TPOOL_MAX_ELTS", LONG64, 0),
};

// Only NAME, BLOCK and MSG_PREFIX have text to store; the remaining tags keep the zeros and empty
// strings of the new instance.
constexpr s_tag_def error_state_tags[] = {
    tag_text("NAME", "VUV_M_SUCCESS"),
    tag_text("BLOCK", "VUV_MBLK_CORE"),
    tag_of("CODE", LONG),
    tag_array("SYS_CODE", LONG, 2),
    tag_text("SYS_CODE_TYPE", ""),
    tag_text("MSG", ""),
    tag_text("SYS_MSG", ""),
    tag_text("MSG_PREFIX", "% "),
};

constexpr s_tag_def map_tags[] = {
    tag_of("PROJECTION", LONG),
    tag_of("P0LON", DOUBLE),
    tag_of("P0LAT", DOUBLE),
};

// Nothing expands these templates; MAKE_DLL is not implemented. They name the installation's
// header and library directories, where an extension finds tamrel/tlx.h and libtamrelx.so.
constexpr s_tag_def make_dll_tags[] = {
    tag_from("COMPILE_DIRECTORY", STRING, TAG_TEMP_DIR),
    tag_text("COMPILER_NAME", "g++"),
    tag_prefixed_text("CC", "%G -m64 -c -O3 -fPIC -I{prefix}/include %X %C -o %O"),
    tag_prefixed_text("LD", "%G -m64 -shared -L{prefix}/lib -o %L %O %X -ltamrelx"),
};

constexpr std::string_view prefix_marker = "{prefix}";

// Replaces every marker, not just the first. With the prefix "/opt/x", "-I{prefix}/include"
// becomes "-I/opt/x/include".
std::string prefixed_text(const char* text, const std::string& install_dir) {
    std::string out = text;
    const std::string prefix = install_prefix(install_dir);
    size_t at = out.find(prefix_marker);
    while (at != std::string::npos) {
        out.replace(at, prefix_marker.size(), prefix);
        // The search resumes behind the inserted prefix (at 2 + 6 = 8 in that example). A prefix
        // that contained the marker itself would otherwise be expanded again without end.
        at = out.find(prefix_marker, at + prefix.size());
    }
    return out;
}

enum e_sysvar_kind : uint8_t {
    SV_NULL,     // the null value
    SV_NUMBER,   // a scalar of the row's type
    SV_BOOLEAN,  // BYTE of the boolean sub-kind
    SV_TEXT,     // STRING
    SV_PATH,     // the expanded search path
    SV_DLM_PATH,
    SV_STRUCT,   // an instance of a structure named like the variable
    SV_RESERVE,  // takes its index now, its value from a later row
    SV_BUILD,    // made by the row's function
};

using sysvar_builder = void (*)(c_sysvar_table&, c_struct_registry&, const s_sysvar_inputs&);

// One constant row. Fields a kind does not use keep their defaults, and the braced catalogue rows
// depend on the field order: {"!TRUE", SV_BOOLEAN, sysvar_fixed, BYTE, 1} sets type and then
// number.
struct s_sysvar_def {
    const char* name;
    e_sysvar_kind kind;
    uint32_t protection;
    int32_t type = UNDEFINED;
    double number = 0.0;
    const char* text = nullptr;
    std::span<const s_tag_def> tags = {};
    sysvar_builder build = nullptr;
};

constexpr s_sysvar_def number(const char* name, int32_t type, double value, uint32_t protection) {
    return {name, SV_NUMBER, protection, type, value};
}
constexpr s_sysvar_def text(const char* name, const char* value) {
    return {name, SV_TEXT, sysvar_fixed, STRING, 0.0, value};
}
constexpr s_sysvar_def structure(const char* name, std::span<const s_tag_def> tags, uint32_t protection) {
    return {name, SV_STRUCT, protection, STRUCT, 0.0, nullptr, tags};
}
// The protection of 0 is never applied, since define_row returns right after calling the builder.
// Any protection has to come from the builder.
constexpr s_sysvar_def built(const char* name, sysvar_builder build) {
    return {name, SV_BUILD, 0, UNDEFINED, 0.0, nullptr, {}, build};
}

// Definition order is index order. !MAP takes its index after !C and its value near the end;
// the graphics builders define !COLOR and !D .. !Z.
constexpr s_sysvar_def sysvar_catalogue[] = {
    {"!NULL", SV_NULL, sysvar_read_only},
    structure("!TL", tl_tags, sysvar_read_only),
    {"!PATH", SV_PATH, sysvar_fixed, STRING},
    {"!DLM_PATH", SV_DLM_PATH, sysvar_fixed, STRING},
    text("!DIR", ""),
    text("!HELP_PATH", ""),
    structure("!CONST", const_tags, sysvar_read_only),
    number("!PI", FLOAT, 3.141592653589793, sysvar_read_only),
    number("!DPI", DOUBLE, 3.141592653589793, sysvar_read_only),
    number("!DTOR", FLOAT, 0.017453292519943295, sysvar_read_only),
    number("!RADEG", FLOAT, 57.29577951308232, sysvar_read_only),
    number("!ORDER", LONG, 0, sysvar_fixed),
    number("!DEBUG_PROCESS_EVENTS", LONG, 1, sysvar_fixed),
    number("!C", LONG, 0, sysvar_shape_fixed),
    {"!MAP", SV_RESERVE, 0},
    number("!MORE", INT, 0, sysvar_fixed),
    text("!MSG_PREFIX", ""),
    text("!PROMPT", "TL> "),
    text("!STIME", ""),
    number("!QUIET", LONG, 0, sysvar_fixed),
    number("!QUIET_RESOLVE", LONG, 1, sysvar_fixed),
    number("!EDIT_INPUT", INT, 1, sysvar_fixed),
    number("!EXCEPT", INT, 1, sysvar_fixed),
    number("!ERR", LONG, 0, sysvar_fixed),
    number("!ERROR", LONG, 0, sysvar_fixed),
    text("!ERR_STRING", ""),
    text("!SYSERR_STRING", ""),
    number("!JOURNAL", LONG, 0, sysvar_fixed),
    {"!TRUE", SV_BOOLEAN, sysvar_fixed, BYTE, 1},
    {"!FALSE", SV_BOOLEAN, sysvar_fixed, BYTE, 0},
    structure("!VERSION", version_tags, sysvar_read_only),
    structure("!VALUES", values_tags, sysvar_read_only),
    structure("!WARN", warn_tags, sysvar_read_only),
    built("!COLOR", define_color_sysvar),
    structure("!CPU", cpu_tags, sysvar_fixed),
    built("!D", define_plot_sysvars),
    structure("!ERROR_STATE", error_state_tags, sysvar_fixed),
    structure("!MAP", map_tags, sysvar_read_only),
    structure("!MAKE_DLL", make_dll_tags, sysvar_fixed),
};

// "+<install>/lib", replaced by TL_PATH, else by VUV_PATH, when set and not empty.
std::string path_source(const s_sysvar_inputs& inputs) {
    std::string source;
    // Without an installation directory the default stays empty, so "/lib" at the file system's
    // root is never searched by accident.
    if (!inputs.install_dir.empty()) source = "+" + inputs.install_dir + "/lib";
    const c_host_text tl_path = get_env("TL_PATH");
    if (!tl_path.empty()) return std::string(tl_path.view());
    const c_host_text vuv_path = get_env("VUV_PATH");
    if (!vuv_path.empty()) return std::string(vuv_path.view());
    return source;
}

// define_row stores this text as it is, without the expansion that !PATH goes through. A
// TL_DLM_PATH that is set but empty counts as unset.
std::string dlm_path(const s_sysvar_inputs& inputs) {
    const c_host_text env = get_env("TL_DLM_PATH");
    if (!env.empty()) return std::string(env.view());
    return inputs.install_dir + "/lib64";
}

void define_row(c_sysvar_table& table, c_struct_registry& registry, const s_sysvar_def& row,
                const s_sysvar_inputs& inputs) {
    // Builder and structure rows leave before the shared code below, because they define their own
    // variables and do not want its protection step.
    if (row.kind == SV_BUILD) {
        row.build(table, registry, inputs);
        return;
    }
    if (row.kind == SV_STRUCT) {
        // The row's name serves twice, as the variable and as the structure, with the "!" kept in
        // both.
        define_struct_sysvar(table, registry, row.name, row.name, row.tags, row.protection, inputs);
        return;
    }
    // A name already in the table gives back its existing cell, so a repeated plain row would
    // overwrite the value and not add a variable.
    c_data& cell = table.cell(table.define_sysvar_cstr(row.name));
    switch (row.kind) {
    // Leaves before the protection step, so the cell stays undefined with its initial flags. On an
    // empty table !MAP gets index 14 here, and its structure row near the end finds the same index
    // again.
    case SV_RESERVE: return;
    case SV_NULL: cell.set_null(); break;
    case SV_NUMBER:
        // Gives the cell its type and room for the value first; the conversion then writes the
        // row's double into it as that type, which is how one field serves INT, LONG, FLOAT and
        // DOUBLE rows.
        cell.set_scalar_zero(row.type);
        convert_element(DOUBLE, &row.number, row.type, cell.address());
        break;
    case SV_BOOLEAN:
        // Made by hand because the boolean sub-kind has to be passed along with BYTE, which
        // set_scalar_zero has no argument for here.
        cell.make_scalar(BYTE, c_data::SUBKIND_BOOLEAN, nullptr);
        cell.value.u1 = row.number != 0.0 ? 1 : 0;
        break;
    case SV_TEXT: cell.set_string_cstr(row.text); break;
    case SV_PATH: expand_path(path_source(inputs).c_str(), 0, cell, nullptr); break;
    case SV_DLM_PATH: {
        const std::string value = dlm_path(inputs);
        cell.set_string(value.data(), uint32_t(value.size()));
        break;
    }
    default: break;
    }
    // Comes after the value so that the writes above work on an unprotected cell. Only the
    // protection bits are replaced; type and storage bits survive.
    apply_protection(cell, row.protection);
}

}  // namespace

// ---- the table -------------------------------------------------------------------------------------

void c_sysvar_table::init() {
    // Does nothing once the index has storage, which lets define_sysvar call it before each
    // definition.
    if (!sysvar_names.entries.data) sysvar_names.init(256);
}

void c_sysvar_table::clear() {
    // These point into the cells emptied below and would dangle. define_system_variables sets them
    // again.
    error_state = err = err_string = nullptr;
    for (uint32_t i = 0; i < sysvar_cells.size; ++i) sysvar_cells.at(i).undef();
    sysvar_cells.clear();
    sysvar_names.destroy();
    // Destroying the index took its storage away, so it is set up again for the next definition.
    init();
}

// Unlike clear, this leaves the name index without storage. find then reports every name as not
// defined, and a later define_sysvar starts the index afresh.
void c_sysvar_table::destroy() {
    error_state = err = err_string = nullptr;
    sysvar_cells.clear();
    sysvar_names.destroy();
}

uint32_t c_sysvar_table::define_sysvar(const char* name, uint32_t length) {
    init();
    // The interned upper-case pointer is the key, so "!pi" and "!PI" reach the same variable.
    const char* key = symbols().intern(name, length, true);
    uint32_t index = 0;
    if (sysvar_names.find(key, index)) return index;
    c_data& cell = sysvar_cells.push();
    cell.flags = sysvar_new_flags;
    // The new cell is the last one, so its position is the index. This holds only while cells and
    // names grow in step.
    index = sysvar_cells.size - 1;
    try {
        sysvar_names.insert(key, index);
    } catch (...) {
        // Takes the cell back if the name could not be entered. With 5 cells present, a failed
        // insert at index 5 returns the count to 5, and the next new name gets index 5 and not 6.
        sysvar_cells.pop(1);
        throw;
    }
    return index;
}

uint32_t c_sysvar_table::define_sysvar_cstr(const char* name) {
    return define_sysvar(name, uint32_t(std::strlen(name)));
}

// The returned pointer stays good while further variables are defined, because cells do not move,
// but not beyond clear or destroy.
c_data* c_sysvar_table::find(const char* name) {
    if (!global_symbols || !sysvar_names.entries.data) return nullptr;
    c_string<64> key;
    // Works on a copy, as the upper-casing below is done in place and the caller's text is const.
    key.assign_cstr(name);
    char* t = key.text();
    for (uint32_t i = 0; i < key.length(); ++i) t[i] = ascii_upper(t[i]);
    // define_sysvar interns every name it enters, so a name unknown to the symbol table cannot be
    // a variable.
    const char* symbol = global_symbols->find(key.text());
    // symbol belongs to the symbol table and not to key, so key can go before the index is
    // searched. Releasing it here covers both returns.
    key.release();
    uint32_t index = 0;
    if (!symbol || !sysvar_names.find(symbol, index)) return nullptr;
    return &sysvar_cells.at(index);
}

c_data& c_sysvar_table::sysvar(const char* name) {
    c_data* cell = find(name);
    if (!cell) raise_error_text(E_NOSYS, name);
    return *cell;
}

void* c_sysvar_table::sysvar_tag_address(const char* name, const char* tag) {
    c_data& cell = sysvar(name);
    // A tag has a single address only in a scalar structure; arrays of structures and other types
    // are refused.
    if (!cell.is_scalar() || cell.type() != STRUCT || !cell.desc()) raise_error_text(E_INTERN, "not a structure");
    const c_struct_desc* d = cell.desc();
    const int32_t t = d->tag_index_text(tag);
    if (t < 0) raise_error_text(E_INTERN, "tag not found");
    // The result points straight into the variable's instance, so it must not be kept once the
    // variable gets a new value or the table is cleared.
    return static_cast<uint8_t*>(cell.address()) + d->tag_view(uint32_t(t)).offset;
}

// ---- structures ------------------------------------------------------------------------------------

c_struct_desc* define_struct(c_struct_registry& registry, const char* interned_name, int64_t& index,
                             c_struct_desc**& slot) {
    // A null slot afterwards is the sign that the name already has a definition.
    c_struct_desc* d = registry.struct_slot(interned_name, index, slot);
    if (!slot) {
        // The name is taken: the fixed definitions need a cleared table.
        raise_error(E_INTERN);
    }
    // From here the caller answers for d: it fills it and publishes it into slot, or frees it if
    // filling fails.
    d->ref_count = 1;
    return d;
}

// Host sources are settled first and ignore the record's number, values and bits; only TAG_VALUE
// goes on to the shape and value code below.
void make_tag_value(const s_tag_def& tag, const s_sysvar_inputs& inputs, c_data& out) {
    switch (tag.source) {
    case TAG_INSTALL_DIR: out.set_string(inputs.install_dir.data(), uint32_t(inputs.install_dir.size())); return;
    case TAG_TEMP_DIR: out.set_string(inputs.temp_dir.data(), uint32_t(inputs.temp_dir.size())); return;
    // One matching bit of the mask is enough, and the result is 1 or 0, never the bits themselves.
    case TAG_CPU_VECTOR: out.set_long((inputs.host_features & HOST_VECTOR_MASK) ? 1 : 0); return;
    case TAG_CPU_PROCESSORS: out.set_long(inputs.processors); return;
    case TAG_PREFIXED_TEXT: {
        const std::string text = prefixed_text(tag.text, inputs.install_dir);
        out.set_string(text.data(), uint32_t(text.size()));
        return;
    }
    case TAG_VALUE: break;
    }
    if (tag.extent1 == 0) {
        if (tag.type == STRING) {
            out.set_string_cstr(tag.text ? tag.text : "");
            return;
        }
        out.make_scalar(tag.type, tag.subkind, nullptr);
        // A bit pattern comes before values, and values before number. Copying raw bytes keeps a
        // NaN's payload, which a conversion might change. FLOAT takes the first 4 bytes of the
        // 64-bit field, the low half on a little-endian host, so 0x7F800000 arrives whole.
        if (tag.bits) std::memcpy(out.address(), &tag.bits, size_t(type_size(tag.type)));
        else if (tag.values) write_element(tag.type, out.address(), tag.values, tag.value_count, 0);
        else convert_element(DOUBLE, &tag.number, tag.type, out.address());
        return;
    }
    if (tag.extent2) {
        const int64_t extents[2] = {tag.extent1, tag.extent2};
        out.make_array_extents_typed(tag.type, tag.subkind, nullptr, 2, extents, false);
    } else {
        out.make_vector_typed(tag.type, tag.subkind, nullptr, tag.extent1, false);
    }
    if (!tag.values) return;
    const bool complex = tag.type == COMPLEX || tag.type == DCOMPLEX;
    // Complex values are counted in pairs, rounded up: 3 doubles make 2 elements, the second with
    // an imaginary part of 0.
    const uint32_t n = complex ? (tag.value_count + 1) / 2 : tag.value_count;
    auto* data = static_cast<uint8_t*>(out.address());
    // Stops at whichever ends first, the values or the array. A 3 by 2 tag takes at most 6
    // elements, and surplus values are ignored.
    for (uint32_t i = 0; i < n && i < tag.extent1 * (tag.extent2 ? tag.extent2 : 1); ++i)
        write_element(tag.type, data + size_t(i) * size_t(type_size(tag.type)), tag.values, tag.value_count, i);
}

c_struct_desc* define_struct_tags(c_struct_registry& registry, const char* name, std::span<const s_tag_def> tags,
                                  uint32_t extra_flags) {
    int64_t index = -1;
    c_struct_desc** slot = nullptr;
    c_struct_desc* d = define_struct(registry, symbols().intern_cstr(name, true), index, slot);
    // Templates only need to supply type and shape, so empty inputs do. Host-dependent values
    // enter later, in set_struct_value.
    const s_sysvar_inputs none;
    try {
        d->reserve_tags(uint32_t(tags.size()));
        for (const s_tag_def& tag : tags) {
            c_data templ;
            try {
                make_tag_value(tag, none, templ);
                d->add_named_tag(symbols().intern_cstr(tag.name, true), templ);
            } catch (...) {
                // The template is released by hand on both ways out, here before the exception
                // travels on and below after the tag has been added.
                templ.release();
                throw;
            }
            templ.release();
        }
        // The flags must be in place before publishing, which makes the definition reachable under
        // its name.
        d->flags |= extra_flags;
        d->publish(slot);
    } catch (...) {
        // The exception may come before or after d reached its slot. Once it is in the slot the
        // registry refers to it, so only an unpublished d is freed.
        if (slot && *slot != d) d->free();
        throw;
    }
    // Stands outside the try block: a failure here leaves the published definition in place.
    d->register_layout();
    return d;
}

void set_struct_value(c_data& cell, c_struct_desc* d, std::span<const s_tag_def> tags,
                      const s_sysvar_inputs& inputs) {
    cell.set_struct(d);
    // Holds the temporary values until the function leaves, so a throw from a later tag still
    // releases the earlier ones.
    s_cell_block values(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        // The zeroed instance already holds zeros and empty strings.
        if (is_zero_tag(tags[i])) continue;
        make_tag_value(tags[i], inputs, values[i]);
        // The position in tags is used as the tag index, so tags must be the list d was defined
        // from, in the same order.
        store_tag(cell, uint32_t(i), values[i]);
    }
}

uint32_t define_struct_sysvar(c_sysvar_table& table, c_struct_registry& registry, const char* var_name,
                              const char* struct_name, std::span<const s_tag_def> tags, uint32_t protection,
                              const s_sysvar_inputs& inputs) {
    // The index is taken before the structure is made. If the structure's name turns out to be
    // taken, the error leaves a variable without a value behind.
    const uint32_t index = table.define_sysvar_cstr(var_name);
    c_struct_desc* d = define_struct_tags(registry, struct_name, tags, 0);
    c_data& cell = table.cell(index);
    set_struct_value(cell, d, tags, inputs);
    apply_protection(cell, protection);
    return index;
}

// ---- the definition routine ------------------------------------------------------------------------

s_sysvar_inputs host_sysvar_inputs(const char* install_dir) {
    s_sysvar_inputs in;
    // A null directory becomes the empty text, since a std::string cannot be assigned from a null
    // pointer.
    in.install_dir = install_dir ? install_dir : "";
    in.temp_dir = std::string(temp_dir().view());
    const s_host_info* host = host_info();
    in.processors = host->processor_count;
    in.host_features = host->features;
    return in;
}

void define_system_variables(c_sysvar_table& table, c_struct_registry& registry, const s_sysvar_inputs& inputs) {
    table.init();
    define_early_structs(registry);
    for (const s_sysvar_def& row : sysvar_catalogue) {
        define_row(table, registry, row, inputs);
        // Set inside the loop, so the !ERROR_STATE cell is already known while the rows after it
        // are defined; err and err_string are found only after the last row.
        if (std::strcmp(row.name, "!ERROR_STATE") == 0) table.error_state = table.find(row.name);
    }
    table.err = table.find("!ERR");
    table.err_string = table.find("!ERR_STRING");
    define_late_structs_and_classes(registry);
}

}  // namespace tl
