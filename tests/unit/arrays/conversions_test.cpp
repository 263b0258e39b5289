// The byte-offset form's range test, which must not wrap, and FIX's handles made from heap ids.
#include "arrays/conversions.h"

#include "objects/heap.h"
#include "routine_frame_util.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tl::test {
namespace {

TEST_F(ArrayRoutineTest, ByteOffsetRangeCannotWrap) {
    c_data bytes;
    bytes.make_vector(BYTE, 8, false);
    for (int i = 0; i < 8; ++i) static_cast<uint8_t*>(bytes.address())[i] = uint8_t(i + 1);
    // A LONG takes 4 bytes, so a read fits when offset >= 0 and offset + 4 * m <= 8: offset 4 just
    // fits and 5 does not. An empty read may start at the end, 8, but not at 9. In the last case 4
    // * (INT64_MAX / 2) wraps to -4 in 64 bits, and adding offset 4 gives 0, which a plain sum
    // would accept.
    struct s_case {
        int64_t offset;
        int64_t m;
        bool scalar;
        bool fits;
    } cases[] = {
        {4, 1, true, true},       {5, 1, true, false},         {-1, 1, true, false},
        {0, 2, false, true},      {INT64_MAX, 1, true, false}, {1, INT64_MAX, false, false},
        {8, 0, false, true},      {9, 0, false, false},        {INT64_MIN, 1, true, false},
        {4, INT64_MAX / 2, false, false},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.offset);
        c_data out;
        c_dims d;
        d.set_1d(c.m > 0 ? c.m : 1);
        const c_error e = raised([&] { read_at_byte_offset(bytes, c.offset, LONG, c.scalar, c.m, &d, out); });
        // Code 0 means that nothing was thrown.
        EXPECT_EQ(e.code, c.fits ? 0 : E_RANGE);
        if (c.fits && c.scalar) {
            // Offset 4 holds the bytes 5, 6, 7, 8, read with the lowest byte first.
            EXPECT_EQ(out.value.u4, 0x08070605u);
        }
        out.undef();
    }
    bytes.undef();
}

TEST(ConversionText, ThirtyTwoBitReading) {
    // Leading blanks and a sign are accepted and reading stops at the first other character, so "
    // +12x" gives 12. A negative number wraps without counting as overflow, while one too large
    // gives the highest value and sets the flag.
    struct s_case {
        const char* text;
        bool found;
        uint32_t value;
        bool overflow;
    } cases[] = {
        {"300", true, 300, false},         {"-1", true, 4294967295u, false}, {"  +12x", true, 12, false},
        {"99999999999", true, 4294967295u, true}, {"abc", false, 0, false}, {"", false, 0, false},
        {"-", false, 0, false},
    };
    for (const s_case& c : cases) {
        // The 7 shows that a text without a number sets the value to 0 instead of leaving it
        // alone.
        uint32_t v = 7;
        bool overflow = false;
        EXPECT_EQ(read_text_u32(c.text, uint32_t(std::strlen(c.text)), v, overflow), c.found) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(overflow, c.overflow) << c.text;
    }
}

// FIX(ids, 0, n, TYPE=10): a live pointer's id gives a counted handle to it; an id that matches
// no pointer (an object's, or none at all) gives (slot 0, id), stale and holding nothing.
TEST_F(ArrayRoutineTest, FixHandlesFromIdsMatchTheKind) {
    c_heap heap;
    install_heap(&heap);
    {
        s_heap_handle p{};
        heap.new_pointers(1, &p);
        // The test holds a reference of its own, so the pointer outlives the result arrays and its
        // count can be read to the end.
        heap.add_ref_slot(p.slot);
        const int32_t before = heap.slot(p.slot).count;
        s_test_frame f(3);
        c_data& ids = f.cell();
        ids.make_vector(LONG, 3, false);
        auto* id = static_cast<uint32_t*>(ids.address());
        id[0] = p.id;
        id[1] = p.id + 1000;
        id[2] = 0;
        f.add(ids);
        f.add_long(0);
        f.add_long(3);
        f.keyword_long(2, 10);
        c_arg& arg = f.frame();
        arg.heap = &heap;
        sf_fix(arg);
        ASSERT_EQ(f.result.type(), POINTER);
        const auto* h = static_cast<const s_heap_handle*>(f.result.address());
        EXPECT_EQ(h[0].slot, p.slot);
        EXPECT_EQ(h[0].id, p.id);
        // One of the three ids matched, so the count rises by exactly one.
        EXPECT_EQ(heap.slot(p.slot).count, before + 1);
        EXPECT_EQ(h[1].slot, 0u);
        EXPECT_EQ(h[1].id, p.id + 1000);
        EXPECT_FALSE(heap.holds_pointer(h[1]));
        EXPECT_EQ(h[2].id, 0u);
        // The same id asked for as an object finds no object: stale, and nothing is counted.
        f.slots[2]->set_long(11);
        sf_fix(f.frame());
        ASSERT_EQ(f.result.type(), OBJREF);
        const auto* o = static_cast<const s_heap_handle*>(f.result.address());
        EXPECT_EQ(o[0].slot, 0u);
        // The second call replaced the first result, which gave back its reference, and the object
        // handle added none.
        EXPECT_EQ(heap.slot(p.slot).count, before);
        f.result.undef();
        EXPECT_EQ(heap.slot(p.slot).count, before);
    }
    // The installed pointer refers to a local heap and must be cleared before that heap goes out
    // of scope. The inner block has already ended the frame while the heap was still installed.
    install_heap(nullptr);
}

}  // namespace
}  // namespace tl::test
