// STRING comparisons, AND and OR of STRING and complex operands, STRING concatenation, and the
// engine string assignment that the STRING kernels store through.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core/engine_string.h"
#include "core/error.h"
#include "core/memory.h"
#include "ops/logic_complex_string_kernels.h"
#include "ops/string_compare_kernels.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

using s32 = c_string<32>;
using cf = s_complex;
using cd = s_dcomplex;

// Strings made for one test and released at its end.
class string_pool {
public:
    // s32 must be trivially copyable for the bit_cast in make, so its destructor does nothing and
    // the vector alone would not give the text blocks back.
    ~string_pool() {
        for (s32& s : strings_) s.release();
    }
    // The returned bytes are a copy of the handle, not of the text: they refer to the same block
    // as the entry kept in strings_. Callers must not release them, and they are valid only while
    // the pool lives.
    s_string_element_bytes make(const std::string& text) {
        s32 s;
        s.init(text.data(), uint32_t(text.size()));
        strings_.push_back(s);
        return std::bit_cast<s_string_element_bytes>(s);
    }

private:
    std::vector<s32> strings_;
};

// Uses the stored length rather than a terminator, so a text with an embedded null byte comes back
// whole.
std::string text_of(const s32& s) { return std::string(s.text(), s.length()); }

TEST(StringCompareKernels, ByteOrderWithPrefixesFirst) {
    string_pool p;
    // Equal texts are made twice (e and e2, abc and abc2), so equality cannot come from comparing
    // block addresses. "\x80" must sort after "z", which holds only for unsigned bytes: 128 > 122,
    // while a signed char would give -128. w8 and w9 agree in their first eight bytes and differ
    // only in length. nul is built with an explicit length of 4 to keep its null byte.
    const auto e = p.make(""), e2 = p.make(""), blank = p.make(" "), B = p.make("B"), a = p.make("a"),
               high = p.make("\x80"), z = p.make("z"), ab = p.make("ab"), abc = p.make("abc"), abd = p.make("abd"),
               w8 = p.make("abcdefgh"), w9 = p.make("abcdefghi"), nul = p.make(std::string("abc\0", 4)),
               abc2 = p.make("abc");
    // {left, right, compare}
    const struct {
        s_string_element_bytes x, y;
        // Negative when x sorts first, 0 when the texts are equal, positive when y sorts first;
        // the expected results of all six relations are derived from it.
        int16_t order;
    } cases[] = {{e, e2, 0},  {e, blank, -1}, {B, a, -1},    {high, z, 1},   {ab, abc, -1},  {abd, abc, 1},
                 {w8, w9, -1}, {w9, w8, 1},   {nul, abc, 1}, {abc, abc2, 0}, {abc, nul, -1}, {blank, e, 1}};
    for (const auto& c : cases) {
        const uint8_t eq = c.order == 0, lt = c.order < 0, gt = c.order > 0;
        check_bin_rows<str, str, i2>(bin_table_compare, STRING, STRING, {{c.x, c.y, c.order}});
        check_bin_rows<str, str, u1>(bin_table_eq, STRING, STRING, {{c.x, c.y, eq}});
        check_bin_rows<str, str, u1>(bin_table_ne, STRING, STRING, {{c.x, c.y, uint8_t(!eq)}});
        check_bin_rows<str, str, u1>(bin_table_lt, STRING, STRING, {{c.x, c.y, lt}});
        check_bin_rows<str, str, u1>(bin_table_le, STRING, STRING, {{c.x, c.y, uint8_t(lt || eq)}});
        check_bin_rows<str, str, u1>(bin_table_gt, STRING, STRING, {{c.x, c.y, gt}});
        check_bin_rows<str, str, u1>(bin_table_ge, STRING, STRING, {{c.x, c.y, uint8_t(gt || eq)}});
    }
}

