/*
 * Checks the 32-byte value cell: its flag word, payload, ownership and the ways it is copied. The
 * cell reaches structures, heap handles, shared memory and overloads through the global cell_hooks
 * table, so the fixture puts small counting functions there and restores the saved table
 * afterwards. Tests drive a cell, then compare exact flag words, reference counts and allocations.
 * Cells that own something are undefined before a test ends, and teardown compares the live byte
 * count for each test.
 */
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tl {
namespace {

// ---- stand-ins for the heap and for structure descriptors ------------------------------------------

// A descriptor as the cell sees it: a length, a count, and one STRING tag at offset 0 when it owns.
struct s_fake_desc {
    int64_t length;
    bool owns_strings;  // tag 0 (offset 0) is a string object, the rest plain bytes
    // Counts the cells that refer to this descriptor. Nothing is freed at zero, so descriptors can
    // live on the test's stack and be read afterwards.
    int64_t refs = 0;
};

// The casts work only as long as the cell treats a descriptor as opaque and hands it to the hooks
// without looking inside.
s_fake_desc* fake(c_struct_desc* d) { return reinterpret_cast<s_fake_desc*>(d); }
c_struct_desc* as_desc(s_fake_desc& d) { return reinterpret_cast<c_struct_desc*>(&d); }

// Indexed by the slot of a handle, so tests must use slots below 16. The counts are signed, so one
// release too many shows as -1.
int pointer_refs[16];
int object_refs[16];

class DataCellTest : public ::testing::Test {
protected:
    int64_t baseline = 0;
    s_cell_hooks saved_hooks{};

    void SetUp() override {
        // Saved before anything is replaced. Tests that install further hooks of their own are
        // undone by the same restore.
        saved_hooks = cell_hooks;
        std::memset(pointer_refs, 0, sizeof pointer_refs);
        std::memset(object_refs, 0, sizeof object_refs);
        cell_hooks.desc_length = [](const c_struct_desc* d) {
            return reinterpret_cast<const s_fake_desc*>(d)->length;
        };
        cell_hooks.desc_add_ref = [](c_struct_desc* d) { ++fake(d)->refs; };
        cell_hooks.desc_drop_ref = [](c_struct_desc* d) { --fake(d)->refs; };
        cell_hooks.desc_owns_nothing = [](const c_struct_desc* d) {
            return !reinterpret_cast<const s_fake_desc*>(d)->owns_strings;
        };
        // Unlike the clear and copy hooks, this one does not look at owns_strings. It relies on
        // the cell having asked desc_owns_nothing first, since plain bytes must not be released as
        // a string.
        cell_hooks.instance_release = [](c_struct_desc*, void* p) { static_cast<c_string<32>*>(p)->release(); };
        cell_hooks.instance_clear = [](c_struct_desc* d, void* p) {
            // The string has to give up its text before the bytes are zeroed, or the only pointer
            // to that text would be lost.
            if (fake(d)->owns_strings) static_cast<c_string<32>*>(p)->release();
            std::memset(p, 0, size_t(fake(d)->length));
        };
        cell_hooks.instance_copy = [](c_struct_desc* d, const void* s, void* t) {
            const int64_t n = fake(d)->length;
            if (fake(d)->owns_strings) {
                // The string is copied as text and only the bytes from 32 on are copied raw;
                // copying all of them would leave two strings with one text block. An owning
                // descriptor must therefore be at least 32 long: a length of 40 leaves 8 raw
                // bytes.
                static_cast<c_string<32>*>(t)->assign_string(*static_cast<const c_string<32>*>(s));
                std::memcpy(static_cast<char*>(t) + 32, static_cast<const char*>(s) + 32, size_t(n - 32));
            } else {
                std::memcpy(t, s, size_t(n));
            }
        };
        cell_hooks.heap_add_ref_pointer = [](s_heap_handle h) { ++pointer_refs[h.slot]; };
        cell_hooks.heap_release_pointer = [](s_heap_handle h) { --pointer_refs[h.slot]; };
        cell_hooks.heap_add_ref_object = [](s_heap_handle h) { ++object_refs[h.slot]; };
        cell_hooks.heap_release_object = [](s_heap_handle h) { --object_refs[h.slot]; };
        baseline = live_bytes();
    }
    void TearDown() override {
        cell_hooks = saved_hooks;
        // GoogleTest runs this even after a fatal assertion has ended the test body, so an early
        // exit may report a leak as well.
        EXPECT_EQ(live_bytes(), baseline) << "counted memory leaked";
    }
    static int64_t live_bytes() { return mem_stats_read().current_bytes; }
};

// Returns a copy of the error so that its fields can be checked after the call. If nothing is
// thrown, a failure is recorded and an empty error returned, so the test continues; exceptions of
// other types pass through.
c_error catch_error(const std::function<void()>& body) {
    try {
        body();
    } catch (const c_error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return c_error();
}

// Shifts a storage kind to its place in the flag word, so an expected value reads as the type and
// state bits plus the kind.
constexpr uint32_t kind_bits(uint32_t kind) { return kind << c_data::SEGM_SHIFT; }

std::string text_of(const c_string<32>& s) { return std::string(s.text(), s.length()); }

// Valid only for a cell holding a STRING array, since the address is read as a run of 32-byte
// string objects.
std::vector<std::string> string_elements(const c_data& c) {
    std::vector<std::string> out;
    const auto* s = static_cast<const c_string<32>*>(c.address());
    for (int64_t i = 0; i < c.n_elements(); ++i) out.push_back(text_of(s[i]));
    return out;
}

// ---- layout ------------------------------------------------------------------------------------------

TEST_F(DataCellTest, LayoutAndUndefinedState) {
    // The size and offsets are fixed at compile time; the setter tests below also compare raw
    // payload bytes and count on this layout.
    static_assert(sizeof(c_data) == 32);
    static_assert(offsetof(c_data, flags) == 0);
    static_assert(offsetof(c_data, aux) == 4);
    static_assert(offsetof(c_data, dims) == 8);
    static_assert(offsetof(c_data, value) == 16);
    c_data c;
    EXPECT_EQ(c.flags, 0x110u);
    EXPECT_EQ(c.aux, 0u);
    EXPECT_EQ(c.pointer_word, nullptr);
    EXPECT_EQ(c.value.words[0] | c.value.words[1], 0u);
    c.set_storage_kind(7);
    c.set_null();
    // Null is the undefined state 0x110 with 0x20 added. undef() takes that bit away again, and
    // the storage kind survives both.
    EXPECT_EQ(c.flags, 0x130u | kind_bits(7));
    EXPECT_TRUE(c.is_null());
    c.undef();
    EXPECT_EQ(c.flags, 0x110u | kind_bits(7));
}

// ---- scalar setters ----------------------------------------------------------------------------------

struct s_setter_case {
    const char* name;
    std::function<void(c_data&)> set;
    std::function<void(c_data&)> put;
    uint32_t flags;
    std::vector<uint8_t> bytes;  // from byte 16
};

TEST_F(DataCellTest, SetAndPutFamiliesWriteFlagsAndValue) {
    // The flags are 0x200 plus the type code, and the bytes are listed as they lie in
    // little-endian memory, lowest first: 0x1234 is 0x34, 0x12.
    const std::vector<s_setter_case> cases = {
        {"byte", [](c_data& c) { c.set_byte(0xab); }, [](c_data& c) { c.put_byte(0xab); }, 0x200, {0xab}},
        {"sbyte", [](c_data& c) { c.set_sbyte(-2); }, [](c_data& c) { c.put_sbyte(-2); }, 0x201, {0xfe}},
        {"uint", [](c_data& c) { c.set_uint(0x1234); }, [](c_data& c) { c.put_uint(0x1234); }, 0x202, {0x34, 0x12}},
        {"int", [](c_data& c) { c.set_int(-1); }, [](c_data& c) { c.put_int(-1); }, 0x203, {0xff, 0xff}},
        {"ulong", [](c_data& c) { c.set_ulong(0x01020304); }, [](c_data& c) { c.put_ulong(0x01020304); }, 0x204,
         {4, 3, 2, 1}},
        {"long", [](c_data& c) { c.set_long(-2); }, [](c_data& c) { c.put_long(-2); }, 0x205,
         {0xfe, 0xff, 0xff, 0xff}},
        {"float", [](c_data& c) { c.set_float(1.0f); }, [](c_data& c) { c.put_float(1.0f); }, 0x206,
         {0, 0, 0x80, 0x3f}},
        {"double", [](c_data& c) { c.set_double(2.0); }, [](c_data& c) { c.put_double(2.0); }, 0x207,
         {0, 0, 0, 0, 0, 0, 0, 0x40}},
        {"ulong64", [](c_data& c) { c.set_ulong64(1ull << 63); }, [](c_data& c) { c.put_ulong64(1ull << 63); },
         0x208, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"long64", [](c_data& c) { c.set_long64(-1); }, [](c_data& c) { c.put_long64(-1); }, 0x209,
         {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"complex", [](c_data& c) { c.set_complex(1.0f, 2.0f); }, [](c_data& c) { c.put_complex(1.0f, 2.0f); },
         0x20a, {0, 0, 0x80, 0x3f, 0, 0, 0, 0x40}},
        {"dcomplex", [](c_data& c) { c.set_dcomplex(2.0, 2.0); }, [](c_data& c) { c.put_dcomplex(2.0, 2.0); },
         0x20b, {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x40}},
    };
    const uint32_t place = kind_bits(7) | c_data::FIXED_MASK;
    for (const auto& k : cases) {
        // set: releases (here a string) and keeps only the storage kind.
        c_data a;
        a.flags |= place;
        a.set_string_cstr("owned text");
        // Put on again after the string was stored, so that the setter under test certainly has
        // fixed bits to drop.
        a.flags |= c_data::FIXED_MASK;
        k.set(a);
        EXPECT_EQ(a.flags, k.flags | kind_bits(7)) << k.name;
        EXPECT_EQ(std::memcmp(a.value.bytes, k.bytes.data(), k.bytes.size()), 0) << k.name;
        // put: no release, bits 20-31 kept, second word zeroed, rest of the payload untouched.
        c_data b;
        b.flags |= place;
        b.aux = 9;
        // A pattern other than zero shows which payload bytes a setter leaves alone: put_byte
        // writes one byte and the other 15 must stay 0x5a. As put releases nothing, it suits only
        // cells that own nothing.
        std::memset(b.value.bytes, 0x5a, 16);
        k.put(b);
        EXPECT_EQ(b.flags, k.flags | place) << k.name;
        EXPECT_EQ(b.aux, 0u) << k.name;
        EXPECT_EQ(std::memcmp(b.value.bytes, k.bytes.data(), k.bytes.size()), 0) << k.name;
        for (size_t i = k.bytes.size(); i < 16; ++i) EXPECT_EQ(b.value.bytes[i], 0x5a) << k.name << i;
    }
    c_data l;
    l.put_logical(1);
    // A logical is a BYTE with a sub-kind bit: 0x200 | 0x20.
    EXPECT_EQ(l.flags, 0x220u);
    EXPECT_EQ(l.value.u1, 1);
}

TEST_F(DataCellTest, SetCountWidensOutsideLong) {
    struct s_case {
        int64_t n;
        int32_t type;
    };
    const s_case cases[] = {
        {0, LONG},
        {(int64_t(1) << 31) - 1, LONG},
        {int64_t(1) << 31, LONG64},
        {-1, LONG},
        {INT32_MIN, LONG},
        {int64_t(INT32_MIN) - 1, LONG64},  // would wrap if cut to 32 bits
        {INT64_MAX, LONG64},
    };
    // The type is chosen by range at both ends: 2^31 - 1 and INT32_MIN still fit in LONG, and one
    // step beyond either gives LONG64.
    for (const auto& k : cases) {
        c_data c;
        c.set_count(k.n);
        EXPECT_EQ(c.type(), k.type) << k.n;
        EXPECT_EQ(c.flags, 0x200u | uint32_t(k.type)) << k.n;
        // The member read must match the type, because a LONG fills only the first four payload
        // bytes.
        EXPECT_EQ(k.type == LONG ? int64_t(c.value.i4) : c.value.i8, k.n);
    }
}

TEST_F(DataCellTest, ScalarZeroAndMakeScalar) {
    c_data c;
    c.set_storage_kind(5);
    // One cell goes through all the types in turn, so anything left from the previous type would
    // show in the flags or the payload.
    for (int32_t t : {BYTE, LONG, DCOMPLEX, POINTER, OBJREF}) {
        c.set_scalar_zero(t);
        EXPECT_EQ(c.flags, uint32_t(t) | (scalar_flags[t] << 8) | kind_bits(5)) << t;
        EXPECT_EQ(c.value.words[0] | c.value.words[1], 0u) << t;
    }
    // The second argument is the sub-kind: 1 becomes 0x20, which with 0x200 and type BYTE gives
    // 0x220.
    c.make_scalar(BYTE, 1, nullptr);
    EXPECT_EQ(c.flags, 0x220u | kind_bits(5));
    c.make_scalar(STRING, 0, nullptr);
    EXPECT_EQ(c.flags, 0x620cu | kind_bits(5));
    c.set_string_cstr("keep the object");
    c_string<32>* object = c.string_object();
    c.make_scalar(STRING, 0, nullptr);
    // A cell that already holds a string object keeps it and only empties the text, which saves an
    // allocation when a string is overwritten.
    EXPECT_EQ(c.string_object(), object);
    EXPECT_EQ(object->length(), 0u);
    EXPECT_STREQ(object->text(), "");
    c.set_scalar_zero(STRING);  // a string scalar always has its object
    ASSERT_NE(c.string_object(), nullptr);
    EXPECT_EQ(c.string_object()->length(), 0u);
    c.undef();
}

// ---- strings -----------------------------------------------------------------------------------------

TEST_F(DataCellTest, StringsReuseTheirBlockAndSurviveAliasing) {
    c_data c;
    c.set_string_cstr("a text of some length here");
    EXPECT_EQ(c.flags, 0x620cu);
    const char* block = c.string_object()->text();
    c.set_string("short", 5);
    // The five characters fit into the block of the longer text, so the address must not change.
    EXPECT_EQ(c.string_object()->text(), block);
    EXPECT_EQ(text_of(*c.string_object()), "short");
    // Own text as the source.
    c.set_string(c.string_object()->text() + 1, 3);
    // Three characters from offset 1 of "short" give "hor". Source and target overlap in the same
    // block, so the copy must allow for that.
    EXPECT_EQ(text_of(*c.string_object()), "hor");
    c.set_empty_string();
    EXPECT_EQ(c.string_object()->length(), 0u);

    // A text that lives in an array this cell is about to give up.
    c_data lines;
    c_data src;
    src.set_string_cstr("one\ntwo");
    lines.set_string_lines(src.string_object()->text());
    const auto* first = static_cast<const c_string<32>*>(lines.address());
    // The text belongs to element 1 of the array in this very cell. It has to be copied before the
    // array is released, or the copy would read freed memory.
    lines.set_string(first[1].text(), first[1].length());
    EXPECT_EQ(text_of(*lines.string_object()), "two");
    lines.undef();
    src.undef();
    c.undef();
}

TEST_F(DataCellTest, StringLines) {
    struct s_case {
        const char* text;
        std::vector<std::string> lines;  // empty: an empty scalar
    };
    const s_case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"x\n\n", {"x", ""}},
    };
    // A newline ends a line instead of separating two, so "a\n" is one line and "x\n\n" is "x" and
    // an empty one. Text without any character gives an empty scalar, not an array.
    for (const auto& k : cases) {
        c_data holder;
        holder.set_string_cstr(k.text);
        c_data c;
        c.set_storage_kind(7);
        c.set_string_lines(holder.string_object()->text());
        if (k.lines.empty()) {
            EXPECT_EQ(c.flags, 0x620cu | kind_bits(7)) << k.text;
            EXPECT_EQ(c.string_object()->length(), 0u);
        } else {
            EXPECT_EQ(c.flags, 0x640cu | kind_bits(7)) << k.text;
            EXPECT_EQ(c.dims->n_dims, 1u);
            EXPECT_EQ(string_elements(c), k.lines) << k.text;
        }
        // Splitting the cell's own text.
        holder.set_string_lines(holder.string_object()->text());
        // The source was the holder's own string object, which the split replaces, so the lines
        // must be complete before that object is released.
        if (!k.lines.empty()) {
            EXPECT_EQ(string_elements(holder), k.lines) << k.text;
        }
        c.undef();
        holder.undef();
    }
}

// ---- element blocks ----------------------------------------------------------------------------------

TEST_F(DataCellTest, ReserveArrayBlockSizes) {
    struct s_case {
        int32_t type;
        int64_t n;
        size_t block;
    };
    const s_case cases[] = {
        {LONG, 1000, 4512},
        {DOUBLE, 100000, 806250},
        {BYTE, 65535, 65535 + 512},
        {BYTE, 65536, 65536 + 512},
        {BYTE, 131072, 131072 + 1024},
        {STRING, 10, 320},  // no spare room for non-numeric elements
        {POINTER, 4, 32},
    };
    // A numeric block gets spare room of 512 bytes or 1/128 of its bytes, whichever is more:
    // 100000 doubles are 800000 bytes, and 800000 / 128 = 6250. The two meet at 65536 bytes, hence
    // the BYTE rows around it.
    for (const auto& k : cases) {
        c_data c;
        c.make_vector(k.type, k.n, false);
        EXPECT_EQ(mem_block_size(c.address()), k.block) << k.type << " " << k.n;
        EXPECT_EQ(c.flags, 0x6400u | uint32_t(k.type));
        c.undef();
    }
}

TEST_F(DataCellTest, ReserveArrayReuseDecisions) {
    struct s_case {
        int64_t longs;
        bool reused;
    };
    // From a block of 4512 bytes made for 1000 LONG elements.
    const s_case cases[] = {
        {1120, true},   // 4480 <= 4512 <= 4480 + 35
        {1000, true},   // 512 spare: no roomier than a fresh block, so kept (x = [x, y] stays linear)
        {1130, false},  // 4520 > 4512
        {1128, true},   // exactly full
        {1003, true},   // 500 spare: less than a fresh block's 512
        {500, false},   // 2512 spare: far roomier than a fresh block
    };
    // The block is kept when the new bytes fit and the spare room is no more than a fresh block
    // would have. 1000 elements need 4000 of 4512 and leave exactly 512; 500 elements leave 2512
    // and get a new block.
    for (const auto& k : cases) {
        c_data c;
        c.make_vector(LONG, 1000, false);
        // The allocator may hand the same address back, so count allocations instead.
        const int64_t before = mem_stats_read().allocations;
        c.make_vector(LONG, k.longs, false);
        EXPECT_EQ(mem_stats_read().allocations == before, k.reused) << k.longs;
        // The shape must follow the request even where the block stays the same.
        EXPECT_EQ(c.dims->count, k.longs);
        c.undef();
    }
}

TEST_F(DataCellTest, GrowingByOneElementKeepsTheBlockMostOfTheTime) {
    // Blocks are kept while they are no roomier than a fresh block: one new block per 64 steps
    // below 64 KiB, about one per n/128 steps above, instead of one per step.
    c_data c;
    const int64_t before = mem_stats_read().allocations;
    for (int64_t n = 1; n <= 20000; ++n) {
        // reserve_array provides the block and a shape record but not the shape itself, so the
        // loop fills in dims and flags to give the next step a complete array to judge.
        c.reserve_array(DOUBLE, n, 8, true);
        c_dims d;
        d.set_1d(n);
        c.dims->assign(d);
        // The place bits are kept and everything else is written anew, as for an array of doubles.
        c.flags = (c.flags & c_data::PLACE_MASK) | 0x6400u | DOUBLE;
    }
    const int64_t fresh = mem_stats_read().allocations - before;
    // Up to 8192 doubles (64 KiB) one new block per 64 steps makes roughly 128, and growth by
    // 1/128 from there to 20000 adds somewhat over 110. The expected total near 240 lies well
    // inside both bounds.
    EXPECT_LT(fresh, 300);
    EXPECT_GT(fresh, 100);
    c.undef();
}

TEST_F(DataCellTest, ReuseIsRefusedForForeignBlocksAndOwningTypes) {
    double outside[64] = {};
    c_data view;
    view.set_external_view(DOUBLE, 0, nullptr, 64, outside);
    // 64 doubles are exactly 512 bytes, so size is no obstacle. Reuse is refused because the
    // memory belongs to someone else, and writing there would change the caller's data.
    EXPECT_FALSE(view.can_reuse_buffer(DOUBLE, 512));
    view.make_vector(DOUBLE, 64, false);
    EXPECT_NE(view.address(), static_cast<void*>(outside));
    view.undef();

    c_data c;
    c.make_vector(LONG, 1000, false);
    // Another numeric type may take over the block. Strings may not, because leftover numbers
    // would be read as string objects.
    EXPECT_TRUE(c.can_reuse_buffer(FLOAT, 4480));
    EXPECT_FALSE(c.can_reuse_buffer(STRING, 4480));
    const int64_t before = mem_stats_read().allocations;
    c.make_vector(STRING, 140, true);  // 4480 bytes, but strings never reuse
    // The same 4480 bytes would have been reused for a numeric type, so the extra allocation comes
    // from the type alone.
    EXPECT_EQ(mem_stats_read().allocations, before + 1);
    EXPECT_EQ(mem_block_size(c.address()), 4480u);
    const auto* bytes = static_cast<const uint8_t*>(c.address());
    for (size_t i = 0; i < 4480; ++i) ASSERT_EQ(bytes[i], 0) << i;  // zeroed despite no-fill
    c.undef();
}

TEST_F(DataCellTest, TooManyElementsRaisesBeforeReleasing) {
    c_data c;
    c.set_string_cstr("still here");
    // One element more than INT64_MAX / 4 makes the byte count overflow 64 bits. The check has to
    // come before the release, so that the old string survives the error.
    c_error e = catch_error([&] { c.reserve_array(LONG, INT64_MAX / 4 + 1, 4, false); });
    EXPECT_EQ(e.code, E_TOOMANY);
    EXPECT_EQ(text_of(*c.string_object()), "still here");
    // A negative count is refused with the same code and never becomes a block size.
    e = catch_error([&] { c.reserve_array(LONG, -1, 4, false); });
    EXPECT_EQ(e.code, E_TOOMANY);
    c.undef();
}

TEST_F(DataCellTest, MakeArrayDropsTrailingOnesAndKeepsPlace) {
    c_data c;
    c.flags |= kind_bits(7);
    const int64_t ext[] = {3, 1, 1};
    c.make_array_extents(FLOAT, 3, ext, false);
    EXPECT_EQ(c.flags, 0x6406u | kind_bits(7));
    // Trailing extents of 1 are dropped, so 3 x 1 x 1 is stored as a vector of 3. Below, a 4 x 1
    // matrix becomes a vector in the same way, while 4 x 2 keeps both dimensions.
    EXPECT_EQ(c.dims->n_dims, 1u);
    EXPECT_EQ(c.dims->count, 3);
    c.make_matrix(INT, 4, 1, false);
    EXPECT_EQ(c.dims->n_dims, 1u);
    c.make_matrix(INT, 4, 2, false);
    EXPECT_EQ(c.dims->n_dims, 2u);
    EXPECT_EQ(c.dims->count, 8);
    c.make_array(INT, *c.dims, false);  // from its own record
    // The shape passed in is the record that the cell replaces, so it must be read before it is
    // overwritten.
    EXPECT_EQ(c.dims->count, 8);
    c.make_vector_typed(BYTE, 1, nullptr, 5, false);
    EXPECT_EQ(c.flags, 0x6420u | kind_bits(7));
    c_dims d;
    d.set_2d(2, 3);
    c.undef();
    c.assign_dims(d);
    // A shape given to an undefined cell makes an array that has no type yet: the array bits
    // 0x6400 stand with the 0x10 that the undefined state 0x110 also carries.
    EXPECT_EQ(c.flags, 0x6410u | kind_bits(7));
    EXPECT_EQ(c.dims->count, 6);
    c.undef();  // the record of a shaped buffer is freed too
}

TEST_F(DataCellTest, CheckExtent) {
    c_data c;
    c.make_matrix(DOUBLE, 3, 4, false);
    c.check_extent(0, 3);
    c.check_extent(1, 4);
    // Dimensions are counted from 0, and one beyond the rank counts as an extent of 1.
    c.check_extent(2, 1);
    c_error e = catch_error([&] { c.check_extent(1, 3); });
    EXPECT_EQ(e.code, E_INVDIM);
    // The error points at the cell itself, so whoever catches it can tell which value had the
    // wrong shape.
    EXPECT_EQ(e.cell, &c);
    c_data s;
    s.set_long(3);
    // A scalar has no dimensions and fails even for an extent of 1, unlike a missing dimension of
    // an array.
    EXPECT_EQ(catch_error([&] { s.check_extent(0, 1); }).code, E_INVDIM);
    c.undef();
}

// ---- release -----------------------------------------------------------------------------------------

TEST_F(DataCellTest, ReleaseOfPlainValues) {
    c_data c;
    c.flags |= kind_bits(7);
    c.put_logical(1);
    c.flags |= c_data::FIXED_MASK;
    // Releasing a number leaves its type and value in place, since there is nothing to free: 0x220
    // only loses the logical bit and becomes 0x200.
    c.release();
    EXPECT_EQ(c.flags, 0x200u | kind_bits(7) | c_data::FIXED_MASK);  // only the sub-kind goes
    EXPECT_EQ(c.value.u1, 1);
    c_data other;
    c.set_ref(&other);
    // A released number owned nothing, so its fixed bits stay with the place.
    EXPECT_EQ(c.flags, 0x810u | kind_bits(7) | c_data::FIXED_MASK);
    EXPECT_EQ(c.target, &other);
    c.release();
    // Releasing a reference makes the cell undefined and drops the fixed bits too; only the
    // storage kind stays.
    EXPECT_EQ(c.flags, 0x110u | kind_bits(7));
    c.set_string_cstr("owned");
    c.release();
    EXPECT_EQ(c.flags, 0x110u | kind_bits(7));
    // A second release must change nothing, so callers need not track whether a cell was released
    // before.
    c.release();
    EXPECT_EQ(c.flags, 0x110u | kind_bits(7));
}

TEST_F(DataCellTest, ReleasingArraysReleasesElementContents) {
    // Strings: every element's text block goes with the array.
    c_data s;
    s.make_vector(STRING, 3, false);
    auto* e = static_cast<c_string<32>*>(s.address());
    for (int i = 0; i < 3; ++i) e[i].assign_cstr("a text long enough for a block");
    s.undef();
    EXPECT_EQ(live_bytes(), baseline);

    // Heap handles: every reference is given back.
    c_data p;
    p.make_vector(POINTER, 3, false);
    auto* h = static_cast<s_heap_handle*>(p.address());
    h[0] = {1, 11};
    h[2] = {2, 12};
    // The handles were written straight into the block, past the counting, so the test enters
    // their references by hand.
    pointer_refs[1] = pointer_refs[2] = 1;
    p.undef();
    EXPECT_EQ(pointer_refs[1], 0);
    EXPECT_EQ(pointer_refs[2], 0);

    c_data o;
    o.make_vector(OBJREF, 2, false);
    static_cast<s_heap_handle*>(o.address())[1] = {3, 7};
    object_refs[3] = 1;
    o.undef();
    EXPECT_EQ(object_refs[3], 0);

    // Structures: instance contents, then the descriptor reference.
    s_fake_desc d{40, true};
    c_data a;
    a.set_struct_array(as_desc(d), 4);
    // The array as a whole holds one reference to the descriptor, not one for each of its four
    // elements.
    EXPECT_EQ(d.refs, 1);
    auto* inst = static_cast<char*>(a.address());
    // The elements lie 40 bytes apart, the descriptor's length, with the string at the start of
    // each.
    for (int i = 0; i < 4; ++i) reinterpret_cast<c_string<32>*>(inst + 40 * i)->assign_cstr("tag text in a block");
    a.undef();
    EXPECT_EQ(d.refs, 0);
    EXPECT_EQ(live_bytes(), baseline);
}

TEST_F(DataCellTest, ViewsNeverFreeForeignElements) {
    c_data owner;
    owner.make_vector(STRING, 2, false);
    static_cast<c_string<32>*>(owner.address())[0].assign_cstr("owned by the owner, not the view");
    c_data v;
    v.set_external_view(STRING, 0, nullptr, 2, owner.address());
    EXPECT_EQ(v.flags, 0x1c016400u | STRING);
    // The view goes without touching the element it pointed to, whose text is read again through
    // the owner.
    v.undef();
    EXPECT_EQ(text_of(static_cast<c_string<32>*>(owner.address())[0]), "owned by the owner, not the view");
    c_data t;
    t.set_array_view(STRING, 0, nullptr, *owner.dims);
    EXPECT_EQ(t.flags, 0x1c00e400u | STRING);
    // An array view starts with type and shape but no address. It is filled in afterwards, as the
    // next step does, and can then be aimed at other elements.
    EXPECT_EQ(t.address(), nullptr);
    t.value.block.data = owner.address();
    t.drop_view();
    EXPECT_EQ(t.flags, 0x110u);
    owner.undef();
}

// ---- truth tests -------------------------------------------------------------------------------------

struct s_truth_case {
    const char* name;
    std::function<void(c_data&)> make;
    // Bit 4 selects the nonzero rule and 0x100 allows the object's class to be asked.
    uint32_t mode;
    bool is_false;
};

TEST_F(DataCellTest, IsFalse) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<s_truth_case> cases = {
        {"long 2", [](c_data& c) { c.set_long(2); }, 0, true},
        {"long 3", [](c_data& c) { c.set_long(3); }, 0, false},
        {"long 2 nonzero rule", [](c_data& c) { c.set_long(2); }, 4, false},
        {"long 0 nonzero rule", [](c_data& c) { c.set_long(0); }, 4, true},
        {"byte 0x80", [](c_data& c) { c.set_byte(0x80); }, 0, true},
        {"ulong64 top bit", [](c_data& c) { c.set_ulong64(1ull << 63); }, 4, false},
        {"int -1", [](c_data& c) { c.set_int(-1); }, 0, false},
        {"float 0", [](c_data& c) { c.set_float(0.0f); }, 0, true},
        {"float -0", [](c_data& c) { c.set_float(-0.0f); }, 0, true},
        {"float NaN", [nan](c_data& c) { c.set_float(nan); }, 0, false},
        {"float 0.5", [](c_data& c) { c.set_float(0.5f); }, 0, false},
        {"double 2", [](c_data& c) { c.set_double(2.0); }, 0, false},
        {"complex 0,0", [](c_data& c) { c.set_complex(0.0f, 0.0f); }, 0, true},
        {"complex 0,NaN", [nan](c_data& c) { c.set_complex(0.0f, nan); }, 0, false},
        {"dcomplex 0,1", [](c_data& c) { c.set_dcomplex(0.0, 1.0); }, 0, false},
        {"empty string", [](c_data& c) { c.set_empty_string(); }, 0, true},
        {"string", [](c_data& c) { c.set_string_cstr("0"); }, 0, false},
        {"struct", [](c_data& c) { c.set_struct(nullptr); }, 0, false},
        {"null pointer", [](c_data& c) { c.set_scalar_zero(POINTER); }, 0, true},
        {"pointer", [](c_data& c) { c.set_pointer(1, 5); }, 0, false},
        {"null object", [](c_data& c) { c.set_null_objref(); }, 0x104, true},
        {"one-element array", [](c_data& c) {
             c.make_vector(LONG, 1, false);
             *static_cast<int32_t*>(c.address()) = 5;
         }, 0, false},
    };
    // By default integers are judged by their lowest bit, so 2 and 0x80 are false and 3 is true.
    // Floating values are false only when equal to zero, which covers -0 but not NaN, and a
    // complex needs both parts zero. A string is false only when empty, so "0" is true. A
    // one-element array is judged by its element.
    for (const auto& k : cases) {
        c_data c;
        k.make(c);
        EXPECT_EQ(c.is_false(k.mode), k.is_false) << k.name;
        c.undef();
    }
    c_data u;
    c_error e = catch_error([&] { u.is_false(0); });
    EXPECT_EQ(e.code, E_INVTYPE);
    // arg_index carries meaning only when this bit is set. Index 0 is a real argument position, so
    // the number alone would not tell.
    EXPECT_TRUE(e.has(ERROR_ARG_INDEX));
    EXPECT_EQ(e.arg_index, 0);
}

TEST_F(DataCellTest, IsFalseAsksTheObjectsClassOnlyInOverloadMode) {
    static int calls;
    // A static lives on when the tests are repeated in one process, so it is set back by hand. It
    // is static because the hook functions below capture nothing.
    calls = 0;
    cell_hooks.overload_istrue = [](c_data&, c_data& result) {
        ++calls;
        result.set_long(2);  // tested by the nonzero rule: true
        return 0;
    };
    c_data o;
    o.set_objref(4, 9);
    EXPECT_EQ(object_refs[4], 1);
    // The hook answers 2, which the lowest-bit rule would call false; the result shows that the
    // answer is tested for nonzero.
    EXPECT_FALSE(o.is_false(0x100));
    EXPECT_EQ(calls, 1);
    cell_hooks.overload_istrue = [](c_data&, c_data& result) {
        ++calls;
        result.set_long(0);
        return 0;
    };
    EXPECT_TRUE(o.is_false(0x100));
    EXPECT_FALSE(o.is_false(0));  // a non-null object without overloading
    // Still 2, so the call without mode 0x100 did not go to the hook.
    EXPECT_EQ(calls, 2);
    cell_hooks.overload_istrue = [](c_data&, c_data&) { return 1; };  // the class has none
    // A return of 1 means no answer was given. The test then falls back to the handle, and a
    // non-null object counts as true.
    EXPECT_FALSE(o.is_false(0x100));
    o.undef();
    EXPECT_EQ(object_refs[4], 0);
}

TEST_F(DataCellTest, ZeroNegativeFiniteAndSet) {
    const float inf = std::numeric_limits<float>::infinity();
    struct s_case {
        const char* name;
        std::function<void(c_data&)> make;
        bool zero, negative, finite, set;
    };
    const std::vector<s_case> cases = {
        {"long 2", [](c_data& c) { c.set_long(2); }, false, false, true, true},
        {"long 0", [](c_data& c) { c.set_long(0); }, true, false, true, false},
        {"sbyte -1", [](c_data& c) { c.set_sbyte(-1); }, false, true, true, true},
        {"ulong big", [](c_data& c) { c.set_ulong(0xffffffffu); }, false, false, true, true},
        {"byte 255", [](c_data& c) { c.set_byte(255); }, false, false, true, true},
        {"double -0.5", [](c_data& c) { c.set_double(-0.5); }, false, true, true, true},
        {"float inf", [inf](c_data& c) { c.set_float(inf); }, false, false, false, true},
        {"empty string", [](c_data& c) { c.set_empty_string(); }, true, false, true, false},
        {"null pointer", [](c_data& c) { c.set_scalar_zero(POINTER); }, true, false, true, false},
    };
    for (const auto& k : cases) {
        c_data c;
        k.make(c);
        EXPECT_EQ(c.is_zero(), k.zero) << k.name;
        // is_negative raises an error from COMPLEX on, where order has no meaning, so those types
        // are left out here and one is checked separately below.
        if (c.type() < COMPLEX) {
            EXPECT_EQ(c.is_negative(), k.negative) << k.name;
        }
        EXPECT_EQ(c.all_finite(), k.finite) << k.name;
        // is_set uses the nonzero rule: LONG 2 is set here, although is_false(0) calls the same
        // value false.
        EXPECT_EQ(c.is_set(), k.set) << k.name;
        EXPECT_EQ(keyword_is_set(&c), k.set) << k.name;
        c.undef();
    }
    c_data z;
    z.set_complex(1.0f, 0.0f);
    EXPECT_EQ(catch_error([&] { (void)z.is_negative(); }).code, E_INVTYPE);
    c_data u;
    EXPECT_EQ(catch_error([&] { (void)u.is_zero(); }).code, E_INVTYPE);
    EXPECT_EQ(catch_error([&] { (void)element_is_true(UNDEFINED, &u.value); }).code, E_UNDEF);
    // Keywords that were not passed arrive as null, which counts as not set and raises no error,
    // like an undefined cell.
    EXPECT_FALSE(keyword_is_set(nullptr));
    EXPECT_FALSE(u.is_set());

    c_data arr;
    arr.make_vector(DCOMPLEX, 3, false);
    EXPECT_TRUE(arr.all_finite());
    // Each element takes two doubles, so index 5 is the second part of the third and last element;
    // the scan must reach the very end.
    static_cast<double*>(arr.address())[5] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(arr.all_finite());
    EXPECT_TRUE(arr.is_set());  // several elements
    arr.make_vector(LONG, 1, false);
    EXPECT_FALSE(arr.is_set());  // one zero element
    int32_t flag = 7;
    keyword_flag(&arr, flag);
    EXPECT_EQ(flag, 0);
    flag = 7;
    keyword_flag(&u, flag);
    // An undefined cell leaves the flag alone, so the caller's default of 7 stays. The defined
    // zero above overwrote it.
    EXPECT_EQ(flag, 7);
    arr.undef();

    c_data v;
    v.set_storage_kind(7);
    // Storage kind 7 counts as a variable and kind 5 does not.
    EXPECT_TRUE(arg_is_variable(&v));
    // The cell is a variable but not another one than itself.
    EXPECT_FALSE(arg_is_other_variable(&v, &v));
    v.set_storage_kind(5);
    EXPECT_FALSE(arg_is_variable(&v));
    EXPECT_FALSE(arg_is_variable(nullptr));
    EXPECT_TRUE(is_defined(&arr) == false);
}

// ---- copying and moving ------------------------------------------------------------------------------

TEST_F(DataCellTest, MoveKeepsEachCellsPlace) {
    c_data src;
    src.flags |= kind_bits(5);
    src.make_vector(LONG, 10, false);
    void* block = src.address();
    c_data dst;
    dst.flags |= kind_bits(7);
    dst.set_long(1);
    dst.flags |= c_data::FIXED_MASK;
    // Only the value moves. The target keeps its own storage kind and fixed bits, and the source
    // keeps its kind but is left undefined, so the block has one owner and only dst needs undef()
    // at the end.
    dst.move(src);
    EXPECT_EQ(dst.flags, 0x6405u | kind_bits(7) | c_data::FIXED_MASK);
    EXPECT_EQ(dst.address(), block);
    EXPECT_EQ(src.flags, 0x110u | kind_bits(5));
    EXPECT_EQ(src.dims, nullptr);
    dst.undef();
}

TEST_F(DataCellTest, BooleanSubKindThroughAssignAndTake) {
    c_data b;
    b.make_vector_typed(BYTE, 2, nullptr, 4, false);  // 0x40: a boolean array
    ASSERT_TRUE(b.is_boolean());
    c_data copy;
    copy.assign(b);
    // A boolean reads as sub-kind 3, both sub-kind bits set, which is 0x60 in the flags; the
    // scalar case further down shows the same in 0x260.
    EXPECT_EQ(copy.subkind(), 3u);
    EXPECT_NE(copy.address(), b.address());
    // A plain byte array over the boolean copy (its block reused where the allocator allows): the
    // boolean sub-kind does not stay behind.
    c_data plain;
    plain.make_vector(BYTE, 2, false);
    copy.assign(plain);
    // Assignment has to write the sub-kind anew even where it keeps the old block, or plain bytes
    // would be taken for booleans.
    EXPECT_EQ(copy.subkind(), 0u);
    plain.undef();
    copy.assign(b);
    EXPECT_EQ(copy.subkind(), 3u);
    c_data taken;
    taken.assign_or_take(b);  // not a temporary: a deep copy, still a boolean
    EXPECT_EQ(taken.subkind(), 3u);
    EXPECT_NE(taken.address(), b.address());
    c_data s;
    s.put_logical(1);
    s.flags |= 0x40;
    copy.assign(s);
    EXPECT_EQ(copy.flags, 0x260u);
    copy.undef();
    taken.undef();
    b.undef();
}

TEST_F(DataCellTest, AssignOrTakeTakesTemporariesButCopiesViews) {
    c_data temp;
    temp.set_storage_kind(5);
    temp.set_string_cstr("taken over");
    c_string<32>* object = temp.string_object();
    c_data var;
    var.set_storage_kind(7);
    var.assign_or_take(temp);
    // The temporary's string object changes hands without a copy, which is why the temporary must
    // be undefined afterwards: two cells must never own one object.
    EXPECT_EQ(var.string_object(), object);
    EXPECT_EQ(var.flags, 0x620cu | kind_bits(7));
    EXPECT_EQ(temp.flags, 0x110u | kind_bits(5));

    c_data owner;
    owner.make_vector(DOUBLE, 4, false);
    ASSERT_NE(owner.flags & c_data::ALLOC, 0u);
    static_cast<double*>(owner.value.block.data)[2] = 2.5;
    c_data view;
    view.set_storage_kind(5);
    view.set_external_view(DOUBLE, 0, nullptr, 4, owner.address());
    var.assign_or_take(view);
    // The view sits in a temporary cell, but its elements belong to owner. Taking them over would
    // leave var with a dangling pointer after owner.undef().
    EXPECT_NE(var.address(), owner.address());
    EXPECT_EQ(var.flags & c_data::VIEW, 0u);
    EXPECT_EQ(static_cast<double*>(var.address())[2], 2.5);
    view.undef();
    owner.undef();  // the copy does not depend on it
    EXPECT_EQ(static_cast<double*>(var.address())[2], 2.5);

    c_data plain;
    plain.set_double(4.0);
    var.assign_or_take(plain);
    EXPECT_EQ(var.flags, 0x207u | kind_bits(7));
    var.undef();
}

TEST_F(DataCellTest, DeepCopiesCountAndDuplicate) {
    c_data p;
    p.set_pointer(2, 20);
    c_data q;
    q.assign(p);
    EXPECT_EQ(pointer_refs[2], 2);
    q.set_pointer(2, 20);  // the same handle again: counted before the old one goes
    EXPECT_EQ(pointer_refs[2], 2);

    c_data arr;
    arr.make_vector(POINTER, 2, false);
    static_cast<s_heap_handle*>(arr.address())[0] = {2, 20};
    // The handle was written directly into the block, so its reference is added by hand.
    pointer_refs[2]++;
    c_data arr2;
    arr2.assign(arr);
    // One reference each for p, q and the elements in arr and arr2.
    EXPECT_EQ(pointer_refs[2], 4);
    arr.undef();
    arr2.undef();
    p.undef();
    q.undef();
    EXPECT_EQ(pointer_refs[2], 0);

    c_data strings;
    strings.make_vector(STRING, 2, false);
    static_cast<c_string<32>*>(strings.address())[1].assign_cstr("second element text");
    c_data dup;
    dup.init_copy(strings);
    // The flags match in full, ownership bits included, so the copy must have made its own block
    // or both cells would free the same one.
    EXPECT_EQ(dup.flags, strings.flags);
    EXPECT_EQ(string_elements(dup), (std::vector<std::string>{"", "second element text"}));
    EXPECT_NE(dup.address(), strings.address());
    strings.undef();
    EXPECT_EQ(string_elements(dup), (std::vector<std::string>{"", "second element text"}));
    dup.undef();

    c_data s;
    s.set_string_cstr("scalar text");
    s.set_storage_kind(7);
    c_data t;
    t.init_copy(s);
    // The storage kind 7 comes along too. assign_or_take, by contrast, leaves the target's kind as
    // it was.
    EXPECT_EQ(t.flags, s.flags);
    EXPECT_NE(t.string_object(), s.string_object());
    EXPECT_EQ(text_of(*t.string_object()), "scalar text");
    s.undef();
    t.undef();
}

TEST_F(DataCellTest, CopyCellAndHeader) {
    c_data src;
    src.flags = 0x1c000225u | kind_bits(3);  // logical LONG with fixed bits, kind 3
    src.value.i4 = 6;
    c_data dst;
    // The target starts with sub-kind bit 0x40 and kind 7, so the results show from which side
    // each group of bits was taken.
    dst.flags = 0x110u | kind_bits(7) | (2u << 5);
    dst.copy_cell(src);
    // copy_cell takes type and sub-kind from the source, drops the source's fixed bits and keeps
    // the target's storage kind.
    EXPECT_EQ(dst.flags, 0x225u | kind_bits(7));
    dst.flags = 0x110u | kind_bits(7) | (2u << 5);
    dst.copy_header(src);
    // copy_header treats two groups the other way round: the fixed bits come along, while the
    // target keeps its own sub-kind 0x40.
    EXPECT_EQ(dst.flags, 0x1c000205u | kind_bits(7) | (2u << 5));
    EXPECT_EQ(dst.value.i4, 6);
}

TEST_F(DataCellTest, ShallowCopiesTemporariesAndSharedArrays) {
    c_data p;
    p.set_pointer(5, 50);
    c_data shallow;
    shallow.set_scalar_shallow(p);  // handles copied this way are not counted
    EXPECT_EQ(shallow.flags, 0x20eu);
    // The count covers p alone, so p must outlive any use of the shallow copy.
    EXPECT_EQ(pointer_refs[5], 1);
    shallow.set_scalar_shallow(p);
    // An uncounted handle must not be released here; doing so would take away the reference that
    // belongs to p.
    shallow.undef();
    EXPECT_EQ(pointer_refs[5], 1);
    c_data s;
    s.set_string_cstr("shallow text");
    shallow.set_scalar_shallow(s);  // strings are copied as text
    EXPECT_NE(shallow.string_object(), s.string_object());
    shallow.set_scalar_shallow(p);  // a string target gives up its object first
    EXPECT_EQ(shallow.value.handle.slot, 5u);
    p.undef();
    s.undef();
    EXPECT_EQ(pointer_refs[5], 0);

    c_data t;
    t.set_storage_kind(5);
    t.set_long(1);
    // The cell passed in is the same one, so it is spared. This lets a caller clean up its
    // temporaries and keep the one that holds the result.
    t.undef_temp_unless(&t);
    EXPECT_EQ(t.type(), LONG);
    t.undef_temp();
    EXPECT_EQ(t.flags, 0x110u | kind_bits(5));
    c_data v;
    v.set_storage_kind(7);
    v.set_long(1);
    // With storage kind 7 the cell is a variable, and undef_temp leaves its value alone.
    v.undef_temp();
    EXPECT_EQ(v.type(), LONG);

    static uint32_t released_segment;
    released_segment = 0;
    cell_hooks.shm_release = [](uint32_t segment) { released_segment = segment; };
    int32_t shared[8] = {};
    c_dims d;
    d.set_2d(2, 4);
    c_data m;
    m.set_storage_kind(7);
    // The cell keeps the segment number in aux and points at memory it did not allocate. On
    // undef() it hands the number to the hook and frees only its shape record.
    m.set_shared_array(3, LONG, 0, nullptr, d, shared);
    EXPECT_EQ(m.flags, 0x26405u | kind_bits(7));
    EXPECT_EQ(m.aux, 3u);
    EXPECT_EQ(m.dims->count, 8);
    m.undef();
    EXPECT_EQ(released_segment, 3u);
    EXPECT_EQ(m.flags, 0x110u | kind_bits(7));
}

TEST_F(DataCellTest, AssociatedVariablesHoldAnOffsetNotABlock) {
    s_fake_desc d{16, false};
    c_data a;
    // The flags are put together by hand, as the cell stands for records in a file and has no
    // element block in memory.
    a.flags = kind_bits(7) | c_data::ASSOC | c_data::ARRAY | c_data::ALLOC | c_data::DTOR | STRUCT;
    a.aux = 3;
    a.dims = c_dims::create();
    a.dims->set_1d(4);
    a.value.block.data = reinterpret_cast<void*>(uintptr_t(12345));  // file offset of record 0
    a.value.block.desc = as_desc(d);
    d.refs = 1;
    // Decided from the shape and flags; the data word is no address and must not be read through.
    EXPECT_TRUE(a.is_set());
    c_data copy;
    copy.init_copy(a);
    EXPECT_EQ(copy.flags, a.flags);
    EXPECT_EQ(copy.aux, 3u);
    EXPECT_NE(copy.dims, a.dims);
    // The copy repeats the offset, counts the descriptor and makes its own shape record, so both
    // cells can be undefined in either order.
    EXPECT_EQ(d.refs, 2);
    // Refused even for 0 bytes: the data word is an offset, and writing elements there would be a
    // wild access.
    EXPECT_FALSE(a.can_reuse_buffer(LONG, 0));
    copy.undef();
    a.undef();
    EXPECT_EQ(d.refs, 0);
    EXPECT_EQ(a.flags, 0x110u | kind_bits(7));
}

// An association as ASSOC builds it (a template, no element block): every generic copy gets a
// shape record of its own, so each copy and the original are released once.
TEST_F(DataCellTest, CopiesOfAnAssociationOwnTheirShape) {
    s_fake_desc d{8, false};
    const std::vector<std::function<void(c_data&, c_data&)>> copies = {
        [](c_data& to, c_data& from) { to.assign(from); },
        [](c_data& to, c_data& from) { to.assign_or_take(from); },
        [](c_data& to, c_data& from) { to.init_copy(from); },
    };
    // FLOAT has no descriptor, so its row shows that the count stays at 1. For STRUCT it goes from
    // 1 to 2 with the copy and to 0 once both are gone.
    for (int32_t type : {int32_t(FLOAT), int32_t(STRUCT)}) {
        for (size_t k = 0; k < copies.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", copy " << k);
            c_data a;
            a.flags = uint32_t(type) | c_data::ASSOC | c_data::DTOR | c_data::TEMPLATE;
            a.aux = 5;
            a.dims = c_dims::create();
            a.dims->set_1d(2);
            a.value.words[0] = 40;
            a.value.block.desc = type == STRUCT ? as_desc(d) : nullptr;
            // Stands for the reference that a itself holds, since a was not built by a setter that
            // counts.
            d.refs = 1;
            c_data copy;
            copies[k](copy, a);
            EXPECT_TRUE(copy.is_assoc());
            EXPECT_EQ(copy.aux, 5u);
            ASSERT_NE(copy.dims, nullptr);
            EXPECT_NE(copy.dims, a.dims);
            EXPECT_EQ(copy.dims->count, 2);
            EXPECT_EQ(d.refs, type == STRUCT ? 2 : 1);
            a.undef();
            // The original is gone by now; a shared shape record would be freed memory at this
            // point.
            EXPECT_EQ(copy.dims->count, 2);
            copy.undef();
            EXPECT_EQ(d.refs, type == STRUCT ? 0 : 1);
        }
    }
}

