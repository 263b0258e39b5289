/*
 * Checks two operations on raw runs of elements: reducing them to truth bytes of 0 or 1, and
 * reversing their byte order. Both are driven by a type code and an untyped address, so the tests
 * lay out the bytes themselves. Beyond the results, they check that quiet NaNs and swapped bit
 * patterns raise no floating-point condition. They also check that a refused type raises its error
 * before an output byte is touched. The floating-point flags are sticky, so they are cleared just
 * before the calls that are checked.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "conv_test_util.h"
#include "convert/byte_swap.h"
#include "convert/truth_values.h"
#include "core/cell_hooks.h"
#include "core/engine_string.h"
#include "core/error.h"

namespace tl::test {
namespace {

// Elements of one type laid out contiguously.
struct s_run {
    int type;
    std::vector<unsigned char> bytes;
};
// The tag supplies both the C++ type and the matching type code, so the bytes and the code in a
// run cannot disagree.
template <class Tag>
s_run run_of(std::initializer_list<typename Tag::value> values) {
    s_run r{Tag::code, std::vector<unsigned char>(values.size() * sizeof(typename Tag::value))};
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (!r.bytes.empty()) std::memcpy(r.bytes.data(), values.begin(), r.bytes.size());
    return r;
}

// The element count follows from the byte length. Outputs start at 0xEE, which is neither truth
// value, so an element that was skipped fails the comparison.
std::vector<uint8_t> truths(const s_run& r) {
    const int64_t n = int64_t(r.bytes.size() / esize(r.type));
    std::vector<uint8_t> out(size_t(n), 0xEE);
    elements_to_boolean(n, uint32_t(r.type), r.bytes.data(), out.data());
    return out;
}

const float fnan = std::numeric_limits<float>::quiet_NaN();
const double dnan = std::numeric_limits<double>::quiet_NaN();

// Zero of either sign is false; NaN and the smallest subnormals are true, and a complex number is
// true if either part is. Values such as 0x100 and 2^32 have zero low bytes, so a test that looked
// at only part of the element would call them false.
TEST(ElementsToBoolean, NumericTypes) {
    struct {
        s_run run;
        std::vector<uint8_t> expected;
    } cases[] = {
        {run_of<f4>({0.0f, -0.0f, fnan, 1.0e-45f}), {0, 0, 1, 1}},
        {run_of<f8>({0.0, -0.0, dnan, -2.5, 5e-324}), {0, 0, 1, 1, 1}},
        {run_of<c4>({{0.0f, fnan}, {-0.0f, -0.0f}, {0.0f, 2.0f}, {fnan, 0.0f}}), {1, 0, 1, 1}},
        {run_of<c8>({{0.0, 1.0e-300}, {0.0, 0.0}}), {1, 0}},
        {run_of<u1>({2, 0, 255}), {1, 0, 1}},
        {run_of<i1>({-128, 0}), {1, 0}},
        {run_of<u2>({0x100, 0}), {1, 0}},
        {run_of<i2>({-1, 0}), {1, 0}},
        {run_of<u4>({0x80000000u, 0}), {1, 0}},
        {run_of<i4>({2, 0}), {1, 0}},
        {run_of<u8>({uint64_t(1) << 32, 0}), {1, 0}},
        {run_of<i8>({int64_t(1) << 62, 0}), {1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(truths(c.run), c.expected) << type_name(c.run.type);
}

// Ordered comparisons such as < raise FE_INVALID for a quiet NaN while == and != do not, so this
// limits how the kernel may compare.
TEST(ElementsToBoolean, QuietNaNRaisesNoCondition) {
    std::feclearexcept(FE_ALL_EXCEPT);
    truths(run_of<f8>({dnan, 0.0}));
    truths(run_of<c4>({{fnan, fnan}}));
    EXPECT_EQ(std::fetestexcept(FE_INVALID), 0);
}

TEST(ElementsToBoolean, StringsAndHandles) {
    // s[0] stays empty and is the only false one. The content does not matter, so a blank and the
    // text "0" are both true, and the long text covers storage outside the object.
    c_string<32> s[4] = {};
    s[1].assign_cstr(" ");
    s[2].assign_cstr("0");
    s[3].assign_cstr("a much longer text than fits inside");
    uint8_t out[4] = {9, 9, 9, 9};
    elements_to_boolean(4, STRING, s, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 1, 1, 1}));
    for (auto& x : s) x.release();

    // Slot without id is null; the heap is not consulted.
    const s_heap_handle h[3] = {{5, 0}, {0, 7}, {3, 1}};
    // Only the id decides: slot 5 with id 0 is false, and slot 0 with id 7 is true.
    for (int type : {POINTER, OBJREF}) {
        uint8_t t[3] = {9, 9, 9};
        elements_to_boolean(3, uint32_t(type), h, t);
        EXPECT_EQ(std::vector<uint8_t>(t, t + 3), (std::vector<uint8_t>{0, 1, 1})) << type_name(type);
    }
}

// The type is checked before the count, so a refused type raises even when there are no elements.
TEST(ElementsToBoolean, RefusedTypesRaiseBeforeWriting) {
    struct {
        uint32_t type;
        int32_t code;
    } cases[] = {{STRUCT, E_INVTYPE}, {UNDEFINED, E_UNDEF}};
    for (const auto& c : cases)
        for (int64_t n : {0, 3}) {
            uint8_t out[3] = {7, 7, 7};
            const uint8_t in[64] = {1, 1, 1};
            try {
                elements_to_boolean(n, c.type, in, out);
                // This records a failure without throwing, so the handler below cannot swallow it.
                ADD_FAILURE() << "no error for type " << c.type;
            } catch (const c_error& e) {
                EXPECT_EQ(e.code, c.code);
                // The error gives the position of the argument but no text for it.
                EXPECT_TRUE(e.has(ERROR_ARG_INDEX));
                EXPECT_EQ(e.arg_index, 0);
                EXPECT_FALSE(e.has(ERROR_ARG_TEXT));
            }
            EXPECT_EQ(out[0], 7);
        }
}

TEST(ElementsToBoolean, CountZeroWritesNothing) {
    uint8_t out = 7;
    const int32_t v = 1;
    elements_to_boolean(0, LONG, &v, &out);
    EXPECT_EQ(out, 7);
}

// ---- byte swapping ----

template <class V>
V swapped_one(int type, V v) {
    V out{};
    swap_element_bytes(uint32_t(type), 1, &v, &out);
    return out;
}

TEST(SwapElementBytes, ReversesEachElementOrPart) {
    EXPECT_EQ(swapped_one<int16_t>(INT, 0x1234), 0x3412);
    EXPECT_EQ(swapped_one<uint16_t>(UINT, 0xABCD), 0xCDAB);
    EXPECT_EQ(swapped_one<uint32_t>(ULONG, 0x11223344u), 0x44332211u);
    EXPECT_EQ(swapped_one<int32_t>(LONG, 0x01020304), 0x04030201);
    EXPECT_EQ(swapped_one<uint64_t>(ULONG64, 0x0102030405060708ull), 0x0807060504030201ull);
    // The lowest byte, 1, ends up as the highest.
    EXPECT_EQ(swapped_one<int64_t>(LONG64, 1), int64_t(0x0100000000000000ll));
    EXPECT_EQ(swapped_one<uint8_t>(BYTE, 0xAB), 0xAB);
    EXPECT_EQ(swapped_one<int8_t>(SBYTE, -3), -3);

    // Floating values move as bit patterns.
    const float f = 1.0f;  // 0x3f800000
    uint32_t fb;
    // The swapped pattern is a subnormal float, so its bits are compared instead of its value.
    const float sf = swapped_one<float>(FLOAT, f);
    std::memcpy(&fb, &sf, 4);
    EXPECT_EQ(fb, 0x0000803fu);
    const double d = 1.0;  // 0x3ff0000000000000
    uint64_t db;
    const double sd = swapped_one<double>(DOUBLE, d);
    std::memcpy(&db, &sd, 8);
    EXPECT_EQ(db, 0x000000000000f03full);

    // COMPLEX: each part reversed, the real part stays first.
    const uint32_t parts[2] = {0x11223344u, 0xAABBCCDDu};
    uint32_t out[2] = {};
    swap_element_bytes(COMPLEX, 1, parts, out);
    EXPECT_EQ(out[0], 0x44332211u);
    EXPECT_EQ(out[1], 0xDDCCBBAAu);
    const uint64_t dparts[2] = {0x0102030405060708ull, 0x1112131415161718ull};
    uint64_t dout[2] = {};
    swap_element_bytes(DCOMPLEX, 1, dparts, dout);
    EXPECT_EQ(dout[0], 0x0807060504030201ull);
    EXPECT_EQ(dout[1], 0x1817161514131211ull);
}

TEST(SwapElementBytes, TwiceRestoresEveryNumericType) {
    // Room for five elements of the widest type, DCOMPLEX with 16 bytes, and one byte more.
    std::vector<unsigned char> data(5 * 16 + 1);
    // 37 is odd, so the pattern does not repeat within 256 bytes. Neighbouring bytes thus differ,
    // and a swap cannot go unnoticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 11);
    // Relies on the numeric type codes being consecutive from BYTE to DCOMPLEX.
    for (int type = BYTE; type <= DCOMPLEX; ++type) {
        // An odd start: elements inside file records need not be aligned.
        std::vector<unsigned char> work(data.begin() + 1, data.end());
        const std::vector<unsigned char> original = work;
        // Narrower types use only the front of the buffer. Comparing all of it after the second
        // swap also covers the bytes behind the fifth element.
        swap_element_bytes_in_place(uint32_t(type), 5, work.data());
        if (esize(type) > 1) EXPECT_NE(work, original) << type_name(type);
        else EXPECT_EQ(work, original) << type_name(type);
        swap_element_bytes_in_place(uint32_t(type), 5, work.data());
        EXPECT_EQ(work, original) << type_name(type);

        // The form with separate buffers fills just the five elements, so only that many bytes of
        // b are compared; the rest keeps its zeros.
        std::vector<unsigned char> a(work.size()), b(work.size(), 0);
        swap_element_bytes(uint32_t(type), 5, work.data(), a.data());
        swap_element_bytes(uint32_t(type), 5, a.data(), b.data());
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + 5 * long(esize(type)), work.begin())) << type_name(type);
    }
}

TEST(SwapElementBytes, SignallingNaNPatternRaisesNothing) {
    // 0x7f800001 swapped reads as a subnormal and back; no floating condition either way.
    const uint32_t snan = 0x7f800001u;
    uint32_t out = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    swap_element_bytes(FLOAT, 1, &snan, &out);
    swap_element_bytes_in_place(FLOAT, 1, &out);
    EXPECT_EQ(out, snan);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

// Strings, structures and handles have no byte order to reverse as a whole, so both forms refuse
// them, and an undefined type gets its own code.
TEST(SwapElementBytes, RefusedTypesRaiseBeforeWriting) {
    struct {
        uint32_t type;
        int32_t code;
    } cases[] = {{STRING, E_INVTYPE}, {STRUCT, E_INVTYPE}, {POINTER, E_INVTYPE}, {OBJREF, E_INVTYPE},
                 {UNDEFINED, E_UNDEF}};
    for (const auto& c : cases) {
        unsigned char in[64] = {1, 2, 3};
        unsigned char out[64] = {};
        // Runs the copying form first and then the one in place. The first input bytes differ, so
        // a swap made before the error would change in[0].
        for (int in_place = 0; in_place < 2; ++in_place) {
            try {
                if (in_place)
                    swap_element_bytes_in_place(c.type, 1, in);
                else
                    swap_element_bytes(c.type, 1, in, out);
                ADD_FAILURE() << "no error for type " << c.type;
            } catch (const c_error& e) {
                EXPECT_EQ(e.code, c.code);
                EXPECT_EQ(e.arg_index, 0);
                EXPECT_TRUE(e.has(ERROR_ARG_INDEX));
            }
            EXPECT_EQ(out[0], 0);
            EXPECT_EQ(in[0], 1);
        }
    }
}

}  // namespace
}  // namespace tl::test
