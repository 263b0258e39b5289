// HELP lines of variables and structures, written on a string unit.
#include "exec/variable_description.h"

#include "machine_test_util.h"

#include "core/error.h"
#include "core/struct_desc.h"
#include "io/file_unit.h"
#include "io/unit_stream.h"
#include "exec/machine_run.h"

#include <gtest/gtest.h>

#include <string>

namespace tl::test {
namespace {

// The lookup hook below is a plain function with no access to the fixture, so SetUp passes it the
// console unit through this pointer. TearDown sets it back to null, because the unit it points to
// is a member that dies with the test.
file_unit* console_unit = nullptr;
// Only unit number -1 resolves; any other number gives null, and the session argument is ignored.
file_unit* console_by_lun(c_session*, int32_t lun) { return lun == -1 ? console_unit : nullptr; }

struct VariableDescription : MachineTest {
    c_struct_registry registry{};
    file_unit out{};
    file_unit console{};
    // Cells are allocated one by one and kept as pointers because the tests hold references to
    // them, and one cell may refer to another, while the vector grows. A vector of c_data could
    // move them. The fixture owns them, and TearDown releases and deletes each.
    std::vector<c_data*> cells;

    void SetUp() override {
        MachineTest::SetUp();
        install_struct_desc_hooks();
        // The registry is initialised before it is installed, so the installed pointer leads to a
        // usable registry from the start.
        registry.init();
        install_struct_registry(&registry);
        unit_init(out);
        unit_open_string(out, nullptr, UK_STRING_WRITE);
        unit_init(console);
        console.width = 80;
        console_unit = &console;
        machine_hooks.unit_by_lun = console_by_lun;
    }
    void TearDown() override {
        // The cells go first, while the registry still holds the descriptors that structure cells
        // were set from.
        for (c_data* c : cells) {
            c->release();
            delete c;
        }
        unit_destroy(out);
        unit_destroy(console);
        console_unit = nullptr;
        registry.destroy();
        install_struct_registry(nullptr);
        MachineTest::TearDown();
    }
    c_data& cell() {
        cells.push_back(new c_data);
        return *cells.back();
    }
    std::string text() {
        // The text is copied before the unit is cleared, so each call returns only what was
        // written since the previous one. A test can therefore compare several outputs in a row.
        std::string t = unit_string_text(out);
        unit_string_clear(out);
        return t;
    }
    std::string help(const char* var, c_data& value, uint32_t flags = 0) {
        help_variable(*machine, out, var, value, 0, flags);
        return text();
    }
    // A named structure POINT {X: LONG 3, Y: STRING 'ab'}.
    c_data& point() {
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(name("POINT"), index, slot);
        // The descriptor is filled only when struct_slot hands back a slot to publish into;
        // otherwise it is used as it stands.
        if (slot) {
            c_data v;
            // The one cell v serves as the model for both tags: LONG for X, then STRING for Y. The
            // order of the calls makes X tag 0 and Y tag 1, and the writes below depend on that.
            v.set_long(0);
            d->add_named_tag(name("X"), v);
            v.set_empty_string();
            d->add_named_tag(name("Y"), v);
            v.release();
            d->finish();
            d->publish(slot);
        }
        c_data& c = cell();
        c.set_struct(d);
        auto* base = static_cast<uint8_t*>(c.address());
        const int32_t x = 3;
        // Offsets are read from the descriptor, so the test does not depend on the layout of the
        // structure. The string tag lies in the instance itself as a c_string<32>.
        std::memcpy(base + d->tag_view(0).offset, &x, sizeof x);
        reinterpret_cast<c_string<32>*>(base + d->tag_view(1).offset)->assign_cstr("ab");
        return c;
    }
};

TEST_F(VariableDescription, ScalarLines) {
    c_data& x = cell();
    x.set_long(5);
    // The name takes 16 columns and the type 10, then comes "= " and the value. A LONG is
    // right-aligned in 12 columns, so 5 has eleven blanks before it.
    EXPECT_EQ(help("X", x), "X               LONG      =            5\n");
    // This name has 17 characters, one too many for its 16 columns. It gets a line of its own, and
    // the type starts at column 16 of the next.
    EXPECT_EQ(help("ABCDEFGHIJKLMNOPQ", x), "ABCDEFGHIJKLMNOPQ\n                LONG      =            5\n");

    c_data& s = cell();
    s.set_string_cstr("abc");
    EXPECT_EQ(help("S", s), "S               STRING    = 'abc'\n");

    c_data& u = cell();
    EXPECT_EQ(help("U", u), "U               UNDEFINED = <Undefined>\n");
    // !NULL shares the type name UNDEFINED with an undefined cell; only the value text tells them
    // apart.
    u.set_null();
    EXPECT_EQ(help("N", u), "N               UNDEFINED = !NULL\n");

    c_data& a = cell();
    a.make_matrix(FLOAT, 3, 4, false);
    EXPECT_EQ(help("A", a), "A               FLOAT     = Array[3, 4]\n");

    c_data& r = cell();
    // A reference is followed: the line shows the type and value of x under the name R.
    r.set_ref(&x);
    EXPECT_EQ(help("R", r), "R               LONG      =            5\n");
}

TEST_F(VariableDescription, ValueTexts) {
    struct s_case {
        int32_t type;
        uint32_t subkind;
        // The value is handed over by address, so a type narrower than 64 bits reads only the
        // first bytes of this word. On a little-endian host those are the low ones, where 7 or the
        // float pattern lies.
        uint64_t bits;
        uint32_t flags;
        const char* text;
    };
    const double d = 1.5;
    uint64_t d_bits;
    std::memcpy(&d_bits, &d, sizeof d);
    const float f = 0.25f;
    uint32_t f_bits;
    std::memcpy(&f_bits, &f, sizeof f);
    // For BYTE, subkind 2 selects the true/false wording. A heap reference is named by its upper
    // 32 bits: 9 << 32 | 2 prints as 9, and the 2 does not appear. The object reference texts
    // carry their own type column, the pointer texts do not.
    const s_case cases[] = {
        {BYTE, 2, 1, 0, "true (1)"},
        {BYTE, 2, 0, 0, "false (0)"},
        {BYTE, 0, 7, 0, "   7"},
        {DOUBLE, 0, d_bits, HELP_FULL, "       1.5000000000000000"},
        {FLOAT, 0, f_bits, HELP_FULL, "      0.25000000"},
        {POINTER, 0, uint64_t(9) << 32 | 2, 0, "<PtrHeapVar9>"},
        {POINTER, 0, 0, 0, "<NullPointer>"},
        {OBJREF, 0, 0, 0, "OBJREF    = <NullObject>"},
        {OBJREF, 0, uint64_t(4) << 32 | 1, 0, "OBJREF    = <ObjHeapVar4>"},
    };
    for (const s_case& c : cases) {
        c_string<512> s{};
        help_scalar_text(*machine, c.type, c.subkind, &c.bits, c.flags, s);
        EXPECT_EQ(std::string(s.text(), s.length()), c.text) << c.text;
        s.release();
    }
    c_string<512> s{};
    const uint64_t none = 0;
    // The inner handler checks the code and then throws again, because EXPECT_THROW passes only if
    // the exception leaves the block.
    EXPECT_THROW(
        {
            try {
                help_scalar_text(*machine, UNDEFINED, 0, &none, 0, s);
            } catch (const c_error& e) {
                EXPECT_EQ(e.code, E_UNDEF);
                throw;
            }
        },
        c_error);
    s.release();
}

TEST_F(VariableDescription, LongStringsAreCutByTheConsoleWidth) {
    c_data& s = cell();
    const std::string sixty(60, 'x');
    s.set_string_cstr(sixty.c_str());
    // The number of characters shown is the console width less 42, so 80 columns leave 38 of the
    // 60. The closing quote and three dots follow the cut.
    EXPECT_EQ(help("S", s), "S               STRING    = '" + std::string(38, 'x') + "'...\n");
    // 102 - 42 = 60, the smallest width at which the whole string is shown.
    console.width = 102;
    out.wrap_width = -1;  // the sink itself does not wrap
    EXPECT_EQ(help("S", s), "S               STRING    = '" + sixty + "'\n");
    // One column less leaves room for 59 characters, so the string is cut again.
    console.width = 101;
    out.wrap_width = -1;
    EXPECT_EQ(help("S", s), "S               STRING    = '" + std::string(59, 'x') + "'...\n");
    console.width = 40;  // too narrow: 80 columns count
    EXPECT_EQ(help("S", s), "S               STRING    = '" + std::string(38, 'x') + "'...\n");
}

TEST_F(VariableDescription, Structures) {
    c_data& p = point();
    const std::string line = "P               STRUCT    = -> POINT Array[1]\n";
    EXPECT_EQ(help("P", p), line);
    const c_struct_desc& d = *p.desc();
    // Lengths and the reference count are read from the descriptor instead of being written as
    // numbers. The text is built once and compared several times, so a help call that kept a
    // reference would make a later comparison fail.
    const std::string full = "** Structure POINT, 2 tags, length=" + std::to_string(d.instance_length) +
                             ", data length=" + std::to_string(d.data_length) +
                             ", refs=" + std::to_string(d.ref_count) +
                             ":\n"
                             "   X               LONG                 3\n"
                             "   Y               STRING    'ab'\n";
    EXPECT_EQ(help("P", p, HELP_SINGLE), full);
    EXPECT_EQ(help("P", p, HELP_STRUCTURES), full);
    // A single argument drops BRIEF; several keep it and show the brief form.
    EXPECT_EQ(help("P", p, HELP_SINGLE | HELP_BRIEF), full);
    EXPECT_EQ(help("P", p, HELP_STRUCTURES | HELP_BRIEF), "  POINT\n");

    c_data& arr = cell();
    // An array of four elements keeps the one-line form even with HELP_SINGLE, which expands the
    // one-element structure above.
    arr.set_struct_array(p.desc(), 4);
    EXPECT_EQ(help("Q", arr, HELP_SINGLE), "Q               STRUCT    = -> POINT Array[4]\n");
}

TEST_F(VariableDescription, LongTagNamesAndArrayTags) {
    // An anonymous descriptor takes no registry slot, so it is finished but not published.
    c_struct_desc* d = c_struct_desc::create_anonymous();
    c_data v;
    v.make_vector(INT, 5, false);
    d->add_named_tag(name("A_VERY_LONG_TAG_NAME"), v);
    // The tag has been added by now, so the model array can be released before the descriptor is
    // used.
    v.release();
    d->finish();
    c_data& s = cell();
    s.set_struct(d);
    describe_structure(*machine, out, *d, s.address(), 0, 0, HELP_MODE_OBJECT);
    const std::string t = text();
    EXPECT_EQ(t.substr(0, 10), "** Object ");
    // The 20-character tag name overflows its 16 columns, so the type moves to the next line,
    // indented by 3 + 16 = 19. Starting the search at the colon that ends the heading proves that
    // the tag comes directly after it.
    EXPECT_NE(t.find(":\n   A_VERY_LONG_TAG_NAME\n" + std::string(19, ' ') + "INT       Array[5]\n"), std::string::npos)
        << t;
}

TEST_F(VariableDescription, BriefStructureListing) {
    // The slot is used without a test for null, so each name must be new to the registry.
    auto define = [&](const char* n) {
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(name(n), index, slot);
        c_data v;
        v.set_byte(0);
        d->add_named_tag(name("T"), v);
        d->finish();
        d->publish(slot);
    };
    define("ZETA");
    define("AB");
    define("LONGNAME");
    help_structure_listing(*machine, out, HELP_STRUCTURES | HELP_BRIEF, nullptr);
    // The names were defined as ZETA, AB, LONGNAME but are listed alphabetically, each entry
    // filling 12 columns with its two leading blanks.
    EXPECT_EQ(text(), "  AB        " "  LONGNAME  " "  ZETA      " "\n");
    help_structure_listing(*machine, out, HELP_STRUCTURES | HELP_BRIEF, "L*");
    EXPECT_EQ(text(), "  LONGNAME  \n");
    help_structure_listing(*machine, out, HELP_STRUCTURES | HELP_BRIEF, "NONE*");
    EXPECT_EQ(text(), "");
}

TEST_F(VariableDescription, ClassDescription) {
    // Parents are given by registry index, so a base class must be defined before the classes that
    // name it. The returned index serves both for that and for looking up the descriptor.
    auto define = [&](const char* n, std::vector<int64_t> parents) {
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(name(n), index, slot);
        for (int64_t p : parents) d->add_inherited(int32_t(p), 0);
        c_data v;
        v.set_byte(0);
        // The tag name is built from the class name, giving BASE_T and DERIVED_T, so a class and
        // its parent do not add the same tag.
        d->add_named_tag(name((std::string(n) + "_T").c_str()), v);
        d->finish();
        d->publish(slot);
        return index;
    };
    const int64_t base = define("BASE", {});
    const int64_t derived = define("DERIVED", {base});
    describe_class(*machine, out, *registry.at(derived), 0);
    const std::string t = text();
    EXPECT_EQ(t.substr(0, t.find('\n') + 1), "** Object class DERIVED, 1 direct superclass(es)\n");
    EXPECT_NE(t.find("   Superclasses:\n      BASE  <Direct>\n"), std::string::npos) << t;
    describe_class(*machine, out, *registry.at(base), 0);
    EXPECT_EQ(text(), "** Object class BASE, 0 direct superclass(es)\n");
}

TEST_F(VariableDescription, NamePatterns) {
    EXPECT_TRUE(help_name_matches(nullptr, "ANY"));
    EXPECT_TRUE(help_name_matches("", "ANY"));
    EXPECT_TRUE(help_name_matches("A?Y", "ANY"));
    EXPECT_FALSE(help_name_matches("B*", "ANY"));
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// Names the first four variable slots in order. Any other segment or a slot from 4 up gives null,
// and the bound must follow the length of the table.
const char* numbered_variable(c_exec*, uint64_t operand) {
    static const char* names[] = {"ALPHA", "BETA", "GAMMA", "DELTA"};
    const uint32_t slot = operand_slot_index(operand);
    return operand_segment(operand) == SEG_VARIABLES && slot < 4 ? names[slot] : nullptr;
}

TEST_F(VariableDescription, CellNamesByStorageKind) {
    const struct {
        uint32_t kind;
        const char* name;
    } cases[] = {{STORAGE_UNKNOWN, "<Unknown>"}, {STORAGE_CONST, "<hwr>"},     {STORAGE_REG, "<reg>"},
                 {STORAGE_ALU, "<alu>"},         {STORAGE_LITERAL, "<Expression>"}, {STORAGE_TEMP, "<Expression>"},
                 {STORAGE_HIDDEN, "<Expression>"}, {STORAGE_PTR_HEAP, "<ptr>"},   {STORAGE_OBJ_HEAP, "<obj>"},
                 {STORAGE_FREE_HEAP, ""},        {STORAGE_FRAME, ""},           {STORAGE_EXTENSION, "DLM variable"},
                 {STORAGE_CALLBACK, ""}};
    for (const auto& c : cases) {
        c_data v;
        // The cell holds no value, so the name can come only from its storage kind.
        v.set_storage_kind(c.kind);
        EXPECT_EQ(cell_name(*machine, &v, false, nullptr, 0, true), c.name) << c.kind;
    }
    // A temporary that refers to another cell is named by that cell.
    c_data reg;
    reg.set_storage_kind(STORAGE_REG);
    c_data temp;
    temp.set_storage_kind(STORAGE_TEMP);
    temp.set_ref(&reg);
    EXPECT_EQ(cell_name(*machine, &temp, false, nullptr, 0, true), "<reg>");
}

TEST_F(VariableDescription, LocalVariablesAreNamedFromTheFrame) {
    run_hooks.variable_name = numbered_variable;
    EXPECT_EQ(local_variable_name(*machine, main_unit.var(2), nullptr, 0), "GAMMA");
    // The variable refers to the cell asked about.
    main_unit.var(3)->set_ref(main_unit.var(0));
    // Slots 0 and 3 both lead to this cell now, and the answer is ALPHA from slot 0, not DELTA
    // from the slot that refers to it.
    EXPECT_EQ(local_variable_name(*machine, main_unit.var(0), nullptr, 0), "ALPHA");
    c_data elsewhere;
    EXPECT_EQ(local_variable_name(*machine, &elsewhere, nullptr, 0), "");
    // Dropping the reference leaves slot 3 plain again before the last lookup.
    main_unit.var(3)->undef();
    EXPECT_EQ(cell_name(*machine, main_unit.var(1), false, nullptr, 0, true), "BETA");
    // The hook table outlives the test, so the replaced function must not stay in it.
    restore_run_hooks();
}

TEST_F(VariableDescription, ExpressionArguments) {
    c_data& value = cell();
    value.set_long(5);
    value.set_storage_kind(STORAGE_TEMP);
    // The same temporary is passed twice, and each argument still gets its own line.
    c_data* cells_in[] = {&value, &value};
    const uint64_t operands[] = {0, 0};
    help_arguments(*machine, out, 0, nullptr, nullptr, 0, 2, operands, cells_in);
    EXPECT_EQ(text(), "<Expression>    LONG      =            5\n"
                      "<Expression>    LONG      =            5\n");
    // The pattern is held against the displayed name, and <Expression> does not begin with X.
    help_arguments(*machine, out, 0, "X*", nullptr, 0, 1, operands, cells_in);
    EXPECT_EQ(text(), "");
}

}  // namespace
}  // namespace tl::test