// ---- structures ----------------------------------------------------------------------------------------

TEST_F(DataCellTest, StructureScalarsAndArrays) {
    s_fake_desc d{40, true};
    c_data c;
    c.set_storage_kind(7);
    c.set_struct(as_desc(d));
    EXPECT_EQ(c.flags, 0x620du | kind_bits(7));
    EXPECT_EQ(d.refs, 1);
    EXPECT_EQ(mem_block_size(c.address()), 40u);
    void* instance = c.address();
    reinterpret_cast<c_string<32>*>(instance)->assign_cstr("tag text in its own block");
    c.set_struct(as_desc(d));  // same descriptor: the instance is kept and cleared
    EXPECT_EQ(c.address(), instance);
    EXPECT_EQ(reinterpret_cast<c_string<32>*>(instance)->length(), 0u);
    // Setting the same descriptor again must not count it twice.
    EXPECT_EQ(d.refs, 1);
    reinterpret_cast<c_string<32>*>(instance)->assign_cstr("copied with the instance");

    c_data copy;
    copy.assign(c);
    EXPECT_EQ(d.refs, 2);
    // The tag's text was copied through the instance_copy hook, so copy has its own block and
    // outlives changes to c.
    EXPECT_EQ(text_of(*reinterpret_cast<c_string<32>*>(copy.address())), "copied with the instance");

    c_data arr;
    arr.set_struct_array_2d(as_desc(d), 3, 2);
    EXPECT_EQ(arr.flags, 0x640du);
    EXPECT_EQ(arr.dims->count, 6);
    // One reference each for c, copy and arr; the six elements add none.
    EXPECT_EQ(d.refs, 3);
    c_data arr2;
    arr2.assign_array(arr);
    EXPECT_EQ(d.refs, 4);
    EXPECT_EQ(arr2.dims->n_dims, 2u);
    // Forty bytes per instance make one element more than INT64_MAX / 40 overflow. The count below
    // is still 4, so the old array was not released before the check.
    EXPECT_EQ(catch_error([&] { arr.set_struct_array(as_desc(d), INT64_MAX / 40 + 1); }).code, E_TOOMANY);
    EXPECT_EQ(d.refs, 4);
    arr.undef();
    arr2.undef();
    copy.undef();
    c.undef();
    EXPECT_EQ(d.refs, 0);
}

