// Tag reads and stores (s.a, s.(i)) and member chains (s.b[1], s[1].a, t.x.y = v), compiled by
// the real compiler and run in both loops.
#include "compiled_main_test.h"

#include "compiler/instr_desc.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/machine_hooks.h"
#include "exec/machine_run.h"
#include "exec/member_instructions.h"
#include "exec/run_loop.h"
#include "ops/bin_op_driver.h"

#include <cmath>
#include <string>

namespace tl::test {
namespace {

// Selects the interpreter loop: the first value runs the direct loop, the second the segmented
// one. Both must give the same results for each case.
enum e_loop { LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS };
constexpr e_loop both_loops[] = {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS};

// Reads element k as a double, which represents each handled type exactly. The byte offset comes
// from the type table; a type without a case gives NaN instead of a misread value.
double element(const c_data& c, int64_t k) {
    const void* p = static_cast<const char*>(c.address()) + k * type_table[c.type()].size;
    switch (c.type()) {
    case BYTE: return *static_cast<const uint8_t*>(p);
    case INT: return *static_cast<const int16_t*>(p);
    case LONG: return *static_cast<const int32_t*>(p);
    case FLOAT: return *static_cast<const float*>(p);
    case DOUBLE: return *static_cast<const double*>(p);
    default: return std::nan("");
    }
}

// "INT 5", "FLOAT[3,2] 0 1 ...", "STRING 'x'", "undefined".
std::string show(const c_data& c) {
    if (!c.is_defined()) return "undefined";
    std::string s = type_table[c.type()].name;
    if (c.is_array()) {
        s += "[";
        for (uint32_t d = 0; d < c.dims->n_dims; ++d) s += (d ? "," : "") + std::to_string(c.dims->extent(d));
        s += "]";
    }
    if (c.type() == STRING) {
        // Takes the text by its stored length. Only the first string is shown, also when the cell
        // is an array.
        const c_string<32>& t = *static_cast<const c_string<32>*>(c.address());
        return s + " '" + std::string(t.text(), t.length()) + "'";
    }
    if (c.type() == STRUCT) return s;
    for (int64_t k = 0; k < c.n_elements(); ++k) {
        // Whole numbers are printed without decimals, so a FLOAT 5.0 shows as 5; anything else
        // gets six decimals, such as 2.500000. The type name in front keeps INT 5 and FLOAT 5
        // apart.
        const double v = element(c, k);
        s += " " + (v == std::floor(v) ? std::to_string(int64_t(v)) : std::to_string(v));
    }
    return s;
}

struct MemberInstructions : CompiledMainTest {
    std::string message;

