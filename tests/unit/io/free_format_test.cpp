/*
 * Checks how values are turned into text when no format is given. Two paths are covered: implied()
 * calls the writer that takes a nesting depth and flags, including JSON, and print_form() calls
 * the unit writer with a null format. Both write into the fixture's output unit, whose settings
 * are reset whenever it is cleared. Object variables need a class lookup and answer hooks, which
 * the tests replace and TearDown restores.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "convert/number_samples.h"
#include "core/struct_desc.h"
#include "core/value_text.h"
#include "io/free_format.h"
#include "io/io_test_util.h"
#include "io/print_test_util.h"

namespace tl::test {
namespace {

class FreeFormat : public c_print_fixture {
public:
    void TearDown() override {
        // The hooks and the lookup go back first, because the replaced lookup hands out the class
        // that is destroyed next.
        restore_print_hooks();
        restore_object_class_lookup();
        // Null in tests that did not call install_objects().
        if (object_class_) c_struct_desc::destroy(object_class_);
        c_print_fixture::TearDown();
    }

    // Clears the unit each time, so settings changed by a test do not carry over into this path.
    std::string implied(c_data* value, int32_t depth, int32_t flags) {
        unit_string_clear(out());
        value_to_text(out(), *value, depth, flags);
        return text();
    }
    // fresh: the sink is emptied first, which also gives it the default unit settings.
    std::string print_form(std::vector<c_data*> values, bool fresh = true) {
        // A test that has changed a unit setting passes false, otherwise clearing would undo the
        // change before the print.
        if (fresh) unit_string_clear(out());
        // The null format selects the free form.
        unit_print_formatted(out(), int64_t(values.size()), values.data(), nullptr);
        return text();
    }

    // Handles with slot 1 are live objects of class MYCLASS.
    void install_objects() {
        object_class_ = c_struct_desc::create();
        object_class_->set_name("MYCLASS", 7);
        live_class = object_class_;
        // The lambda captures nothing, so it reaches the class through the static live_class. Any
        // slot other than 1 yields null, which stands for an object that is no longer alive.
        object_class_of = [](s_heap_handle h) -> c_struct_desc* { return h.slot == 1 ? live_class : nullptr; };
    }
    // The slot decides whether the lookup finds a class; the id is the number that appears in the
    // printed name.
    c_data* object(uint32_t slot, uint32_t id) {
        c_data* c = cell();
        c->set_objref(slot, id);
        return c;
    }

    // Owned by the fixture and destroyed in TearDown; live_class is a second pointer to the same
    // class.
    c_struct_desc* object_class_ = nullptr;
    static inline c_struct_desc* live_class = nullptr;
};

// Depth 0 prints numbers in columns, an INT being 8 wide. From depth 1 on they are written without
// padding, arrays go into brackets and strings into quotes. Each level indents by four blanks, so
// -7 at depth 1 gives "    -7", and TEXT_CONTINUE drops that indent. JSON has neither indent nor
// line end, even when TEXT_END_LINE is set. It separates integers with "," but floats with ", ".
TEST_F(FreeFormat, ImpliedPrintForms) {
    struct s_case {
        const char* name;
        std::function<c_data*(FreeFormat&)> value;
        int32_t depth;
        int32_t flags;
        const char* expected;
    };
    const std::vector<s_case> cases = {
        {"int at depth 0", [](auto& t) { return t.int2(1); }, 0, TEXT_END_LINE, "       1\n"},
        {"int at depth 1", [](auto& t) { return t.int2(-7); }, 1, 0, "    -7"},
        {"float at depth 0", [](auto& t) { return t.float4(1.0f); }, 0, TEXT_END_LINE, "       1.0000000\n"},
        {"float at depth 1", [](auto& t) { return t.float4(1.0f); }, 1, TEXT_CONTINUE, "1.0000000"},
        {"double at depth 0", [](auto& t) { return t.double8(1e-11); }, 0, TEXT_END_LINE,
         "   9.9999999999999994e-12\n"},
        {"doubles at depth 0", [](auto& t) { return t.doubles({1e-16, 1e23}); }, 0, TEXT_END_LINE,
         "   9.9999999999999998e-17   9.9999999999999992e+22\n"},
        {"double at depth 1", [](auto& t) { return t.double8(1e-11); }, 1, TEXT_CONTINUE, "9.9999999999999994e-12"},
        {"doubles in a structure", [](auto& t) { return t.structure({{"A", t.doubles({1e-16, 1e23})}}); }, 0,
         TEXT_END_LINE, "{\n    \"A\": [9.9999999999999998e-17, 9.9999999999999992e+22]\n}\n"},
        {"float just below a power of ten", [](auto& t) { return t.float4(1e-6f); }, 0, TEXT_END_LINE,
         "   1.0000000e-06\n"},
        {"complex at depth 1", [](auto& t) { return t.complex8(1, 2); }, 1, TEXT_CONTINUE,
         "(1.0000000,2.0000000)"},
        {"boolean at depth 0", [](auto& t) { return t.boolean(true); }, 0, TEXT_END_LINE, "true \n"},
        {"boolean at depth 1", [](auto& t) { return t.boolean(false); }, 1, TEXT_CONTINUE, "false "},
        {"null with comma", [](auto& t) { return t.null(); }, 1, TEXT_COMMA | TEXT_CONTINUE, "null,"},
        {"int rows at depth 0", [](auto& t) { return t.indgen(INT, {2, 2}); }, 0, TEXT_END_LINE,
         "       0       1\n       2       3\n"},
        {"int array at depth 1", [](auto& t) { return t.ints({1, 2}); }, 1, TEXT_END_LINE, "    [1, 2]\n"},
        {"string vector at depth 0", [](auto& t) { return t.strs({"a", "b"}); }, 0, TEXT_END_LINE, "a\nb\n"},
        {"string matrix at depth 0", [](auto& t) { return t.strs({"a", "b", "c", "d"}, {2, 2}); }, 0,
         TEXT_END_LINE, "a b\nc d\n"},
        {"strings at depth 1", [](auto& t) { return t.strs({"a", "b"}); }, 1, TEXT_CONTINUE, "[\"a\", \"b\"]"},
        {"structure at depth 0", [](auto& t) { return t.structure({{"A", t.int2(1)}, {"B", t.str("x")}}); }, 0,
         TEXT_END_LINE, "{\n    \"A\": 1,\n    \"B\": \"x\"\n}\n"},
        {"structure at depth 1", [](auto& t) { return t.structure({{"A", t.int2(1)}}); }, 1, TEXT_END_LINE,
         "    {\n        \"A\": 1\n    }\n"},
        {"nested structure", [](auto& t) {
             // The members of the inner structure stand at 8 blanks and its closing brace at 4,
             // followed by the comma that separates it from C.
             return t.structure({{"A", t.structure({{"B", t.int2(2)}})}, {"C", t.ints({1, 2})}});
         }, 0, TEXT_END_LINE, "{\n    \"A\": {\n        \"B\": 2\n    },\n    \"C\": [1, 2]\n}\n"},
        {"lower-case tags", [](auto& t) { return t.structure({{"AB", t.int2(1)}}); }, 0,
         TEXT_END_LINE | TEXT_LOWER_TAGS, "{\n    \"ab\": 1\n}\n"},
        {"json structure", [](auto& t) { return t.structure({{"A", t.int2(1)}, {"B", t.str("x")}}); }, 1,
         TEXT_JSON | TEXT_END_LINE, "{\"A\":1,\"B\":\"x\"}"},
        {"json ints", [](auto& t) { return t.ints({1, 2, 3}); }, 1, TEXT_JSON, "[1,2,3]"},
        {"json floats", [](auto& t) { return t.indgen(FLOAT, {2}); }, 1, TEXT_JSON, "[0.0000000, 1.0000000]"},
        {"json strings escaped", [](auto& t) { return t.strs({"a\"b\\", "\t\x01"}); }, 1, TEXT_JSON,
         "[\"a\\\"b\\\\\",\"\\t\\u0001\"]"},
        {"pointer", [](auto& t) {
             c_data* p = t.cell();
             // The name is built from the second number, 7; the first one does not appear in it.
             p->set_pointer(1, 7);
             return p;
         }, 0, TEXT_END_LINE, "<PtrHeapVar7>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(implied(c.value(*this), c.depth, c.flags), c.expected);
    }
}

// The implied-print texts of reals are C's printf texts, for seeded samples.
TEST_F(FreeFormat, ImpliedPrintRealsMatchThePrintfOfTheCLibrary) {
    // One cell of each type is reused for all samples, so the loop does not add thousands of cells
    // to the fixture.
    c_data* d = double8(0);
    c_data* f = float4(0);
    for (double x : sample_doubles(3000, 77)) {
        d->set_double(x);
        // At depth 0 a DOUBLE has 17 significant digits in 25 characters and a FLOAT 8 digits in
        // 16; depth 1 uses the same digits with no width. ASSERT stops at the first mismatch, and
        // the hexfloat output gives the exact sample to reproduce it.
        ASSERT_EQ(implied(d, 0, TEXT_END_LINE), printf_alternate_g(x, "", 25, 17, false) + "\n") << std::hexfloat << x;
        ASSERT_EQ(implied(d, 1, TEXT_CONTINUE), printf_alternate_g(x, "", 0, 17, false)) << std::hexfloat << x;
        const float single = float(x);
        // A double such as 1e300 is too large for a float, so the FLOAT checks are skipped for it.
        // The DOUBLE checks above have already run.
        if (!std::isfinite(single)) continue;
        f->set_float(single);
        ASSERT_EQ(implied(f, 0, TEXT_END_LINE), printf_alternate_g(single, "", 16, 8, false) + "\n")
            << std::hexfloat << single;
        ASSERT_EQ(implied(f, 1, TEXT_CONTINUE), printf_alternate_g(single, "", 0, 8, false)) << std::hexfloat << single;
    }
}

// JSON has no form for complex numbers, and bytes above 127, here a two-byte UTF-8 letter, are
// refused rather than escaped. An undefined value is an error without the JSON flag as well.
TEST_F(FreeFormat, JsonRefusals) {
    EXPECT_EQ(raised([&] { implied(complex8(1, 2), 1, TEXT_JSON); }).code, E_NO_CMPLX);
    EXPECT_EQ(raised([&] { implied(str("\xc3\xa9"), 1, TEXT_JSON); }).code, E_REQ_ASCII);
    EXPECT_EQ(raised([&] { implied(undefined(), 0, TEXT_END_LINE); }).code, E_UNDEF);
}

// No line end is added after the last value. Each LONG takes 12 characters, so three of them give
// 36. Structures, nested ones included, are set in braces with the usual column widths inside.
TEST_F(FreeFormat, PrintFormLayout) {
    EXPECT_EQ(print_form({indgen(LONG, {3})}), "           0           1           2");
    EXPECT_EQ(print_form({structure({{"A", int2(1)}, {"B", structure({{"C", int2(2)}})}})}),
              "{       1{       2}}");
    EXPECT_EQ(print_form({null(), int2(1)}), "!NULL       1");
}

TEST_F(FreeFormat, LongStringsGoOnALineOfTheirOwn) {
    // Set on the unit directly, so the print below must not clear it first.
    out().width = 10;
    // "abc" and the 13 characters of the second string need 16 columns and only 10 are there, so a
    // new line starts. The long string is then written whole although it exceeds the width by
    // itself.
    EXPECT_EQ(print_form({str("abc"), str("defghijklmnop")}, false), "abc\ndefghijklmnop");
    EXPECT_EQ(out().wrap_width, 10);
}

TEST_F(FreeFormat, PrintFormChecksBeforeWriting) {
    // The 1 before the undefined value is not written either, so all values are checked before the
    // first output.
    const s_raised r = raised([&] { print_form({int2(1), undefined()}); });
    EXPECT_EQ(r.code, E_UNDEF);
    EXPECT_EQ(text(), "");
    s_private_unit closed(7);
    c_data* one = int2(1);
    EXPECT_EQ(raised([&] { unit_print_formatted(closed.unit, 1, &one, nullptr); }).code, IO_NOTOPEN);
}

TEST_F(FreeFormat, HeapNames) {
    install_objects();
    struct s_case {
        int32_t type;
        s_heap_handle handle;
        const char* expected;
    };
    // Handles are given as slot and id. {0, 0} is the null name of its type, and otherwise the id
    // goes into the name. A class is added only for an object that the lookup knows, here slot 1.
    const std::vector<s_case> cases = {
        {POINTER, {0, 0}, "<NullPointer>"},
        {POINTER, {3, 12}, "<PtrHeapVar12>"},
        {OBJREF, {0, 0}, "<NullObject>"},
        {OBJREF, {2, 5}, "<ObjHeapVar5>"},
        {OBJREF, {1, 4}, "<ObjHeapVar4(MYCLASS)>"},
    };
    for (const auto& c : cases) {
        // The text is allocated by hand for each case and released at the end of the loop body.
        c_string<32> t{};
        heap_name_text(c.type, &c.handle, t);
        EXPECT_EQ(std::string(t.text(), t.length()), c.expected);
        t.release();
    }
}

TEST_F(FreeFormat, ObjectAnswersReplaceTheirNames) {
    install_objects();
    // The two hooks give different answers, so the expected text shows which of them was asked:
    // "answer" for the free form and 42 for implied print.
    print_hooks.print = [](c_data&, c_data& result) {
        result.set_string_cstr("answer");
        return 0;
    };
    print_hooks.implied_print = [](c_data&, c_data&, c_data& result, int32_t) {
        result.set_long(42);
        return 0;
    };
    // The string answer ends its line, so the 5 starts a new one. Slot 2 has no class, so in the
    // next check the hook is not used and the plain name is printed.
    EXPECT_EQ(print_form({object(1, 4), int2(5)}), "answer\n       5");
    EXPECT_EQ(print_form({object(2, 4)}), "<ObjHeapVar4>");
    unit_string_clear(out());
    // Must come after the clearing above, which would set it back, and the print therefore passes
    // false. The implied print further down clears the unit again and so gets its answer from the
    // hook, with 42 in the 12 columns of a LONG.
    out().print_overload = 0;
    EXPECT_EQ(print_form({object(1, 4)}, false), "<ObjHeapVar4(MYCLASS)>");
    // A non-STRING answer is first written in the PRINT form.
    EXPECT_EQ(implied(object(1, 4), 0, TEXT_END_LINE), "          42\n");
}

}  // namespace
}  // namespace tl::test