TEST_F(DataCellTest, ZeroLengthStructuresNeverDivideByZero) {
    s_fake_desc empty{0, false};
    c_data c;
    // With a length of 0, a limit found by dividing INT64_MAX by the length would divide by zero.
    // Any count fits, since the block needs no bytes.
    c.set_struct_array(as_desc(empty), INT64_MAX);
    EXPECT_EQ(c.dims->count, INT64_MAX);
    c_data copy;
    copy.assign(c);
    EXPECT_EQ(copy.dims->count, INT64_MAX);
    copy.undef();
    // A single instance without bytes goes the same way through setting, copying and release.
    c.set_struct(as_desc(empty));
    c_data s;
    s.assign(c);
    s.undef();
    c.undef();
    EXPECT_EQ(empty.refs, 0);
}

TEST_F(DataCellTest, TemplatesCountTheirDescriptorAndOwnNothing) {
    s_fake_desc d{8, false};
    c_data t;
    t.set_storage_kind(12);
    t.set_template(STRUCT, 0, as_desc(d));
    EXPECT_EQ(t.flags, 0x1c00e20du | kind_bits(12));
    EXPECT_EQ(d.refs, 1);
    t.set_template(STRING, 0, nullptr);
    EXPECT_EQ(t.flags, 0x1c00e20cu | kind_bits(12));
    // Changing the template to another type gives the descriptor back.
    EXPECT_EQ(d.refs, 0);
    t.value.block.data = reinterpret_cast<void*>(uintptr_t(32));  // a tag offset, not an object
    t.undef();                                                      // frees nothing
    t.set_template(LONG, 0, nullptr);
    EXPECT_EQ(t.flags, 0x1c008205u | kind_bits(12));
    c_dims dims;
    dims.set_1d(4);
    t.set_array_view(STRUCT, 0, as_desc(d), dims);
    // A view counts its descriptor although it owns no elements.
    EXPECT_EQ(d.refs, 1);
    t.reshape_view(STRUCT, 0, as_desc(d), dims);
    // Reshaping with the same descriptor leaves one reference: the new one is taken and the old
    // one given back.
    EXPECT_EQ(d.refs, 1);
    c_data c;
    c.init_copy(t);  // a description without elements
    EXPECT_EQ(d.refs, 2);
    // The copy gets its own shape record even though there are no elements to copy, so undefining
    // one does not affect the other.
    EXPECT_NE(c.dims, t.dims);
    c.undef();
    // Dropping the view gives back both the shape record and the descriptor reference.
    t.drop_view();
    EXPECT_EQ(d.refs, 0);
    EXPECT_EQ(t.flags, 0x110u | kind_bits(12));
}

