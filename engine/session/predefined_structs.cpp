#include "session/predefined_structs.h"

#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "objects/class_def.h"
#include "session/system_variables.h"

#include <cstring>
#include <span>

namespace tl {

s_builtin_classes builtin_classes;

namespace {

// ---- predefined structures -------------------------------------------------------------------------

constexpr s_tag_def size_tags[] = {
    tag_text("TYPE_NAME", ""), tag_text("STRUCTURE_NAME", ""), tag_of("TYPE", INT), tag_of("FILE_LUN", INT),
    tag_of("FILE_OFFSET", LONG), tag_of("N_ELEMENTS", LONG), tag_of("N_DIMENSIONS", LONG),
    tag_array("DIMENSIONS", LONG, 8),
};
constexpr s_tag_def size64_tags[] = {
    tag_text("TYPE_NAME", ""), tag_text("STRUCTURE_NAME", ""), tag_of("TYPE", INT), tag_of("FILE_LUN", INT),
    tag_of("FILE_OFFSET", LONG64), tag_of("N_ELEMENTS", LONG64), tag_of("N_DIMENSIONS", LONG),
    tag_array("DIMENSIONS", LONG64, 8),
};
constexpr s_tag_def memory_tags[] = {
    tag_of("CURRENT", LONG), tag_of("NUM_ALLOC", LONG), tag_of("NUM_FREE", LONG), tag_of("HIGHWATER", LONG),
};
constexpr s_tag_def memory64_tags[] = {
    tag_of("CURRENT", LONG64), tag_of("NUM_ALLOC", LONG64), tag_of("NUM_FREE", LONG64), tag_of("HIGHWATER", LONG64),
};
constexpr s_tag_def fstat_tags[] = {
    tag_of("UNIT", LONG), tag_text("NAME", ""), tag_boolean("OPEN"), tag_boolean("ISATTY"),
    tag_boolean("ISAGUI"), tag_boolean("INTERACTIVE"), tag_boolean("XDR"), tag_boolean("COMPRESS"),
    tag_boolean("READ"), tag_boolean("WRITE"), tag_of("ATIME", LONG64), tag_of("CTIME", LONG64),
    tag_of("MTIME", LONG64), tag_of("TRANSFER_COUNT", LONG), tag_of("CUR_PTR", LONG), tag_of("SIZE", LONG),
    tag_of("REC_LEN", LONG),
};
// The times are LONG here and LONG64 in FSTAT, the counts the other way round.
constexpr s_tag_def fstat64_tags[] = {
    tag_of("UNIT", LONG), tag_text("NAME", ""), tag_boolean("OPEN"), tag_boolean("ISATTY"),
    tag_boolean("ISAGUI"), tag_boolean("INTERACTIVE"), tag_boolean("XDR"), tag_boolean("COMPRESS"),
    tag_boolean("READ"), tag_boolean("WRITE"), tag_of("ATIME", LONG), tag_of("CTIME", LONG),
    tag_of("MTIME", LONG), tag_of("TRANSFER_COUNT", LONG64), tag_of("CUR_PTR", LONG64), tag_of("SIZE", LONG64),
    tag_of("REC_LEN", LONG64),
};
constexpr s_tag_def file_info_tags[] = {
    tag_text("NAME", ""), tag_boolean("EXISTS"), tag_boolean("READ"), tag_boolean("WRITE"),
    tag_boolean("EXECUTE"), tag_boolean("REGULAR"), tag_boolean("DIRECTORY"), tag_boolean("BLOCK_SPECIAL"),
    tag_boolean("CHARACTER_SPECIAL"), tag_boolean("NAMED_PIPE"), tag_boolean("SETGID"), tag_boolean("SETUID"),
    tag_boolean("SOCKET"), tag_boolean("STICKY_BIT"), tag_boolean("SYMLINK"), tag_boolean("DANGLING_SYMLINK"),
    tag_of("MODE", LONG), tag_of("ATIME", LONG64), tag_of("CTIME", LONG64), tag_of("MTIME", LONG64),
    tag_of("SIZE", LONG64),
};
constexpr s_tag_def machar_tags[] = {
    tag_of("IBETA", LONG), tag_of("IT", LONG), tag_of("IRND", LONG), tag_of("NGRD", LONG),
    tag_of("MACHEP", LONG), tag_of("NEGEP", LONG), tag_of("IEXP", LONG), tag_of("MINEXP", LONG),
    tag_of("MAXEXP", LONG), tag_of("EPS", FLOAT), tag_of("EPSNEG", FLOAT), tag_of("XMIN", FLOAT),
    tag_of("XMAX", FLOAT),
};
constexpr s_tag_def dmachar_tags[] = {
    tag_of("IBETA", LONG), tag_of("IT", LONG), tag_of("IRND", LONG), tag_of("NGRD", LONG),
    tag_of("MACHEP", LONG), tag_of("NEGEP", LONG), tag_of("IEXP", LONG), tag_of("MINEXP", LONG),
    tag_of("MAXEXP", LONG), tag_of("EPS", DOUBLE), tag_of("EPSNEG", DOUBLE), tag_of("XMIN", DOUBLE),
    tag_of("XMAX", DOUBLE),
};
constexpr s_tag_def traceback_tags[] = {
    tag_text("ROUTINE", ""), tag_text("FILENAME", ""), tag_of("LINE", LONG), tag_of("LEVEL", LONG),
    tag_boolean("IS_FUNCTION"), tag_boolean("METHOD"), tag_boolean("RESTORED"), tag_boolean("SYSTEM"),
};
constexpr s_tag_def widget_geometry_tags[] = {
    tag_of("XOFFSET", FLOAT), tag_of("YOFFSET", FLOAT), tag_of("XSIZE", FLOAT), tag_of("YSIZE", FLOAT),
    tag_of("SCR_XSIZE", FLOAT), tag_of("SCR_YSIZE", FLOAT), tag_of("DRAW_XSIZE", FLOAT),
    tag_of("DRAW_YSIZE", FLOAT), tag_of("MARGIN", FLOAT), tag_of("XPAD", FLOAT), tag_of("YPAD", FLOAT),
    tag_of("SPACE", FLOAT),
};
constexpr s_tag_def widget_version_tags[] = {tag_text("STYLE", ""), tag_text("TOOLKIT", ""), tag_text("RELEASE", "")};

// Every widget event record starts with these three.
#define TL_WIDGET_HEAD tag_of("ID", LONG), tag_of("TOP", LONG), tag_of("HANDLER", LONG)
constexpr s_tag_def widget_plain_tags[] = {TL_WIDGET_HEAD};
constexpr s_tag_def widget_base_tags[] = {TL_WIDGET_HEAD, tag_of("X", LONG), tag_of("Y", LONG)};
constexpr s_tag_def widget_button_tags[] = {TL_WIDGET_HEAD, tag_of("SELECT", LONG)};
constexpr s_tag_def widget_combobox_tags[] = {TL_WIDGET_HEAD, tag_of("INDEX", LONG), tag_text("STR", "")};
constexpr s_tag_def widget_draw_tags[] = {
    TL_WIDGET_HEAD,        tag_of("TYPE", INT),      tag_of("X", LONG),      tag_of("Y", LONG),
    tag_of("PRESS", BYTE), tag_of("RELEASE", BYTE),  tag_of("CLICKS", LONG), tag_of("MODIFIERS", LONG),
    tag_of("CH", BYTE),    tag_of("KEY", LONG),
};
constexpr s_tag_def widget_drop_tags[] = {
    TL_WIDGET_HEAD,   tag_of("DRAG_ID", LONG), tag_of("POSITION", LONG),
    tag_of("X", LONG), tag_of("Y", LONG),      tag_of("MODIFIERS", LONG),
};
constexpr s_tag_def widget_index_tags[] = {TL_WIDGET_HEAD, tag_of("INDEX", LONG)};
constexpr s_tag_def widget_focus_tags[] = {TL_WIDGET_HEAD, tag_of("ENTER", INT)};
constexpr s_tag_def widget_list_tags[] = {TL_WIDGET_HEAD, tag_of("INDEX", LONG), tag_of("CLICKS", LONG)};
constexpr s_tag_def widget_slider_tags[] = {TL_WIDGET_HEAD, tag_of("VALUE", LONG), tag_of("DRAG", INT)};
constexpr s_tag_def widget_text_ch_tags[] = {
    TL_WIDGET_HEAD, tag_of("TYPE", INT), tag_of("OFFSET", LONG), tag_of("CH", BYTE)};
constexpr s_tag_def widget_text_str_tags[] = {
    TL_WIDGET_HEAD, tag_of("TYPE", INT), tag_of("OFFSET", LONG), tag_text("STR", "")};
constexpr s_tag_def widget_text_del_tags[] = {
    TL_WIDGET_HEAD, tag_of("TYPE", INT), tag_of("OFFSET", LONG), tag_of("LENGTH", LONG)};
constexpr s_tag_def widget_iconify_tags[] = {TL_WIDGET_HEAD, tag_of("ICONIFIED", INT)};
#undef TL_WIDGET_HEAD

#define TL_RGB(name) tag_array(name, INT, 3)
constexpr s_tag_def widget_system_colors_tags[] = {
    TL_RGB("DARK_SHADOW_3D"), TL_RGB("FACE_3D"),          TL_RGB("LIGHT_EDGE_3D"),  TL_RGB("LIGHT_3D"),
    TL_RGB("SHADOW_3D"),      TL_RGB("ACTIVE_BORDER"),    TL_RGB("ACTIVE_CAPTION"), TL_RGB("APP_WORKSPACE"),
    TL_RGB("DESKTOP"),        TL_RGB("BUTTON_TEXT"),      TL_RGB("CAPTION_TEXT"),   TL_RGB("GRAY_TEXT"),
    TL_RGB("HIGHLIGHT"),      TL_RGB("HIGHLIGHT_TEXT"),   TL_RGB("INACTIVE_BORDER"), TL_RGB("INACTIVE_CAPTION"),
    TL_RGB("INACTIVE_CAPTION_TEXT"), TL_RGB("TOOLTIP_BK"), TL_RGB("TOOLTIP_TEXT"),   TL_RGB("MENU"),
    TL_RGB("MENU_TEXT"),      TL_RGB("SCROLLBAR"),        TL_RGB("WINDOW_BK"),      TL_RGB("WINDOW_FRAME"),
    TL_RGB("WINDOW_TEXT"),
};
#undef TL_RGB

struct s_struct_row {
    const char* name;
    std::span<const s_tag_def> tags;
};

// Made before the system variables.
constexpr s_struct_row early_structs[] = {
    {"VUV_SIZE", size_tags},
    {"VUV_SIZE64", size64_tags},
    {"VUV_MEMORY", memory_tags},
    {"VUV_MEMORY64", memory64_tags},
};

constexpr s_struct_row late_structs[] = {
    {"FSTAT", fstat_tags},
    {"FSTAT64", fstat64_tags},
    {"FILE_INFO", file_info_tags},
    {"MACHAR", machar_tags},
    {"DMACHAR", dmachar_tags},
    {"VUV_TRACEBACK", traceback_tags},
    {"WIDGET_GEOMETRY", widget_geometry_tags},
    {"WIDGET_VERSION", widget_version_tags},
    {"WIDGET_NOEVENT", widget_plain_tags},
    {"WIDGET_TIMER", widget_plain_tags},
    {"WIDGET_BASE", widget_base_tags},
    {"WIDGET_BUTTON", widget_button_tags},
    {"WIDGET_COMBOBOX", widget_combobox_tags},
    {"WIDGET_DRAW", widget_draw_tags},
    {"WIDGET_DROP", widget_drop_tags},
    {"WIDGET_DROPLIST", widget_index_tags},
    {"WIDGET_KBRD_FOCUS", widget_focus_tags},
    {"WIDGET_KILL_REQUEST", widget_plain_tags},
    {"WIDGET_LIST", widget_list_tags},
    {"WIDGET_SLIDER", widget_slider_tags},
    {"WIDGET_TEXT_CH", widget_text_ch_tags},
    {"WIDGET_TEXT_STR", widget_text_str_tags},
    {"WIDGET_TEXT_DEL", widget_text_del_tags},
    {"WIDGET_TLB_ICONIFY", widget_iconify_tags},
    {"WIDGET_TLB_MOVE", widget_base_tags},
    {"WIDGET_SYSTEM_COLORS", widget_system_colors_tags},
};

// ---- built-in classes -------------------------------------------------------------------------------

// Hidden fields hold native handles the class implementations manage.
#define TL_HIDDEN(name) tag_of(name, ULONG64)
constexpr s_tag_def obj_tags[] = {TL_HIDDEN("__OBJ__")};
constexpr s_tag_def container_tags[] = {TL_HIDDEN("__VUV_CONTAINER__")};
constexpr s_tag_def list_tags[] = {TL_HIDDEN("__OBJ__"), TL_HIDDEN("__VUV_CONTAINER__")};
constexpr s_tag_def hash_tags[] = {TL_HIDDEN("__OBJ__"), TL_HIDDEN("__HASH__")};
constexpr s_tag_def monitor_tags[] = {TL_HIDDEN("REP")};
constexpr s_tag_def url_tags[] = {
    TL_HIDDEN("CURLPTR"),        tag_text("URL_SCHEME", ""), tag_text("URL_HOSTNAME", ""),
    tag_text("URL_PATH", ""),    tag_text("URL_PORT", ""),   tag_text("URL_QUERY", ""),
    tag_text("URL_USERNAME", ""), tag_text("URL_PASSWORD", ""),
};
constexpr s_tag_def dom_tags[] = {TL_HIDDEN("__DOM__")};
constexpr s_tag_def dom_iterator_tags[] = {TL_HIDDEN("__DOM__"), TL_HIDDEN("__ITER__"), TL_HIDDEN("__FILT__")};
constexpr s_tag_def dom_node_tags[] = {TL_HIDDEN("__DOM__"), TL_HIDDEN("__NODE__")};
constexpr s_tag_def dom_list_tags[] = {TL_HIDDEN("__DOM__"), TL_HIDDEN("__LIST__")};
constexpr s_tag_def dom_map_tags[] = {TL_HIDDEN("__DOM__"), TL_HIDDEN("__NMAP__")};
constexpr s_tag_def dom_walker_tags[] = {TL_HIDDEN("__DOM__"), TL_HIDDEN("__TREE__"), TL_HIDDEN("__FILT__")};
#define TL_DOM_NODE(name) {TL_HIDDEN("__DOM__"), TL_HIDDEN("__NODE__"), TL_HIDDEN(name)}
constexpr s_tag_def dom_attr_tags[] = TL_DOM_NODE("__ATTR__");
constexpr s_tag_def dom_chardata_tags[] = TL_DOM_NODE("__CHAR__");
constexpr s_tag_def dom_document_tags[] = TL_DOM_NODE("__DOCU__");
constexpr s_tag_def dom_fragment_tags[] = TL_DOM_NODE("__FRAG__");
constexpr s_tag_def dom_doctype_tags[] = TL_DOM_NODE("__TYPE__");
constexpr s_tag_def dom_element_tags[] = TL_DOM_NODE("__ELEM__");
constexpr s_tag_def dom_entity_tags[] = TL_DOM_NODE("__ENTI__");
constexpr s_tag_def dom_entityref_tags[] = TL_DOM_NODE("__EREF__");
constexpr s_tag_def dom_notation_tags[] = TL_DOM_NODE("__NOTA__");
constexpr s_tag_def dom_procinst_tags[] = TL_DOM_NODE("__PROC__");
#undef TL_DOM_NODE
constexpr s_tag_def dom_comment_tags[] = {
    TL_HIDDEN("__DOM__"), TL_HIDDEN("__NODE__"), TL_HIDDEN("__CHAR__"), TL_HIDDEN("__COMM__")};
constexpr s_tag_def dom_text_tags[] = {
    TL_HIDDEN("__DOM__"), TL_HIDDEN("__NODE__"), TL_HIDDEN("__CHAR__"), TL_HIDDEN("__TEXT__")};
constexpr s_tag_def dom_cdata_tags[] = {
    TL_HIDDEN("__DOM__"), TL_HIDDEN("__NODE__"), TL_HIDDEN("__CHAR__"), TL_HIDDEN("__TEXT__"), TL_HIDDEN("__CDAT__")};
constexpr s_tag_def sax_tags[] = {
    TL_HIDDEN("SAXPTR"), tag_of("ZUDAVEZORARVERSION", INT), tag_of("VALIDATION_MODE", INT),
    tag_of("HALT_PROCESSING", INT), tag_text("FILENAME", ""),
};
#undef TL_HIDDEN

constexpr uint32_t sys = struct_mark_system;
constexpr uint32_t sys_class = struct_mark_system | struct_mark_class;
constexpr uint32_t plain_class = struct_mark_class;
// The classes that keep native handles in their hidden tags; their subclasses inherit the mark.
constexpr uint32_t sys_handle_class = sys_class | STRUCT_HIDDEN_HANDLES;
constexpr uint32_t plain_handle_class = plain_class | STRUCT_HIDDEN_HANDLES;

constexpr e_class_native_kind no_native = CLASS_NATIVE_NONE;

// Where a class's index is recorded for the modules that make or recognise its objects.
enum e_class_record : uint8_t {
    RECORD_NONE,
    RECORD_OBJECT,
    RECORD_CONTAINER,
    RECORD_LIST,
    RECORD_HASH,
    RECORD_ORDEREDHASH,
    RECORD_DICTIONARY,
    RECORD_URL,
    RECORD_SAX,
};

struct s_parent {
    const char* name;
    int64_t offset;  // of the superclass's tags in the instance
};

struct s_class_row {
    const char* name;
    std::span<const s_tag_def> tags;
    uint32_t marks;
    s_parent parents[2];
    e_class_native_kind native_kind;
    e_class_record record;
};

// Definition order: every superclass before its subclasses.
constexpr s_class_row class_table[] = {
    {"VUV_OBJECT", obj_tags, sys, {}, no_native, RECORD_OBJECT},
    {"VUV_CONTAINER", container_tags, sys_handle_class, {}, CLASS_NATIVE_CONTAINER, RECORD_CONTAINER},
    {"LIST", list_tags, sys_handle_class, {{"VUV_OBJECT", 0}, {"VUV_CONTAINER", 8}}, CLASS_NATIVE_LIST, RECORD_LIST},
    {"HASH", hash_tags, sys_handle_class, {{"VUV_OBJECT", 0}}, CLASS_NATIVE_HASH, RECORD_HASH},
    {"ORDEREDHASH", hash_tags, sys_class, {{"HASH", 0}}, CLASS_NATIVE_ORDEREDHASH, RECORD_ORDEREDHASH},
    {"DICTIONARY", hash_tags, sys_class, {{"HASH", 0}}, CLASS_NATIVE_DICTIONARY, RECORD_DICTIONARY},
    {"VUV_VARIABLE", obj_tags, sys_class, {}, no_native, RECORD_NONE},
    {"VUV_NUMBER", obj_tags, sys_class, {{"VUV_VARIABLE", 0}}, no_native, RECORD_NONE},
    {"VUV_STRING", obj_tags, sys_class, {{"VUV_VARIABLE", 0}}, no_native, RECORD_NONE},
    {"VUV_POINTER", obj_tags, sys_class, {{"VUV_VARIABLE", 0}}, no_native, RECORD_NONE},
    {"VUV_INTEGER", obj_tags, sys_class, {{"VUV_NUMBER", 0}}, no_native, RECORD_NONE},
    {"VUV_BYTE", obj_tags, sys_class, {{"VUV_INTEGER", 0}}, no_native, RECORD_NONE},
    {"VUV_SBYTE", obj_tags, sys_class, {{"VUV_INTEGER", 0}}, no_native, RECORD_NONE},
    {"VUV_INT", obj_tags, sys_class, {{"VUV_INTEGER", 0}}, no_native, RECORD_NONE},
    {"VUV_UINT", obj_tags, sys_class, {{"VUV_INTEGER", 0}}, no_native, RECORD_NONE},
    {"VUV_LONG", obj_tags, sys_class, {{"VUV_INTEGER", 0}}, no_native, RECORD_NONE},
    {"VUV_ULONG", obj_tags, sys_class, {{"VUV_INTEGER", 0}}, no_native, RECORD_NONE},
    {"VUV_LONG64", obj_tags, sys_class, {{"VUV_INTEGER", 0}}, no_native, RECORD_NONE},
    {"VUV_ULONG64", obj_tags, sys_class, {{"VUV_INTEGER", 0}}, no_native, RECORD_NONE},
    {"VUV_FLOAT", obj_tags, sys_class, {{"VUV_NUMBER", 0}}, no_native, RECORD_NONE},
    {"VUV_DOUBLE", obj_tags, sys_class, {{"VUV_NUMBER", 0}}, no_native, RECORD_NONE},
    {"VUV_COMPLEX", obj_tags, sys_class, {{"VUV_NUMBER", 0}}, no_native, RECORD_NONE},
    {"VUV_DCOMPLEX", obj_tags, sys_class, {{"VUV_NUMBER", 0}}, no_native, RECORD_NONE},
    {"RIVIVUVURORURUZAR", monitor_tags, sys_handle_class, {}, no_native, RECORD_NONE},
    {"ZIZEZURIV", url_tags, sys_handle_class, {}, no_native, RECORD_URL},
    {"TIMER", obj_tags, sys_class, {}, no_native, RECORD_NONE},
    // The XML classes are classes but not system definitions, so HELP lists them.
    {"VUVXMLDOMOBJECT", dom_tags, plain_handle_class, {}, no_native, RECORD_NONE},
    {"VUVXMLDOMNODEITERATOR", dom_iterator_tags, plain_class, {{"VUVXMLDOMOBJECT", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMNODE", dom_node_tags, plain_class, {{"VUVXMLDOMOBJECT", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMNODELIST", dom_list_tags, plain_class, {{"VUVXMLDOMOBJECT", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMNAMEDNODEMAP", dom_map_tags, plain_class, {{"VUVXMLDOMOBJECT", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMTREEWALKER", dom_walker_tags, plain_class, {{"VUVXMLDOMOBJECT", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMATTR", dom_attr_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMCHARACTERDATA", dom_chardata_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VOZEDIDAZOVARUVERUZ", dom_document_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VOZEDIDAZOVARUVERUZFRAGMENT", dom_fragment_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VOZEDIDAZOVARUVERUZTYPE", dom_doctype_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMELEMENT", dom_element_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMENTITY", dom_entity_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMENTITYREFERENCE", dom_entityref_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMNOTATION", dom_notation_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMPROCESSINGINSTRUCTION", dom_procinst_tags, plain_class, {{"VUVXMLDOMNODE", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMCOMMENT", dom_comment_tags, plain_class, {{"VUVXMLDOMCHARACTERDATA", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMTEXT", dom_text_tags, plain_class, {{"VUVXMLDOMCHARACTERDATA", 0}}, no_native, RECORD_NONE},
    {"VUVXMLDOMCDATASECTION", dom_cdata_tags, plain_class, {{"VUVXMLDOMTEXT", 0}}, no_native, RECORD_NONE},
    {"ZUDAVEZORAR", sax_tags, plain_handle_class, {}, no_native, RECORD_SAX},
};

c_symbol_table& symbols() {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    return *global_symbols;
}

int64_t struct_index_of(c_struct_registry& registry, const char* name) {
    uint32_t index = 0;
    if (!registry.names.find(symbols().intern_cstr(name, true), index) || !registry.at(index))
        raise_error_text(E_INTERN, "superclass not defined");
    return index;
}

void record_class(const s_class_row& row, int64_t index, c_struct_registry& registry) {
    switch (row.record) {
    case RECORD_OBJECT:
        builtin_classes.object = index;
        registry.object_class_index = index;
        break;
    case RECORD_CONTAINER:
        builtin_classes.container = index;
        builtin_classes.container_missing.set_null();
        break;
    case RECORD_LIST:
        builtin_classes.list = index;
        builtin_classes.list_missing.set_null();
        break;
    case RECORD_HASH: builtin_classes.hash = index; break;
    case RECORD_ORDEREDHASH: builtin_classes.orderedhash = index; break;
    case RECORD_DICTIONARY: builtin_classes.dictionary = index; break;
    case RECORD_URL: builtin_classes.url = index; break;
    case RECORD_SAX: builtin_classes.sax = index; break;
    case RECORD_NONE: break;
    }
}

void define_class(c_struct_registry& registry, const s_class_row& row) {
    int64_t index = -1;
    c_struct_desc** slot = nullptr;
    c_struct_desc* d = define_struct(registry, symbols().intern_cstr(row.name, true), index, slot);
    const s_sysvar_inputs none;
    try {
        d->reserve_tags(uint32_t(row.tags.size()));
        for (const s_tag_def& tag : row.tags) {
            c_data templ;
            try {
                make_tag_value(tag, none, templ);
                d->add_named_tag(symbols().intern_cstr(tag.name, true), templ);
            } catch (...) {
                templ.release();
                throw;
            }
            templ.release();
        }
        for (const s_parent& p : row.parents)
            if (p.name) d->add_inherited(int32_t(struct_index_of(registry, p.name)), p.offset);
        // After the superclasses: inheriting copies the parent's native kind and offset.
        if (row.native_kind != CLASS_NATIVE_NONE) {
            d->native_kind = row.native_kind;
            d->native_data_offset = 0;
        }
        d->flags |= row.marks;
        d->publish(slot);
    } catch (...) {
        if (*slot != d) d->free();
        throw;
    }
    d->register_layout();
    record_class(row, index, registry);
}

void define_rows(c_struct_registry& registry, std::span<const s_struct_row> rows) {
    for (const s_struct_row& row : rows) define_struct_tags(registry, row.name, row.tags, struct_mark_system);
}

}  // namespace

void define_early_structs(c_struct_registry& registry) { define_rows(registry, early_structs); }

void define_late_structs_and_classes(c_struct_registry& registry) {
    define_rows(registry, late_structs);
    define_builtin_classes(registry);
}

void define_builtin_classes(c_struct_registry& registry) {
    for (const s_class_row& row : class_table) define_class(registry, row);
}

}  // namespace tl
