/*
 * Checks the structures and classes that exist before any user code runs: their tags, marks,
 * superclasses, native kinds and order of definition. The fixture defines everything anew for each
 * test, and the helpers go from a name to its index in the registry and from there to the
 * descriptor. Order matters because other modules keep class indices, so the last test demands the
 * same indices after a reset. Expected values sit in tables, and a changed definition needs its
 * row changed too.
 */
#include "session/predefined_structs.h"

#include "core/struct_desc.h"
#include "objects/class_def.h"
#include "session/sysvar_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl::test {
namespace {

struct Predefined : SysvarFixture {
    void SetUp() override {
        SysvarFixture::SetUp();
        define();
    }
    // Gives -1 both for a name the registry does not know and for an index that holds no
    // descriptor. The result is signed and wider than the registry's own index to make room for
    // that value.
    int64_t index_of(const char* name) {
        uint32_t i = 0;
        if (!registry.names.find(global_symbols->intern_cstr(name, true), i) || !registry.at(i)) return -1;
        return i;
    }
    // The name must be a defined one; index_of is the way to ask whether it is.
    c_struct_desc& desc(const char* name) {
        const int64_t i = index_of(name);
        EXPECT_GE(i, 0) << name;
        return *registry.at(i);
    }
    // A missing tag gives -1, so in the table test it fails like a wrong type, with structure and
    // tag named in the output.
    int32_t tag_type(const char* s, const char* tag) {
        const c_struct_desc& d = desc(s);
        const int32_t t = d.tag_index_text(tag);
        return t < 0 ? -1 : d.tag_template(uint32_t(t)).type();
    }
};

TEST_F(Predefined, Structures) {
    // The number of tags with the first and last name catches a tag that was added, dropped or
    // moved to an end; a swap in the middle would pass.
    const struct {
        const char* name;
        uint32_t n_tags;
        const char* first;
        const char* last;
    } cases[] = {
        {"VUV_SIZE", 8, "TYPE_NAME", "DIMENSIONS"},
        {"VUV_SIZE64", 8, "TYPE_NAME", "DIMENSIONS"},
        {"VUV_MEMORY", 4, "CURRENT", "HIGHWATER"},
        {"VUV_MEMORY64", 4, "CURRENT", "HIGHWATER"},
        {"FSTAT", 17, "UNIT", "REC_LEN"},
        {"FSTAT64", 17, "UNIT", "REC_LEN"},
        {"FILE_INFO", 21, "NAME", "SIZE"},
        {"MACHAR", 13, "IBETA", "XMAX"},
        {"DMACHAR", 13, "IBETA", "XMAX"},
        {"VUV_TRACEBACK", 8, "ROUTINE", "SYSTEM"},
        {"WIDGET_GEOMETRY", 12, "XOFFSET", "SPACE"},
        {"WIDGET_VERSION", 3, "STYLE", "RELEASE"},
        {"WIDGET_NOEVENT", 3, "ID", "HANDLER"},
        {"WIDGET_TIMER", 3, "ID", "HANDLER"},
        {"WIDGET_BASE", 5, "ID", "Y"},
        {"WIDGET_BUTTON", 4, "ID", "SELECT"},
        {"WIDGET_COMBOBOX", 5, "ID", "STR"},
        {"WIDGET_DRAW", 12, "ID", "KEY"},
        {"WIDGET_DROP", 8, "ID", "MODIFIERS"},
        {"WIDGET_DROPLIST", 4, "ID", "INDEX"},
        {"WIDGET_KBRD_FOCUS", 4, "ID", "ENTER"},
        {"WIDGET_KILL_REQUEST", 3, "ID", "HANDLER"},
        {"WIDGET_LIST", 5, "ID", "CLICKS"},
        {"WIDGET_SLIDER", 5, "ID", "DRAG"},
        {"WIDGET_TEXT_CH", 6, "ID", "CH"},
        {"WIDGET_TEXT_STR", 6, "ID", "STR"},
        {"WIDGET_TEXT_DEL", 6, "ID", "LENGTH"},
        {"WIDGET_TLB_ICONIFY", 4, "ID", "ICONIFIED"},
        {"WIDGET_TLB_MOVE", 5, "ID", "Y"},
        {"WIDGET_SYSTEM_COLORS", 25, "DARK_SHADOW_3D", "WINDOW_TEXT"},
    };
    for (const auto& c : cases) {
        const c_struct_desc& d = desc(c.name);
        EXPECT_EQ(d.n_tags, c.n_tags) << c.name;
        EXPECT_STREQ(d.tag_name(0), c.first) << c.name;
        EXPECT_STREQ(d.tag_name(d.n_tags - 1), c.last) << c.name;
        // Masking with both marks and expecting one of them checks two things: the structure is
        // the system's, and it is not a class.
        EXPECT_EQ(d.flags & (struct_mark_system | struct_mark_class), struct_mark_system) << c.name;
        // -1 stands for no native data. Offset 0 would be a real position, as the container
        // classes show.
        EXPECT_EQ(d.native_data_offset, -1) << c.name;
    }
    // The four early ones come before the system variables' structures.
    EXPECT_LT(index_of("VUV_MEMORY64"), index_of("!TL"));
    // FSTAT comes after the structures of the system variables, so a new structure put ahead of
    // them would shift the indices that follow.
    EXPECT_GT(index_of("FSTAT"), index_of("!MAKE_DLL"));
}

TEST_F(Predefined, TagTypes) {
    // The 64 in a name does not mean that every tag is wider: FSTAT has ATIME as LONG64 and
    // FSTAT64 has it as LONG, while REC_LEN is LONG64 in FSTAT64. N_DIMENSIONS stays LONG in
    // VUV_SIZE64.
    const struct {
        const char* s;
        const char* tag;
        int32_t type;
    } cases[] = {
        {"FSTAT", "ATIME", LONG64},       {"FSTAT64", "ATIME", LONG},          {"FSTAT", "TRANSFER_COUNT", LONG},
        {"FSTAT64", "REC_LEN", LONG64},   {"FSTAT", "OPEN", BYTE},             {"FILE_INFO", "MODE", LONG},
        {"FILE_INFO", "SIZE", LONG64},    {"VUV_SIZE", "FILE_OFFSET", LONG},   {"VUV_SIZE64", "FILE_OFFSET", LONG64},
        {"VUV_SIZE64", "N_DIMENSIONS", LONG}, {"MACHAR", "EPS", FLOAT},         {"DMACHAR", "EPS", DOUBLE},
        {"WIDGET_DRAW", "TYPE", INT},     {"WIDGET_DRAW", "PRESS", BYTE},      {"WIDGET_SYSTEM_COLORS", "MENU", INT},
        {"ZIZEZURIV", "CURLPTR", ULONG64}, {"ZIZEZURIV", "URL_PASSWORD", STRING}, {"LIST", "__OBJ__", ULONG64},
        {"ZUDAVEZORAR", "VALIDATION_MODE", INT},
    };
    for (const auto& c : cases) EXPECT_EQ(tag_type(c.s, c.tag), c.type) << c.s << "." << c.tag;
    const c_struct_desc& fstat = desc("FSTAT");
    // tag_type gives only the type, so whether a tag is boolean has to be asked of its template
    // cell.
    EXPECT_TRUE(fstat.tag_template(uint32_t(fstat.tag_index_text("WRITE"))).is_boolean());
    EXPECT_FALSE(desc("WIDGET_DRAW").tag_template(uint32_t(desc("WIDGET_DRAW").tag_index_text("CH"))).is_boolean());
    const c_struct_desc& size = desc("VUV_SIZE64");
    const c_data& dims = size.tag_template(uint32_t(size.tag_index_text("DIMENSIONS")));
    EXPECT_EQ(dims.type(), LONG64);
    // The template is itself an array, so an instance has room for eight dimensions whatever the
    // number in use.
    EXPECT_EQ(dims.n_elements(), 8);
}

TEST_F(Predefined, ClassListAndMarks) {
    // What OBJ_CLASS lists: every definition with the class mark, in definition order.
    std::vector<std::string> classes;
    // Walks the table by index, which gives the order of definition, and passes over indices
    // without a descriptor.
    for (uint32_t i = 0; i < registry.table.size; ++i)
        if (const c_struct_desc* d = registry.at(i); d && (d->flags & struct_mark_class)) classes.emplace_back(d->name.text());
    // Compared as a whole and in order, so a new class must be entered at the place where it is
    // defined, not at the end.
    const std::vector<std::string> expected = {
        "VUV_CONTAINER", "LIST", "HASH", "ORDEREDHASH", "DICTIONARY", "VUV_VARIABLE", "VUV_NUMBER", "VUV_STRING",
        "VUV_POINTER", "VUV_INTEGER", "VUV_BYTE", "VUV_SBYTE", "VUV_INT", "VUV_UINT", "VUV_LONG", "VUV_ULONG",
        "VUV_LONG64", "VUV_ULONG64", "VUV_FLOAT", "VUV_DOUBLE", "VUV_COMPLEX", "VUV_DCOMPLEX", "RIVIVUVURORURUZAR",
        "ZIZEZURIV", "TIMER", "VUVXMLDOMOBJECT", "VUVXMLDOMNODEITERATOR", "VUVXMLDOMNODE", "VUVXMLDOMNODELIST",
        "VUVXMLDOMNAMEDNODEMAP", "VUVXMLDOMTREEWALKER", "VUVXMLDOMATTR", "VUVXMLDOMCHARACTERDATA",
        "VOZEDIDAZOVARUVERUZ", "VOZEDIDAZOVARUVERUZFRAGMENT", "VOZEDIDAZOVARUVERUZTYPE", "VUVXMLDOMELEMENT",
        "VUVXMLDOMENTITY", "VUVXMLDOMENTITYREFERENCE", "VUVXMLDOMNOTATION", "VUVXMLDOMPROCESSINGINSTRUCTION",
        "VUVXMLDOMCOMMENT", "VUVXMLDOMTEXT", "VUVXMLDOMCDATASECTION", "ZUDAVEZORAR"};
    EXPECT_EQ(classes, expected);
    // VUV_OBJECT is a superclass of LIST and HASH but has no class mark itself, which is why it is
    // absent from the list above.
    EXPECT_EQ(desc("VUV_OBJECT").flags & (struct_mark_system | struct_mark_class), struct_mark_system);
    for (const char* system_class : {"LIST", "VUV_SBYTE", "TIMER", "ZIZEZURIV"})
        EXPECT_TRUE(desc(system_class).flags & struct_mark_system) << system_class;
    // The two marks are independent: these are classes without the system mark, whereas LIST and
    // TIMER carry both.
    for (const char* xml : {"VUVXMLDOMOBJECT", "VUVXMLDOMCDATASECTION", "ZUDAVEZORAR"})
        EXPECT_FALSE(desc(xml).flags & struct_mark_system) << xml;
}

TEST_F(Predefined, NativeKindsAndSuperclasses) {
    // A native kind goes with offset 0 and no kind with -1. The last column is the STRUCT_OBJECT
    // flag, which VUV_OBJECT does not have itself, nor does VUV_CONTAINER, although LIST inherits
    // from both.
    const struct {
        const char* name;
        int32_t kind;
        int64_t offset;
        bool object;  // inherits VUV_OBJECT
    } kinds[] = {
        {"VUV_OBJECT", CLASS_NATIVE_NONE, -1, false},     {"VUV_CONTAINER", CLASS_NATIVE_CONTAINER, 0, false},
        {"LIST", CLASS_NATIVE_LIST, 0, true},             {"HASH", CLASS_NATIVE_HASH, 0, true},
        {"ORDEREDHASH", CLASS_NATIVE_ORDEREDHASH, 0, true}, {"DICTIONARY", CLASS_NATIVE_DICTIONARY, 0, true},
        {"TIMER", CLASS_NATIVE_NONE, -1, false},          {"VUV_INTEGER", CLASS_NATIVE_NONE, -1, false},
        {"VUVXMLDOMTEXT", CLASS_NATIVE_NONE, -1, false},
    };
    for (const auto& k : kinds) {
        const c_struct_desc& d = desc(k.name);
        EXPECT_EQ(d.native_kind, k.kind) << k.name;
        EXPECT_EQ(d.native_data_offset, k.offset) << k.name;
        EXPECT_EQ((d.flags & STRUCT_OBJECT) != 0, k.object) << k.name;
    }
    // Distant ancestors count as well as direct parents: VUVXMLDOMCDATASECTION reaches
    // VUVXMLDOMOBJECT. LIST has VUV_OBJECT at 0 and VUV_CONTAINER behind it at 8, the one row here
    // whose offset is not 0.
    const struct {
        const char* cls;
        const char* parent;
        int64_t offset;
    } parents[] = {
        {"LIST", "VUV_OBJECT", 0},       {"LIST", "VUV_CONTAINER", 8},        {"ORDEREDHASH", "HASH", 0},
        {"ORDEREDHASH", "VUV_OBJECT", 0}, {"DICTIONARY", "HASH", 0},          {"VUV_SBYTE", "VUV_INTEGER", 0},
        {"VUV_SBYTE", "VUV_VARIABLE", 0}, {"VUV_DCOMPLEX", "VUV_NUMBER", 0},  {"VUVXMLDOMCDATASECTION", "VUVXMLDOMTEXT", 0},
        {"VUVXMLDOMCDATASECTION", "VUVXMLDOMOBJECT", 0},                       {"VOZEDIDAZOVARUVERUZ", "VUVXMLDOMNODE", 0},
    };
    for (const auto& p : parents) {
        // Starts at a value no row expects, so a call that returns true without setting the offset
        // fails the comparison.
        int64_t offset = -1;
        EXPECT_TRUE(registry.inherits_struct(index_of(p.cls), index_of(p.parent), offset)) << p.cls << " " << p.parent;
        EXPECT_EQ(offset, p.offset) << p.cls << " " << p.parent;
    }
    // For the classes that do not inherit, only the answer is checked, and the offset has no
    // meaning.
    int64_t offset = 0;
    EXPECT_FALSE(registry.inherits_struct(index_of("VUV_INTEGER"), index_of("VUV_OBJECT"), offset));
    EXPECT_FALSE(registry.inherits_struct(index_of("TIMER"), index_of("VUV_OBJECT"), offset));
    EXPECT_TRUE(desc("VUV_CONTAINER").superclasses.empty());

    // The indices the container, URL and XML modules read.
    EXPECT_EQ(registry.object_class_index, index_of("VUV_OBJECT"));
    const struct {
        int64_t recorded;
        const char* name;
    } recorded[] = {
        {builtin_classes.object, "VUV_OBJECT"}, {builtin_classes.container, "VUV_CONTAINER"},
        {builtin_classes.list, "LIST"},         {builtin_classes.hash, "HASH"},
        {builtin_classes.orderedhash, "ORDEREDHASH"}, {builtin_classes.dictionary, "DICTIONARY"},
        {builtin_classes.url, "ZIZEZURIV"},     {builtin_classes.sax, "ZUDAVEZORAR"},
    };
    for (const auto& r : recorded) EXPECT_EQ(r.recorded, index_of(r.name)) << r.name;
    EXPECT_TRUE(builtin_classes.container_missing.is_null());
    EXPECT_TRUE(builtin_classes.list_missing.is_null());
}

TEST_F(Predefined, AResetDefinesEverythingAgainWithTheSameIndices) {
    std::vector<int64_t> before;
    // Picks names from the early structures, the system variables and the later classes, so a
    // shift at any of these stages changes at least one index.
    for (const char* n : {"VUV_SIZE", "!TL", "!AXIS", "FSTAT", "LIST", "ZUDAVEZORAR"}) before.push_back(index_of(n));
    const uint32_t vars = table.count();
    // Variables, messages and structures are all emptied before define() runs again, because it
    // fills all three. The registry needs init() after destroy() before it can take definitions.
    table.clear();
    messages.clear();
    registry.destroy();
    registry.init();
    define();
    std::vector<int64_t> after;
    for (const char* n : {"VUV_SIZE", "!TL", "!AXIS", "FSTAT", "LIST", "ZUDAVEZORAR"}) after.push_back(index_of(n));
    EXPECT_EQ(after, before);
    EXPECT_EQ(table.count(), vars);
    // The core block ends at 196 only if the message counter went back to 0; counting on from 197
    // would end it at 393.
    EXPECT_EQ(messages.core()->last_code, 196);
}

}  // namespace
}  // namespace tl::test