// ---- dimension arguments -------------------------------------------------------------------------------

TEST_F(DataCellTest, DimsFromArgs) {
    // The cells are created with new because the case table holds plain pointers; the loop below
    // undefines and deletes each one after use.
    auto scalar = [](int64_t v) {
        auto* c = new c_data;
        c->set_long64(v);
        return c;
    };
    auto vector = [](std::vector<int32_t> v) {
        auto* c = new c_data;
        c->make_vector(LONG, int64_t(v.size()), false);
        // Four bytes for each LONG, straight into the zeroed block.
        std::memcpy(c->address(), v.data(), v.size() * 4);
        return c;
    };
    struct s_case {
        const char* name;
        std::vector<c_data*> args;
        // When set, trailing extents of 1 are kept instead of dropped.
        bool keep;
        std::vector<int64_t> extents;  // empty: an error
        int32_t code;
        int64_t number;
    };
    // A lone zero gives E_INVSIZE, a zero among several extents E_INVDIM, and the number is the
    // extent that was refused. In the overflow row the first extent fits, and the factor 3 takes
    // the product past INT64_MAX, so 3 is reported.
    std::vector<s_case> cases = {
        {"3,1", {scalar(3), scalar(1)}, false, {3}, 0, 0},
        {"3,1 kept", {scalar(3), scalar(1)}, true, {3, 1}, 0, 0},
        {"scalar 5", {scalar(5)}, false, {5}, 0, 0},
        {"[2,3]", {vector({2, 3})}, false, {2, 3}, 0, 0},
        {"[2,0,3]", {vector({2, 0, 3})}, false, {}, E_INVDIM, 0},
        {"[2,-1]", {vector({2, -1})}, false, {}, E_INVDIM, -1},
        {"scalar 0", {scalar(0)}, false, {}, E_INVSIZE, 0},
        {"4,0", {scalar(4), scalar(0)}, false, {}, E_INVDIM, 0},
        {"overflow", {scalar(INT64_MAX / 2), scalar(3)}, false, {}, E_INVDIM, 3},
    };
    for (auto& k : cases) {
        c_dims d;
        if (k.extents.empty()) {
            c_error e = catch_error([&] { dims_from_args(d, int32_t(k.args.size()), k.args.data(), k.keep); });
            EXPECT_EQ(e.code, k.code) << k.name;
            EXPECT_EQ(e.number, k.number) << k.name;
        } else {
            dims_from_args(d, int32_t(k.args.size()), k.args.data(), k.keep);
            EXPECT_EQ(std::vector<int64_t>(d.data, d.data + d.n_dims), k.extents) << k.name;
        }
        for (c_data* a : k.args) {
            a->undef();
            delete a;
        }
    }

    c_dims d;
    c_data m;
    m.make_matrix(LONG, 2, 2, false);
    c_data* one[] = {&m};
    c_error e = catch_error([&] { dims_from_args(d, 1, one, false); });
    // A single array argument lists the extents and so must be a vector; two dimensions are
    // refused.
    EXPECT_EQ(e.code, E_DIMMANY);
    EXPECT_EQ(e.cell, &m);
    c_data u;
    one[0] = &u;
    EXPECT_EQ(catch_error([&] { dims_from_args(d, 1, one, false); }).code, E_UNDEF);

    // Reals outside the 64-bit range, and NaN, never reach a cast; one-element arrays included.
    const double bad[] = {std::nan(""), 1e30, -1e19, std::numeric_limits<double>::infinity()};
    for (double x : bad) {
        m.set_double(x);
        one[0] = &m;
        EXPECT_EQ(catch_error([&] { dims_from_args(d, 1, one, false); }).code, E_RANGE) << x;
        m.make_vector(FLOAT, 1, false);
        *static_cast<float*>(m.address()) = float(x);
        // With several arguments each stands for one extent, and a one-element array is accepted
        // as a scalar, so the range check must cover that way in as well.
        c_data* two[] = {&m, &m};
        EXPECT_EQ(catch_error([&] { dims_from_args(d, 2, two, false); }).code, E_RANGE) << x;
    }
    m.set_double(7.9);
    dims_from_args(d, 1, one, false);
    // Fractions are cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(d.count, 7);
    m.make_vector(LONG, 2, false);
    c_data* two[] = {&m, &m};
    // Two elements cannot stand for one extent when several arguments are given, though the same
    // vector alone would list two extents.
    EXPECT_EQ(catch_error([&] { dims_from_args(d, 2, two, false); }).code, E_SCALAR);
    m.set_string_cstr("12");
    dims_from_args(d, 1, one, false);
    // A string is converted to its number first, so "12" gives one dimension of 12.
    EXPECT_EQ(d.count, 12);
    m.undef();
}

}  // namespace
}  // namespace tl