TEST(StringCompareKernels, ScalarAgainstEveryElement) {
    std::vector<s32> arr(5);
    const char* texts[] = {"a", "b", "c", "", "bb"};
    for (int i = 0; i < 5; ++i) arr[i].init_cstr(texts[i]);
    s32 scalar;
    scalar.init_cstr("b");
    int16_t out[5];
    kernel_args k{};
    k.count = 5;
    k.a = &scalar;
    k.b = arr.data();
    k.result = out;
    // The scalar is the left operand, so only one s32 may be read through k.a. "b" against "a"
    // gives 1, against "c" -1, against the empty text 1, and against "bb" -1 because a prefix
    // sorts first.
    bin_table_compare.at(STRING, STRING).kernels[scalar_array](&k);
    const int16_t want[] = {1, 0, -1, 1, -1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;
    for (s32& s : arr) s.release();
    scalar.release();
}

// AND and OR of two STRING operands in every shape, with separately owned strings.
// OR and AND select an operand, + concatenates; the table cells hold the kernels of every shape.
TEST(StringLogicKernels, SelectionInEveryShape) {
    // A text counts as true when it is not empty, so a single blank is true. OR gives x if x is
    // true and y otherwise; AND gives y if x is true and x otherwise. For "left" and "", OR gives
    // "left" and AND gives "".
    const struct {
        const char *x, *y, *or_, *and_, *cat;
    } cases[] = {{"", "s", "s", "", "s"},
                 {"s", "t", "s", "t", "st"},
                 {"", "", "", "", ""},
                 {" ", "t", " ", "t", " t"},
                 {"left", "", "left", "", "left"},
                 {"a text beyond the inside form", "!", "a text beyond the inside form", "!",
                  "a text beyond the inside form!"}};
    for (const auto& c : cases)
        for (const bin_op_table* table : {&bin_table_bit_or, &bin_table_bit_and, &bin_table_add})
            for (int s = 0; s < operand_shape_count; ++s) {
                const operand_shape shape = static_cast<operand_shape>(s);
                const std::string want = table == &bin_table_bit_or ? c.or_ : table == &bin_table_bit_and ? c.and_ : c.cat;
                std::vector<s32> a(5), b(5), r(5);
                // Every element of an operand has the same text, so shapes that read just the
                // first element of one side expect the same result as the array shapes.
                for (int i = 0; i < 5; ++i) {
                    a[i].init_cstr(c.x);
                    b[i].init_cstr(c.y);
                    // The result starts with long texts, so a store has to deal with a block that
                    // is already there.
                    r[i].init_cstr("old result text, long enough for a block");
                }
                kernel_args k{};
                k.count = 5;
                k.a = a.data();
                k.b = b.data();
                k.result = r.data();
                const bin_op_record& cell = table->at(STRING, STRING);
                ASSERT_EQ(cell.result_type, STRING);
                // Stops before the call below, which would otherwise go through a null pointer.
                ASSERT_NE(cell.kernels[s], nullptr) << operand_shape_names[s];
                cell.kernels[s](&k);
                // The shape decides where the kernel writes: over a, over b or into the separate
                // result. The two arrays that are not the target must come out unchanged.
                const e_shape_target t = shape_target(shape);
                const std::vector<s32>& dest = t == target_a ? a : (t == target_b ? b : r);
                for (int i = 0; i < 5; ++i) {
                    EXPECT_EQ(text_of(dest[i]), want) << operand_shape_names[s] << " " << c.x << "," << c.y;
                    // Stored elements own a heap block even when the text is empty.
                    EXPECT_TRUE(dest[i].is_heap());
                }
                for (int i = 0; i < 5; ++i) {
                    EXPECT_TRUE(t == target_a || text_of(a[i]) == c.x);
                    EXPECT_TRUE(t == target_b || text_of(b[i]) == c.y);
                    EXPECT_TRUE(t == target_result || text_of(r[i]) == "old result text, long enough for a block");
                }
                for (int i = 0; i < 5; ++i) {
                    // Each element is released on its own, which requires that the kernel copied
                    // texts and never let two elements share a block.
                    a[i].release();
                    b[i].release();
                    r[i].release();
                }
            }
}

TEST(StringLogicKernels, NoBlockIsLeaked) {
    const int64_t before = mem_stats_read().current_bytes;
    {
        std::vector<s32> a(7), b(7);
        for (int i = 0; i < 7; ++i) {
            // Empty and non-empty left texts alternate, so OR both keeps an element in place and
            // copies one from b.
            a[i].init_cstr(i % 2 ? "" : "some text");
            b[i].init_cstr("other");
        }
        kernel_args k{};
        k.count = 7;
        k.a = a.data();
        k.b = b.data();
        // The calls build on each other. OR leaves a[0] as "some text" and a[1] as "other"; AND
        // then keeps "other" throughout b, as no left text is empty any more. The first addition
        // makes a[0] "some textother", and the last puts that one text in front of every b
        // element, giving "some textotherother".
        bin_table_bit_or.at(STRING, STRING).kernels[array_array_into_a](&k);
        bin_table_bit_and.at(STRING, STRING).kernels[array_array_into_b](&k);
        bin_table_add.at(STRING, STRING).kernels[array_array_into_a](&k);
        bin_table_add.at(STRING, STRING).kernels[scalar_array_into_b](&k);
        for (int i = 0; i < 7; ++i) {
            a[i].release();
            b[i].release();
        }
    }
    // The byte count is compared after all releases, so a replaced block that was not given back
    // shows up as a difference.
    EXPECT_EQ(mem_stats_read().current_bytes, before);
}

// Number of allocations that may still succeed. It lives outside the function because the
// allocator hook takes only a byte count.
int failing_after = 0;
// Tests the budget before lowering it: from 2, two calls succeed, and the third sees 0 and returns
// null, as do later ones.
void* fail_after_some(size_t bytes) { return failing_after-- > 0 ? std::malloc(bytes) : nullptr; }

TEST(StringLogicKernels, OutOfMemoryKeepsTheElementsAlreadyStored) {
    std::vector<s32> a(4), r(4);
    for (int i = 0; i < 4; ++i) {
        a[i].init_cstr("picked");
        r[i].init_cstr("x");
    }
    s32 scalar;
    scalar.init_cstr("other");
    kernel_args k{};
    k.count = 4;
    k.a = a.data();
    k.b = &scalar;
    k.result = r.data();
    // The result blocks are large enough to stay, so each element takes one block, its temporary:
    // two elements succeed and the third temporary fails.
    failing_after = 2;
    // Installed only after the operands and results exist, so their own blocks do not use up the
    // budget.
    set_text_block_allocator(fail_after_some);
    try {
        bin_table_bit_or.at(STRING, STRING).kernels[array_scalar](&k);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_OOM);
    }
    // Takes the failing allocator out again before the checks and the tests that follow.
    set_text_block_allocator(nullptr);
    EXPECT_EQ(text_of(r[0]), "picked");
    EXPECT_EQ(text_of(r[1]), "picked");
    // The element whose store failed may keep its old text or be empty, but must still be a valid
    // string that can be released.
    EXPECT_TRUE(text_of(r[2]) == "x" || r[2].empty());
    EXPECT_EQ(text_of(r[3]), "x");
    for (int i = 0; i < 4; ++i) {
        a[i].release();
        r[i].release();
    }
    scalar.release();
}

