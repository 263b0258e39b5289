/*
 * Checks the element converters at each level: one element, a contiguous run, runs through address
 * lists, structure instances and the typed entry points, ending with the error record they throw.
 * Most tests walk a table of cases, prefill the target with a marker byte or value, convert, and
 * compare both the result and what must stay untouched. Handle tests run on a fixture that
 * replaces the global heap hooks with counters in two shared maps, so reference counts can be
 * seeded before a call and read after it. Structure tests build on that fixture and add
 * descriptors whose names, instances and handles have to be released in a fixed order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "conv_test_util.h"
#include "convert/conversion_error.h"
#include "convert/convert_drivers.h"
#include "convert/struct_copy.h"
#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/struct_desc.h"

namespace tl::test {
namespace {

// ---- a counting stand-in for the heap ----

std::map<uint32_t, int> pointer_refs, object_refs;

// Replaces the four reference hooks in the global cell_hooks with counters keyed by handle id, one
// map for pointers and one for objects. The maps outlive a test, so SetUp clears them. A test
// seeds a count for each handle its targets already hold; an unseeded id starts at 0 and would go
// to -1 on release.
class HeapCounting : public ::testing::Test {
protected:
    s_cell_hooks saved_{};
    void SetUp() override {
        // The whole hook table is saved before any entry is overwritten, because TearDown puts
        // this copy back for the tests that follow.
        saved_ = cell_hooks;
        pointer_refs.clear();
        object_refs.clear();
        // Id 0 is the null handle and is skipped in all four hooks, so counting never creates a
        // map entry for key 0.
        cell_hooks.heap_add_ref_pointer = [](s_heap_handle h) { if (h.id) ++pointer_refs[h.id]; };
        cell_hooks.heap_release_pointer = [](s_heap_handle h) { if (h.id) --pointer_refs[h.id]; };
        cell_hooks.heap_add_ref_object = [](s_heap_handle h) { if (h.id) ++object_refs[h.id]; };
        cell_hooks.heap_release_object = [](s_heap_handle h) { if (h.id) --object_refs[h.id]; };
    }
    void TearDown() override { cell_hooks = saved_; }
};

// The string object of a test, released at scope end.
struct s_str {
    // Value-initialised, so the object is a valid empty string before assign() or a conversion
    // replaces its text.
    c_string<32> s{};
    s_str() = default;
    explicit s_str(const std::string& t) { s.assign(t.data(), uint32_t(t.size())); }
    ~s_str() { s.release(); }
    std::string get() const { return std::string(s.text(), s.length()); }
};

// Checks that the type-pair text is the sole argument of the error: the text flag is set while
// index, number and cell hold their empty values.
void expect_conversion_error(const c_error& e, const std::string& text) {
    EXPECT_EQ(e.code, IO_INVCONV);
    EXPECT_TRUE(e.has(ERROR_ARG_TEXT));
    EXPECT_EQ(e.arg_index, 0);
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(e.cell, nullptr);
    EXPECT_EQ(std::string(e.text), text);
}

// ---- single elements ----

TEST(ConvertElement, NumericPairsFollowTheElementRules) {
    // Real values are truncated toward zero, then wrapped to the target width: -1.5 becomes -1 and
    // so 2^64-1 as ULONG64, and 200 as SBYTE is 200-256 = -56. INT is 16 bits wide and LONG 32. A
    // complex source gives its real part to a real target, and UINT64_MAX rounds up to 2^64 as a
    // double.
    struct {
        s_val from;
        int to;
        s_val expected;
    } cases[] = {
        {val<f8>(3.7), INT, val<i2>(3)},
        {val<f4>(-1.5f), ULONG64, val<u8>(UINT64_MAX)},
        {val<i8>(-1), BYTE, val<u1>(255)},
        {val<i4>(-3), DCOMPLEX, c8v(-3.0, 0.0)},
        {c4v(2.5f, 9.0f), LONG, val<i4>(2)},
        {val<u8>(UINT64_MAX), DOUBLE, val<f8>(18446744073709551616.0)},
        {val<u1>(200), SBYTE, val<i1>(-56)},
        {c8v(1.25, -2.5), COMPLEX, c4v(1.25f, -2.5f)},
        {val<i2>(-7), INT, val<i2>(-7)},
    };
    for (const auto& c : cases) {
        // The widest element, DCOMPLEX, takes 16 bytes, so 24 leaves room for the marker byte that
        // is checked right behind the element.
        unsigned char target[24];
        std::memset(target, 0xAA, sizeof target);
        convert_element(c.from.type, c.from.bytes, c.to, target);
        EXPECT_EQ(std::memcmp(target, c.expected.bytes, esize(c.to)), 0)
            << type_name(c.from.type) << " -> " << type_name(c.to);
        EXPECT_EQ(target[esize(c.to)], 0xAA) << "wrote past the element";
    }
}

TEST(ConvertElement, StringToNumbers) {
    const std::string elevens(11, '9');
    // Integer targets read leading digits and stop at the first other character, so "1e3" is 1 as
    // LONG but 1000 as FLOAT; no digits give 0. Narrow targets keep the low bits: "300" as BYTE is
    // 300-256 = 44. Eleven nines clamp to INT32_MAX as LONG, and INT gets the low 16 bits of that
    // clamped value, 0xFFFF, which is -1.
    struct {
        std::string text;
        int to;
        s_val expected;
    } cases[] = {
        {"  12abc", LONG, val<i4>(12)},
        {"abc", LONG, val<i4>(0)},
        {"-1", BYTE, val<u1>(255)},
        {"-1", SBYTE, val<i1>(-1)},
        {"-1", UINT, val<u2>(65535)},
        {"-1", ULONG, val<u4>(UINT32_MAX)},
        {"-1", LONG64, val<i8>(-1)},
        {"-1", ULONG64, val<u8>(UINT64_MAX)},
        {"300", BYTE, val<u1>(44)},
        {elevens, LONG, val<i4>(INT32_MAX)},
        {elevens, INT, val<i2>(-1)},
        {"1e3", LONG, val<i4>(1)},
        {"1e3", FLOAT, val<f4>(1000.0f)},
        {"1d3", DOUBLE, val<f8>(1000.0)},
        {"abc", DCOMPLEX, c8v(0.0, 0.0)},
        {"(1,2)", COMPLEX, c4v(1.0f, 2.0f)},
    };
    for (const auto& c : cases) {
        s_str source(c.text);
        unsigned char target[16];
        std::memset(target, 0xAA, sizeof target);
        convert_element(STRING, &source.s, c.to, target);
        EXPECT_EQ(std::memcmp(target, c.expected.bytes, esize(c.to)), 0) << c.text << " -> " << type_name(c.to);
    }
}

TEST(ConvertElement, NumbersToStringByDefaultFormats) {
    // Numbers are right-aligned in a width fixed by the source type: 4 characters for BYTE, 8 for
    // INT, 12 for LONG, 22 for ULONG64, 13 with five decimals for FLOAT and 16 with eight for
    // DOUBLE. A complex value is two such fields in parentheses, joined by a comma without a
    // space.
    struct {
        s_val from;
        std::string expected;
    } cases[] = {
        {val<u1>(7), "   7"},
        {val<u1>(200), " 200"},
        {val<i2>(5), "       5"},
        {val<i4>(-3), "          -3"},
        {val<i4>(INT32_MIN), " -2147483648"},
        {val<u8>(UINT64_MAX), "  18446744073709551615"},
        {val<f4>(1.5f), "      1.50000"},
        {val<f8>(0.1), "      0.10000000"},
        {c4v(1.0f, 2.0f), "(      1.00000,      2.00000)"},
    };
    for (const auto& c : cases) {
        // The old text has 28 characters, longer than every expected result except the 29 of the
        // complex one, so a stale length or tail would show up in get().
        s_str target("previous text to be replaced");
        convert_element(c.from.type, c.from.bytes, STRING, &target.s);
        EXPECT_EQ(target.get(), c.expected) << type_name(c.from.type);
    }
}

TEST(ConvertElement, StringCopyReplacesTheText) {
    s_str source("abc"), target("something longer");
    convert_element(STRING, &source.s, STRING, &target.s);
    EXPECT_EQ(target.get(), "abc");
    EXPECT_EQ(source.get(), "abc");
    // Source and target are the same object here; a copy that dropped the target's text before
    // reading the source would lose "abc".
    convert_element(STRING, &source.s, STRING, &source.s);  // onto itself
    EXPECT_EQ(source.get(), "abc");
}

TEST(ConvertElement, RefusedAndUndefinedPairs) {
    // A single element has two kinds of refusal. UNDEFINED on either side gives E_UNDEF without
    // arguments, even when the other side is STRUCT; other refused pairs give IO_INVCONV with both
    // type names as text.
    struct {
        int from, to;
        int32_t code;
        const char* text;
    } cases[] = {
        {STRUCT, STRUCT, IO_INVCONV, "STRUCT -> STRUCT"},
        {STRUCT, LONG, IO_INVCONV, "STRUCT -> LONG"},
        {LONG, POINTER, IO_INVCONV, "LONG -> POINTER"},
        {POINTER, OBJREF, IO_INVCONV, "POINTER -> OBJREF"},
        {STRING, OBJREF, IO_INVCONV, "STRING -> OBJREF"},
        {POINTER, STRING, IO_INVCONV, "POINTER -> STRING"},
        {BYTE, UNDEFINED, E_UNDEF, ""},
        {UNDEFINED, BYTE, E_UNDEF, ""},
        {UNDEFINED, STRUCT, E_UNDEF, ""},
    };
    for (const auto& c : cases) {
        unsigned char source[64] = {}, target[64];
        // The error has to come before the target is written, so the first marker byte must
        // survive each case.
        std::memset(target, 0x5C, sizeof target);
        try {
            convert_element(c.from, source, c.to, target);
            ADD_FAILURE() << "no error for " << type_name(c.from) << " -> " << type_name(c.to);
        } catch (const c_error& e) {
            if (c.code == IO_INVCONV) {
                expect_conversion_error(e, c.text);
                EXPECT_STREQ(error_message_text(e, ""), (std::string("invalid conversion: ") + c.text).c_str());
            } else {
                EXPECT_EQ(e.code, E_UNDEF);
                EXPECT_EQ(e.arg_flags, 0u);
            }
        }
        EXPECT_EQ(target[0], 0x5C) << "target touched";
    }
}

TEST_F(HeapCounting, ElementHandlesAreAssignedWithCounts) {
    const s_heap_handle a{1, 11}, b{2, 22}, null{0, 0};
    // Both handles start with one reference, and t stands for the holder of b's. Assigning a to t
    // therefore takes 11 from 1 to 2 and 22 from 1 to 0; the later null assignment gives one
    // reference to 11 back, leaving 1.
    pointer_refs[11] = 1;
    pointer_refs[22] = 1;
    s_heap_handle t = b;
    convert_element(POINTER, &a, POINTER, &t);  // over a different valid handle
    EXPECT_EQ(t.id, 11u);
    EXPECT_EQ(pointer_refs[11], 2);
    EXPECT_EQ(pointer_refs[22], 0);
    // Assigning a handle to itself must be neutral: the add and the release have to cancel out,
    // leaving the count at 2.
    convert_element(POINTER, &t, POINTER, &t);  // over itself
    EXPECT_EQ(pointer_refs[11], 2);
    convert_element(POINTER, &a, POINTER, &t);  // the same handle again
    EXPECT_EQ(pointer_refs[11], 2);
    convert_element(POINTER, &null, POINTER, &t);  // null neither counted nor released wrongly
    EXPECT_EQ(t.id, 0u);
    EXPECT_EQ(pointer_refs[11], 1);
    EXPECT_EQ(pointer_refs.count(0), 0u);

    s_heap_handle o = null;
    convert_element(OBJREF, &b, OBJREF, &o);
    EXPECT_EQ(o.id, 22u);
    EXPECT_EQ(object_refs[22], 1);
    EXPECT_EQ(pointer_refs[22], 0);  // objects go through the object counts
}

// ---- runs ----

TEST(ConvertElements, RefusedPairsRaiseEvenForCountZero) {
    // Runs report UNDEFINED as IO_INVCONV with the type names, unlike the single-element call,
    // which gives E_UNDEF.
    struct {
        int from, to;
        const char* text;
    } cases[] = {
        {UNDEFINED, LONG, "UNDEFINED -> LONG"},
        {LONG, UNDEFINED, "LONG -> UNDEFINED"},
        {STRUCT, STRUCT, "STRUCT -> STRUCT"},
        {LONG, POINTER, "LONG -> POINTER"},
        {OBJREF, POINTER, "OBJREF -> POINTER"},
    };
    for (const auto& c : cases)
        for (int64_t n : {int64_t(0), int64_t(2), int64_t(20000)}) {
            // The extra 32 bytes keep both buffers non-empty for n = 0, so target[0] can still be
            // read afterwards.
            std::vector<unsigned char> source(size_t(n) * 32 + 32, 0), target(size_t(n) * 32 + 32, 0x5C);
            try {
                convert_elements(n, c.from, source.data(), c.to, target.data());
                ADD_FAILURE() << "no error for " << c.text;
            } catch (const c_error& e) {
                expect_conversion_error(e, c.text);
            }
            EXPECT_EQ(target[0], 0x5C);
        }
}

TEST(ConvertElements, CountZeroWritesNothing) {
    const double source = 1.0;
    int32_t target = 77;
    convert_elements(0, DOUBLE, &source, LONG, &target);
    EXPECT_EQ(target, 77);
}

TEST(ConvertElements, DirectAndPooledRunsAgree) {
    // 9999 elements take the direct call, 10000 the pool job: same results for the shared part.
    const int64_t n = 10000;
    std::vector<double> source(static_cast<size_t>(n));
    // The values run from -875087500 to 874737500 and fit a LONG; the two entries replaced below,
    // NaN and 1e300, are the ones that do not.
    for (int64_t k = 0; k < n; ++k) source[size_t(k)] = (double(k) - 5000.5) * 1.75e5;
    source[17] = std::nan("");
    source[18] = 1e300;
    // No source value converts to -7, so an element that still holds -7 was not written. This is
    // how the run of n-1 elements is shown to stop before the last slot.
    std::vector<int32_t> direct(static_cast<size_t>(n), -7), pooled(static_cast<size_t>(n), -7);
    convert_elements(n - 1, DOUBLE, source.data(), LONG, direct.data());
    convert_elements(n, DOUBLE, source.data(), LONG, pooled.data());
    EXPECT_EQ(direct[size_t(n - 1)], -7);
    for (int64_t k = 0; k < n - 1; ++k) ASSERT_EQ(direct[size_t(k)], pooled[size_t(k)]) << k;
    // The direct run did not cover the last element, so its pooled result is compared with a
    // single-element conversion instead.
    int32_t last;
    convert_element(DOUBLE, &source[size_t(n - 1)], LONG, &last);
    EXPECT_EQ(pooled[size_t(n - 1)], last);
    // NaN has no integer value; the conversion to LONG yields INT32_MIN for it.
    EXPECT_EQ(pooled[17], INT32_MIN);
}

TEST(ConvertElements, LongRunToStrings) {
    // 12000 is above the pool threshold, so strings are assigned by the pooled path. The sources
    // run from -6000 to 5999, and the first and last texts show that both ends landed in their own
    // slots.
    const int64_t n = 12000;
    std::vector<int16_t> source(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) source[size_t(k)] = int16_t(k - 6000);
    std::vector<c_string<32>> target(static_cast<size_t>(n));  // zero-filled: empty strings
    convert_elements(n, INT, source.data(), STRING, target.data());
    EXPECT_EQ(std::string(target[0].text()), "   -6000");
    EXPECT_EQ(std::string(target[size_t(n - 1)].text()), "    5999");
    // The run gave each slot its own text, which the test has to release.
    for (auto& s : target) s.release();
}

TEST_F(HeapCounting, RunHandlesAreAssignedInOrder) {
    const s_heap_handle source[3] = {{1, 5}, {0, 0}, {2, 6}};
    s_heap_handle target[3] = {{3, 7}, {3, 7}, {0, 0}};
    // Object 7 is held by the first two targets, so overwriting both takes it from 2 to 0. The
    // null source in the middle adds nothing, and the null third target releases nothing.
    object_refs[7] = 2;
    convert_elements(3, OBJREF, source, OBJREF, target);
    EXPECT_EQ(object_refs[5], 1);
    EXPECT_EQ(object_refs[6], 1);
    EXPECT_EQ(object_refs[7], 0);
    EXPECT_EQ(target[0].id, 5u);
    EXPECT_EQ(target[1].id, 0u);
    // The slot is compared as well as the ids, because a handle has to be copied whole.
    EXPECT_EQ(target[2].slot, 2u);
}

// ---- gathered and scattered runs ----

TEST(ConvertElementsListed, GatherAndScatterNumbers) {
    const double values[3] = {1.9, -2.9, 300.5};
    // Element k is read through sources[k], so the order is 300.5, 1.9, -2.9 and truncation gives
    // 300, 1, -2.
    const void* sources[3] = {&values[2], &values[0], &values[1]};
    int16_t gathered[3] = {};
    // The descriptor argument after each type is null because numbers have no layout; STRUCT pairs
    // pass a descriptor there.
    convert_elements_gather(3, DOUBLE, 0, nullptr, sources, INT, 0, nullptr, gathered);
    EXPECT_EQ(gathered[0], 300);
    EXPECT_EQ(gathered[1], 1);
    EXPECT_EQ(gathered[2], -2);

    int16_t slots[3] = {};
    // Element k is written through targets[k]: 1.9 goes to slots[1], -2.9 to slots[2] and 300.5 to
    // slots[0].
    void* targets[3] = {&slots[1], &slots[2], &slots[0]};
    convert_elements_scatter(3, DOUBLE, 0, nullptr, values, INT, 0, nullptr, targets);
    EXPECT_EQ(slots[1], 1);
    EXPECT_EQ(slots[2], -2);
    EXPECT_EQ(slots[0], 300);

    int16_t both[3] = {};
    void* both_targets[3] = {&both[2], &both[1], &both[0]};
    // Both lists apply to the same k: the first element is read from values[2] and written to
    // both[2], the last read from values[1] and written to both[0].
    convert_elements_gather_scatter(3, DOUBLE, 0, nullptr, sources, INT, 0, nullptr, both_targets);
    EXPECT_EQ(both[2], 300);
    EXPECT_EQ(both[1], 1);
    EXPECT_EQ(both[0], -2);
}

TEST(ConvertElementsListed, RefusedPairs) {
    // The listed address is null, and the count is 0, so the refusal has to rest on the types
    // alone.
    const void* sources[1] = {nullptr};
    char target[32];
    struct {
        int from, to;
        const char* text;
    } cases[] = {{UNDEFINED, LONG, "UNDEFINED -> LONG"}, {LONG, OBJREF, "LONG -> OBJREF"}};
    for (const auto& c : cases) {
        try {
            convert_elements_gather(0, c.from, 0, nullptr, sources, c.to, 0, nullptr, target);
            ADD_FAILURE();
        } catch (const c_error& e) {
            expect_conversion_error(e, c.text);
        }
    }
}

TEST_F(HeapCounting, ScatteredHandles) {
    // One handle appears twice in the source, so id 9 must gain two references, one for each
    // target; b's former id 3 loses its single one.
    const s_heap_handle source[2] = {{1, 9}, {1, 9}};
    s_heap_handle a{0, 0}, b{4, 3};
    void* targets[2] = {&a, &b};
    pointer_refs[3] = 1;
    convert_elements_scatter(2, POINTER, 0, nullptr, source, POINTER, 0, nullptr, targets);
    EXPECT_EQ(pointer_refs[9], 2);
    EXPECT_EQ(pointer_refs[3], 0);
    EXPECT_EQ(a.id, 9u);
    EXPECT_EQ(b.id, 9u);
}

// ---- structures ----

// Descriptors built from named template values; names and descriptors freed at the end.
class StructElements : public HeapCounting {
protected:
    // Owns the tag names. The descriptors are given pointers to these texts, so the names have to
    // live until the descriptors are destroyed.
    std::vector<c_string<32>> names_;
    std::vector<c_struct_desc*> descs_;

    // Stores a copy of the text and returns a pointer into it. The pointer stays good while names_
    // neither reallocates nor is released.
    const char* name(const char* text) {
        names_.emplace_back();
        names_.back().init(text, uint32_t(std::strlen(text)));
        return names_.back().text();
    }
    // Tags "N" (LONG), "S" (STRING) and "P" (POINTER); with_double adds "D" instead of "S".
    c_struct_desc* make(bool with_double) {
        c_struct_desc* d = c_struct_desc::create();
        c_data n, s, p;
        // The cells are templates: the type set in each decides the type of its tag. They are
        // undefined again once finish() has run.
        n.set_long(0);
        if (with_double) s.set_double(0); else s.set_string("", 0);
        p.set_pointer(0, 0);
        d->add_named_tag(name("N"), n);
        d->add_named_tag(name(with_double ? "D" : "S"), s);
        d->add_named_tag(name("P"), p);
        // All tags are added before finish(); length and tag offsets are read only from a finished
        // descriptor.
        d->finish();
        n.undef();
        s.undef();
        p.undef();
        descs_.push_back(d);
        return d;
    }
    void SetUp() override {
        HeapCounting::SetUp();
        // Growing the vector would move the strings and could leave earlier name() pointers
        // dangling. Each make() uses three names and a test calls it at most twice, so 6 of the 16
        // places are needed.
        names_.reserve(16);
    }
    void TearDown() override {
        // Descriptors go first because they were built on the name pointers, then the names. The
        // counting hooks are restored last, so a release made during destruction still reaches the
        // counters.
        for (c_struct_desc*& d : descs_) c_struct_desc::destroy(d);
        for (auto& n : names_) n.release();
        HeapCounting::TearDown();
    }
};

// The number and the handle are copies, while s points into the instance itself; assigning through
// s changes the instance, and s is good only while that buffer lives.
struct s_instance_view {
    int32_t n;
    c_string<32>* s;
    s_heap_handle p;
};

// Tags 0, 1 and 2 are in the order make() adds them. Tag 1 is taken as a string, so the descriptor
// must come from make(false).
s_instance_view view(c_struct_desc* d, unsigned char* instance) {
    s_instance_view v{};
    std::memcpy(&v.n, instance + d->tag_view(0).offset, 4);
    v.s = reinterpret_cast<c_string<32>*>(instance + d->tag_view(1).offset);
    std::memcpy(&v.p, instance + d->tag_view(2).offset, 8);
    return v;
}

TEST_F(StructElements, DeepCopyBetweenEqualLayouts) {
    c_struct_desc* a = make(false);
    c_struct_desc* b = make(false);
    const int64_t len = a->length();
    // 64-bit words give the buffer 8-byte alignment, and the extra word covers a length that does
    // not divide evenly: for 44 bytes, 44/8+1 is 6 words or 48 bytes. The zero fill makes the
    // string and handle tags start out empty, which assign_cstr needs before it replaces a text.
    std::vector<uint64_t> src(size_t(2 * len / 8 + 1), 0), dst(size_t(2 * len / 8 + 1), 0);
    auto* s = reinterpret_cast<unsigned char*>(src.data());
    auto* t = reinterpret_cast<unsigned char*>(dst.data());
    for (int k = 0; k < 2; ++k) {
        const int32_t number = 40 + k;
        std::memcpy(s + k * len + a->tag_view(0).offset, &number, 4);
        view(a, s + k * len).s->assign_cstr("abc");
        const s_heap_handle h{1, 8};
        std::memcpy(s + k * len + a->tag_view(2).offset, &h, 8);
        view(b, t + k * len).s->assign_cstr("old text that goes away");
        const s_heap_handle old{2, 4};
        std::memcpy(t + k * len + b->tag_view(2).offset, &old, 8);
    }
    // The handles were stored with memcpy, past the hooks, so their references are entered by
    // hand: two source instances hold 8 and two targets hold 4. The copy adds two to 8, making 4,
    // and takes 4 down to 0.
    pointer_refs[8] = 2;
    pointer_refs[4] = 2;
    copy_struct_elements(2, a, s, b, t);
    for (int k = 0; k < 2; ++k) {
        const s_instance_view v = view(b, t + k * len);
        EXPECT_EQ(v.n, 40 + k);
        EXPECT_EQ(std::string(v.s->text(), v.s->length()), "abc");
        // Both instances are released below, so a shared text would be freed twice.
        EXPECT_NE(v.s->text(), view(a, s + k * len).s->text()) << "the text must be a copy";
        EXPECT_EQ(v.p.id, 8u);
    }
    EXPECT_EQ(pointer_refs[8], 4);
    EXPECT_EQ(pointer_refs[4], 0);
    for (int k = 0; k < 2; ++k) {
        // Instances are released inside the test, while their descriptors still exist and the
        // counting hooks are still in place.
        a->release_instance(s + k * len);
        b->release_instance(t + k * len);
    }
}

TEST_F(StructElements, DifferentLayoutsAreRefusedBeforeCopying) {
    c_struct_desc* a = make(false);
    c_struct_desc* c = make(true);
    std::vector<uint64_t> src(size_t(a->length() / 8 + 1), 0), dst(size_t(c->length() / 8 + 1), 0x5C5C5C5C5C5C5C5Cull);
    // Layouts are compared before the count is looked at, so 0 elements raise the same error as 1.
    for (int64_t n : {0, 1}) {
        try {
            copy_struct_elements(n, a, src.data(), c, dst.data());
            ADD_FAILURE();
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_DIFFST);
            EXPECT_STREQ(error_message_text(e, ""), "different structures not allowed");
        }
        try {
            // The source words are all zero, so read as an address list they hold null; the layout
            // check has to throw before an address is followed.
            convert_elements_gather(n, STRUCT, 0, a, src.data(), STRUCT, 0, c, dst.data());
            ADD_FAILURE();
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_DIFFST);
        }
        EXPECT_EQ(dst[0], 0x5C5C5C5C5C5C5C5Cull);
    }
}

TEST_F(StructElements, GatheredAndScatteredInstances) {
    c_struct_desc* a = make(false);
    c_struct_desc* b = make(false);
    const int64_t len = a->length();
    std::vector<uint64_t> one(size_t(len / 8 + 1), 0), two(size_t(len / 8 + 1), 0);
    std::vector<uint64_t> run(size_t(2 * len / 8 + 1), 0), back1(size_t(len / 8 + 1), 0), back2(size_t(len / 8 + 1), 0);
    auto* p1 = reinterpret_cast<unsigned char*>(one.data());
    auto* p2 = reinterpret_cast<unsigned char*>(two.data());
    view(a, p1).s->assign_cstr("first");
    view(a, p2).s->assign_cstr("second");
    // The list is reversed, so the gathered run holds "second" and then "first"; the scatter below
    // keeps that run order.
    const void* sources[2] = {p2, p1};
    auto* r = reinterpret_cast<unsigned char*>(run.data());
    convert_elements_gather(2, STRUCT, 0, a, sources, STRUCT, 0, b, r);
    EXPECT_STREQ(view(b, r).s->text(), "second");
    EXPECT_STREQ(view(b, r + len).s->text(), "first");

    void* targets[2] = {back1.data(), back2.data()};
    convert_elements_scatter(2, STRUCT, 0, b, r, STRUCT, 0, b, targets);  // same descriptor
    EXPECT_STREQ(view(b, reinterpret_cast<unsigned char*>(back1.data())).s->text(), "second");
    EXPECT_STREQ(view(b, reinterpret_cast<unsigned char*>(back2.data())).s->text(), "first");

    // Descriptor a also releases the instances filled under b, which works because both have the
    // same layout.
    for (unsigned char* p : {p1, p2, r, r + len, reinterpret_cast<unsigned char*>(back1.data()),
                             reinterpret_cast<unsigned char*>(back2.data())})
        a->release_instance(p);
}

TEST_F(StructElements, TypedConvertersRouteByDescription) {
    // BYTE target of the boolean sub-kind: truth bytes.
    const double values[3] = {0.0, 0.25, -3.0};
    // The boolean sub-kind stores 1 for any nonzero value. 0.25 tells the rules apart: the
    // ordinary BYTE rule would truncate it to 0.
    uint8_t truths[3] = {9, 9, 9};
    convert_elements_typed(3, DOUBLE, 0, nullptr, BYTE, c_data::SUBKIND_BOOLEAN, nullptr, values, truths);
    EXPECT_EQ(truths[0], 0);
    EXPECT_EQ(truths[1], 1);
    EXPECT_EQ(truths[2], 1);
    uint8_t plain = 9;
    // With the other sub-kind, -3.0 truncates to -3 and wraps to 256-3 = 253 instead of becoming
    // 1.
    convert_element_typed(DOUBLE, 0, nullptr, BYTE, c_data::SUBKIND_LOGICAL, nullptr, &values[2], &plain);
    EXPECT_EQ(plain, 253);  // an ordinary BYTE: the element rule

    // STRUCT pair: deep copy with the layout check.
    c_struct_desc* a = make(false);
    c_struct_desc* c = make(true);
    std::vector<uint64_t> src(size_t(a->length() / 8 + 1), 0), dst(size_t(a->length() / 8 + 1), 0);
    auto* s = reinterpret_cast<unsigned char*>(src.data());
    auto* t = reinterpret_cast<unsigned char*>(dst.data());
    view(a, s).s->assign_cstr("xyz");
    convert_element_typed(STRUCT, 0, a, STRUCT, 0, a, s, t);
    EXPECT_STREQ(view(a, t).s->text(), "xyz");
    // The target buffer is sized for a and already holds an instance of it, so the mismatch with c
    // must be found before anything is written; t is released through a afterwards.
    EXPECT_THROW(convert_elements_typed(1, STRUCT, 0, a, STRUCT, 0, c, s, t), c_error);
    a->release_instance(s);
    a->release_instance(t);

    // Undefined: the single form says E_UNDEF, the run form IO_INVCONV.
    int32_t x = 0;
    try {
        convert_element_typed(UNDEFINED, 0, nullptr, LONG, 0, nullptr, &x, &x);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_UNDEF);
    }
    try {
        convert_elements_typed(1, UNDEFINED, 0, nullptr, LONG, 0, nullptr, &x, &x);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, IO_INVCONV);
    }
}

// ---- the error record ----

TEST(MakeConversionError, KeepsTheFirst255Characters) {
    const std::string text(300, 'q');
    c_error e;
    // Code, index and number are set to other values first, to show that the function overwrites
    // what an earlier error left in the record.
    e.code = E_OOM;
    e.arg_index = 4;
    e.number = 9;
    make_conversion_error(e, text.data(), text.size());
    EXPECT_EQ(e.code, IO_INVCONV);
    EXPECT_EQ(e.arg_flags, uint32_t(ERROR_ARG_TEXT));
    EXPECT_EQ(e.arg_index, 0);
    EXPECT_EQ(e.number, 0);
    // Of the 300 characters, 255 are kept and 45 dropped. Building a std::string from e.text reads
    // up to the terminating null, so this also checks that the cut text is terminated.
    EXPECT_EQ(std::string(e.text), text.substr(0, 255));
}

}  // namespace
}  // namespace tl::test