    // Runs one command in the chosen loop; the error code, 0 when none.
    int32_t run(const char* text, e_loop loop) {
        message.clear();
        std::unique_ptr<c_command> cmd = code->command(text);
        // Text that does not compile gives -1 with an empty message, so a case expecting 0 fails
        // instead of passing unnoticed.
        if (!cmd) return -1;
        return run_unit(*cmd, loop);
    }
    // Takes a compiled command so that a test can run the same instructions repeatedly; the other
    // form compiles its text anew on each call.
    int32_t run_unit(c_command& cmd, e_loop loop) {
        message.clear();
        // Puts the executor at the start of the command: current unit, first instruction, no
        // resume point, and the segment table pointing at this unit's cells. Operands resolve
        // through that table, so it must be installed before the loop starts.
        machine->unit = &cmd;
        machine->ip = cmd.code.data;
        machine->resume_ip = nullptr;
        machine->install_unit_segments(&cmd);
        int32_t result = 0;
        try {
            const int rc = loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0)
                                                   : exec_loop_segmented(machine.get(), 0);
            EXPECT_EQ(rc, LOOP_STOP);
        } catch (const c_error& e) {
            // An error tied to an argument is formatted with the fixed name X, which is why the
            // expected messages say X whatever the source calls the variable. Other errors get an
            // empty name.
            message = error_message_text(e, e.arg_index > 0 ? "X" : "");
            result = e.code;
        }
        // Reached after an error too, since the handler does not rethrow. The command may be
        // destroyed as soon as the caller returns, so the executor must not keep pointing at it.
        machine->unit = &code->main();
        return result;
    }
    std::string value(const char* upper) {
        c_data* v = code->variable(upper);
        // A variable that does not exist reads as "none", one that exists without a value as
        // "undefined".
        return v ? show(*v) : "none";
    }
    // Whether the command compiled to the opcode.
    bool uses(const char* text, uint32_t op) {
        std::unique_ptr<c_command> cmd = code->command(text);
        if (!cmd) return false;
        // Steps from header to header by instruction length, because an operand word could
        // otherwise be mistaken for an opcode. A length of zero or less ends the walk, which would
        // never advance.
        for (int64_t k = 0; k < int64_t(cmd->code.size);) {
            const code_unit& h = cmd->code.data[k];
            if (h.opcode() == op) return true;
            if (h.length() <= 0) return false;
            k += h.length();
        }
        return false;
    }
};

// Gives s, a single structure with a nested one, and z, an array of two structures. It is run
// again before each case, so no case sees the stores of an earlier one.
constexpr const char* setup =
    "s = {a: 1, b: [2, 3], c: {d: 5.0, e: 'x'}} & z = [{a: [0.0, 1.0, 2.0], n: 0}, {a: [3.0, 4.0, 5.0], n: 1}]";

// In the expected shapes a tag's own extents come before those of the structure array: three
// floats in each of two elements show as [3,2]. The path z.a[1] picks 1 and 4, one from each
// element, while (z.a)[4] indexes all six values as one array and gives 4.
TEST_F(MemberInstructions, ReadsAndTheInstructionsTheyUse) {
    struct {
        const char* text;
        const char* expected;  // of R
        uint32_t op;
    } cases[] = {
        {"r = s.a", "INT 1", OP_TAG_GET},
        {"r = s.(1)", "INT[2] 2 3", OP_TAG_NUM_GET},
        {"r = s.b[1]", "INT 3", OP_CHAIN_GET},
        {"r = s.c.e", "STRING 'x'", OP_CHAIN_GET},
        {"r = z.n", "INT[2] 0 1", OP_TAG_GET},
        {"r = z.a", "FLOAT[3,2] 0 1 2 3 4 5", OP_TAG_GET},
        // A subscript after an array tag of a structure array applies to every element's tag.
        {"r = z.a[1]", "FLOAT[2] 1 4", OP_CHAIN_GET},
        {"r = z.a[1:2]", "FLOAT[2,2] 1 2 4 5", OP_CHAIN_GET},
        {"r = (z.a)[4]", "FLOAT 4", OP_CHAIN_GET},
        {"r = z[1].a[2]", "FLOAT 5", OP_CHAIN_GET},
        {"r = z[1].a", "FLOAT[3] 3 4 5", OP_CHAIN_GET},
        // So does one after a scalar tag: element 0 of every element's tag.
        {"r = z.n[0]", "INT[2] 0 1", OP_CHAIN_GET},
        {"r = z.n[-1:*]", "INT[1,2] 0 1", OP_CHAIN_GET},
        // Attributes on any value, alone and at the end of a path.
        {"r = s.ndim", "LONG 1", OP_TAG_GET},
        {"r = z.typename", "STRING 'STRUCT'", OP_TAG_GET},
        {"r = s.typename", "STRING 'ANONYMOUS'", OP_TAG_GET},
        {"r = s.b.length", "LONG 2", OP_CHAIN_GET},
        {"r = z.a.dim", "LONG[2] 3 2", OP_CHAIN_GET},
        {"x = [1, 2, 3] & r = x.dim", "LONG[1] 3", OP_TAG_GET},
        {"x = 3b & r = x.tname", "STRING 'BYTE'", OP_TAG_GET},
        {"x = 'ab' & r = x.typecode", "LONG 7", OP_TAG_GET},
        {"x = 2.5 & r = x.ndim", "LONG 0", OP_TAG_GET},
    };
    for (e_loop loop : both_loops)
        for (const auto& k : cases) {
            ASSERT_EQ(run(setup, loop), 0) << message;
            EXPECT_EQ(run(k.text, loop), 0) << k.text << ": " << message;
            EXPECT_EQ(value("R"), k.expected) << k.text << " loop " << loop;
            // The result alone would not show which instruction produced it, so the opcode is
            // checked as well.
            EXPECT_TRUE(uses(k.text, k.op)) << k.text;
        }
}

// Stores keep the tag's type, so 7.9 into an INT tag leaves 7. With z.a[0] = [5, 6, 7] each
// element takes one value and the 7 is left over; with z[0:1].a = [1, 2] both elements get 1 and 2
// in front and keep their third value.
TEST_F(MemberInstructions, StoresAndUpdates) {
    struct {
        const char* text;
        const char* read;  // what R shows afterwards
        const char* expected;
    } cases[] = {
        {"s.a = 5", "r = s.a", "INT 5"},
        {"s.a = 7.9", "r = s.a", "INT 7"},
        {"s.(0) = 8", "r = s.a", "INT 8"},
        {"s.b[0] = 7", "r = s.b", "INT[2] 7 3"},
        {"s.c.d = 2", "r = s.c.d", "FLOAT 2"},
        {"s.c.(1) = 'yy'", "r = s.c.e", "STRING 'yy'"},
        {"z.n = 4", "r = z.n", "INT[2] 4 4"},
        {"z[1].n = 9", "r = z.n", "INT[2] 0 9"},
        {"z[0].a = [7, 8, 9]", "r = z.a", "FLOAT[3,2] 7 8 9 3 4 5"},
        {"z.a[0] = -1", "r = z.a", "FLOAT[3,2] -1 1 2 -1 4 5"},
        {"z[1].a[2] = 50", "r = z.a", "FLOAT[3,2] 0 1 2 3 4 50"},
        {"s.b[1] += 10", "r = s.b", "INT[2] 2 13"},
        {"z.a[2] *= 2", "r = z.a", "FLOAT[3,2] 0 1 4 3 4 10"},
        {"s.b[0]++", "r = s.b", "INT[2] 3 3"},
        {"z.a[1]--", "r = z.a", "FLOAT[3,2] 0 0 2 3 3 5"},
        {"q = s.b[1]++", "r = q", "INT 3"},
        {"q = ++s.b[1]", "r = q", "INT 4"},
        {"q = s.b[1]++ & r = s.b", "r = s.b", "INT[2] 2 4"},
        {"z.n[0] = 6", "r = z.n", "INT[2] 6 6"},
        // Another count than the selection: repeated pieces, or up to an array tag's count.
        {"z[*].n = [7, 8, 9]", "r = z.n", "INT[2] 7 8"},
        {"z[0:1].n = [5]", "r = z.n", "INT[2] 5 5"},
        {"z.a[0] = [5, 6, 7]", "r = z.a", "FLOAT[3,2] 5 1 2 6 4 5"},
        {"z[0:1].a = [1, 2]", "r = z.a", "FLOAT[3,2] 1 2 2 1 2 5"},
        {"z[0:1].a = [1, 2, 3, 4, 5, 6]", "r = z.a", "FLOAT[3,2] 1 2 3 4 5 6"},
        {"z.a += [10, 20]", "r = z.a", "FLOAT[3,2] 10 21 2 3 4 5"},
    };
    for (e_loop loop : both_loops)
        for (const auto& k : cases) {
            ASSERT_EQ(run(setup, loop), 0) << message;
            EXPECT_EQ(run(k.text, loop), 0) << k.text << ": " << message;
            // Stops the test if the read fails, as R would otherwise still hold the value of the
            // previous case.
            ASSERT_EQ(run(k.read, loop), 0) << k.read << ": " << message;
            EXPECT_EQ(value("R"), k.expected) << k.text << " loop " << loop;
        }
}

// Several rows mark the edge of what the store test accepts. A scalar tag has only element 0, so
// z.n[1] is out of range. Four values for z[0:1].a are refused because they are neither at most
// the tag's three nor the full six.
TEST_F(MemberInstructions, Errors) {
    struct {
        const char* text;
        int32_t code;
        const char* message;
    } cases[] = {
        {"r = s.nosuch", E_INVTAG, "invalid tag name: NOSUCH"},
        {"s.nosuch = 1", E_INVTAG, "invalid tag name: NOSUCH"},
        {"s.c.nosuch = 1", E_INVTAG, "invalid tag name: NOSUCH"},
        {"r = s.c.nosuch", E_STRUCT, "struct required: C"},
        {"r = s.(3)", E_RANGE, "range error: "},
        {"s.(3) = 1", E_RANGE, "range error: "},
        {"r = s.c.(2)", E_RANGE, "range error: "},
        {"x = 1 & r = x.nosuch", E_INVATTR, "invalid attribute: NOSUCH"},
        {"x = 1 & x.a = 2", E_STRUCT, "struct required: X"},
        {"x = 1 & r = x.(0)", E_STRUCT, "struct required: X"},
        {"r = s.b.dim[0]", E_INTERN, "internal error: attr[sub]"},
        {"r = s.b[5]", E_RANGE, "range error: "},
        {"r = undefined_thing.a.b", E_UNDEF, "undefined variable: X"},
        {"r = z.a.nosuch.b", E_STRUCT, "struct required: A"},
        {"r = z.n[1]", E_RANGE, "range error: "},
        {"z.n[1] = 2", E_RANGE, "range error: "},
        {"z[1].n = [1, 2]", E_SCALAR, "scalar required: "},
        {"s.b[0] = [1, 2]", E_SCALAR, "scalar required: "},
        {"z[0:1].a = [1, 2, 3, 4]", E_SIZE, "size mismatch"},
    };
    for (e_loop loop : both_loops)
        for (const auto& k : cases) {
            ASSERT_EQ(run(setup, loop), 0) << message;
            EXPECT_EQ(run(k.text, loop), k.code) << k.text;
            // Compares the whole text; "range error: " ends after the colon because no name is
            // filled in.
            EXPECT_EQ(message, k.message) << k.text;
        }
}

// The cache follows the structure's layout: one instruction meeting structures of different
// layouts, and of one layout with different tag names, finds the right tag each time.
TEST_F(MemberInstructions, CacheFollowsTheLayout) {
    for (e_loop loop : both_loops) {
        // Compiled once per loop and reused for all four layouts, so whatever the instructions
        // cached for one structure is still there when the next arrives.
        std::unique_ptr<c_command> read = code->command("r = v.b");
        std::unique_ptr<c_command> write = code->command("v.a = 9");
        ASSERT_TRUE(read && write);
        const struct {
            const char* setup;
            const char* b;
            const char* a;
        } cases[] = {
            {"v = {a: 1, b: 2}", "INT 2", "INT 9"},
            {"v = {b: 3.0, a: 4}", "FLOAT 3", "INT 9"},
            {"v = {b: 5, a: 6}", "INT 5", "INT 9"},
            {"v = {a: 1, b: 7}", "INT 7", "INT 9"},
        };
        // The third layout has the same types as the first with the names swapped. A tag position
        // kept from {a, b} would read 6 instead of 5 for b, and would store the 9 into b, leaving
        // a at 6.
        for (const auto& k : cases) {
            ASSERT_EQ(run(k.setup, loop), 0) << message;
            EXPECT_EQ(run_unit(*read, loop), 0) << message;
            EXPECT_EQ(value("R"), k.b) << k.setup;
            EXPECT_EQ(run_unit(*write, loop), 0) << message;
            // Reads the stored tag back through a newly compiled command, so the check does not
            // depend on the reused ones.
            ASSERT_EQ(run("r = v.a", loop), 0) << message;
            EXPECT_EQ(value("R"), k.a) << k.setup;
        }
    }
}

TEST(MemberAttributes, Codes) {
    EXPECT_EQ(attribute_code("DIM"), 1);
    EXPECT_EQ(attribute_code("LENGTH"), 2);
    EXPECT_EQ(attribute_code("NDIM"), 3);
    EXPECT_EQ(attribute_code("TNAME"), 4);
    EXPECT_EQ(attribute_code("TYPECODE"), 5);
    EXPECT_EQ(attribute_code("TYPENAME"), 6);
    // Zero means the name is no attribute. The match is exact and case-sensitive: a prefix, a
    // longer name and lower case all fail.
    EXPECT_EQ(attribute_code("DI"), 0);
    EXPECT_EQ(attribute_code("TYPENAMES"), 0);
    EXPECT_EQ(attribute_code("dim"), 0);
}

}  // namespace
}  // namespace tl::test