TEST(ComplexLogicKernels, SelectionByTheLeftOperand) {
    // Rows are left, right, result. A complex left operand is false only when both parts are zero,
    // so {0, 5} is true; negative zeros count as zero and NaN counts as true. A false left operand
    // chosen by AND is returned as it is, with the signs of its zeros.
    check_bin_rows<c4, c4, c4>(bin_table_bit_or, COMPLEX, COMPLEX,
                               {{{0, 0}, {1, 2}, {1, 2}}, {{0, 5}, {1, 2}, {0, 5}}, {{-0.0f, -0.0f}, {1, 2}, {1, 2}}, {{nan_f, 0}, {1, 2}, {nan_f, 0}}});
    check_bin_rows<c4, c4, c4>(bin_table_bit_and, COMPLEX, COMPLEX,
                               {{{0, 0}, {1, 2}, {0, 0}}, {{0, 5}, {1, 2}, {1, 2}}, {{-0.0f, -0.0f}, {1, 2}, {-0.0f, -0.0f}}, {{nan_f, 0}, {1, 2}, {1, 2}}});
    // A real operand that is selected becomes complex with imaginary part 0, so 2 turns into {2,
    // 0} and -0.0f keeps its sign in the real part.
    check_bin_rows<f4, c4, c4>(bin_table_bit_and, FLOAT, COMPLEX, {{0, {3, 4}, {0, 0}}, {-0.0f, {3, 4}, {-0.0f, 0}}, {2, {3, 4}, {3, 4}}});
    check_bin_rows<f4, c4, c4>(bin_table_bit_or, FLOAT, COMPLEX, {{2, {3, 4}, {2, 0}}, {nan_f, {3, 4}, {nan_f, 0}}, {0, {3, 4}, {3, 4}}});
    check_bin_rows<c4, f4, c4>(bin_table_bit_or, COMPLEX, FLOAT, {{{0, 0}, 7, {7, 0}}, {{0, 1}, 7, {0, 1}}});
    // Row types are those the kernel receives after conversion, so the INT operand is given here
    // as FLOAT.
    check_bin_rows<c4, f4, c4>(bin_table_bit_and, COMPLEX, INT, {{{1, 0}, 7, {7, 0}}, {{0, -0.0f}, 7, {0, -0.0f}}});
    // COMPLEX beside DOUBLE is widened to DCOMPLEX, so the double operand is not narrowed.
    check_bin_rows<c8, f8, c8>(bin_table_bit_or, COMPLEX, DOUBLE, {{{0, 0}, 7, {7, 0}}});
    check_bin_rows<f8, c8, c8>(bin_table_bit_and, DOUBLE, COMPLEX, {{1, {3, 4}, {3, 4}}, {0, {3, 4}, {0, 0}}});
    // The STRING operand reaches the kernel as DCOMPLEX to match the left side, whereas beside
    // COMPLEX, as in the last row, it is converted to COMPLEX.
    check_bin_rows<c8, c8, c8>(bin_table_bit_or, DCOMPLEX, STRING, {{{0, 0}, {1, 2}, {1, 2}}});
    check_bin_rows<c8, c8, c8>(bin_table_bit_and, DCOMPLEX, DCOMPLEX, {{{nan_d, 0}, {1, 2}, {1, 2}}, {{-0.0, 0}, {1, 2}, {-0.0, 0}}});
    check_bin_rows<f8, c8, c8>(bin_table_bit_or, LONG, DCOMPLEX, {{0, {1, 2}, {1, 2}}, {-3, {1, 2}, {-3, 0}}});
    check_bin_rows<c4, c4, c4>(bin_table_bit_and, STRING, COMPLEX, {{{1, 0}, {1, 2}, {1, 2}}});
}

// The assignment every STRING element store goes through.
TEST(EngineStringAssign, BlocksAndReuse) {
    const struct {
        std::string text;
        // Text plus its terminating null, rounded up to a multiple of 8: 7 + 1 = 8 stays 8, while
        // 8 + 1 = 9 becomes 16.
        uint32_t capacity;
    } fresh[] = {{"", 8}, {"1234567", 8}, {"12345678", 16}};
    for (const auto& c : fresh) {
        s32 src;
        src.init(c.text.data(), uint32_t(c.text.size()));
        s32 dst;  // the empty string held inside the object
        ASSERT_FALSE(dst.is_heap());
        dst.assign_text(src.text());
        EXPECT_TRUE(dst.is_heap());
        EXPECT_EQ(dst.capacity(), c.capacity);
        EXPECT_EQ(text_of(dst), c.text);
        EXPECT_EQ(text_length(dst.text()), c.text.size());
        // The whole rest of the block must be zero, not just the terminator.
        for (uint32_t i = uint32_t(c.text.size()); i < c.capacity; ++i) EXPECT_EQ(dst.text()[i], 0) << i;
        dst.release();
        src.release();
    }
    s32 big;
    // The temporary std::string lives until the end of this statement, so init must copy the
    // characters, not keep the pointer.
    big.init(std::string(100, 'x').data(), 100);
    const char* block = big.text();
    const uint32_t cap = big.capacity();
    s32 small;
    small.init_cstr("abc");
    // A shorter text goes into the existing block, so neither address nor capacity changes; the
    // null at index 3 ends it in front of the old characters.
    big.assign_string(small);
    EXPECT_EQ(big.text(), block);
    EXPECT_EQ(big.capacity(), cap);
    EXPECT_EQ(text_of(big), "abc");
    EXPECT_EQ(big.text()[3], 0);
    big.assign_string(big);
    EXPECT_EQ(text_of(big), "abc");
    EXPECT_EQ(big.text(), block);
    big.release();
    small.release();
}

}  // namespace
}  // namespace tl::test
