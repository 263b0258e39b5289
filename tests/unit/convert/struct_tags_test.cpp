/*
 * Checks how values go into and come out of the tags of structure cells: single stores, stores
 * across a structure array, reads, bulk fills and assignment between two layouts. The fixture sets
 * up a symbol table, a structure registry and heap hooks that only count, and the tests build
 * their descriptors through it. A test then fills cells, calls the function under test and mostly
 * reads the raw instance bytes back, so a store is judged without the reading functions. Cells are
 * released by hand before a test ends, while the descriptors wait for the fixture's teardown. Many
 * case tables run in order on one shared structure, so a row's expected values may rest on the
 * rows before it.
 */
#include "convert/struct_tags.h"
#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tl {
namespace {

// Reads the live byte count of the memory layer; two readings that agree show that nothing
// allocated between them is left.
int64_t current_bytes() { return mem_stats_read().current_bytes; }

// Net reference count per heap slot, kept by the two hook functions below in place of a real heap.
// A handle whose id is 0 counts as null and is skipped, whatever its slot says.
std::map<uint32_t, int> refs;
void count_add(s_heap_handle h) {
    if (h.id) ++refs[h.slot];
}
void count_release(s_heap_handle h) {
    if (h.id) --refs[h.slot];
}

// Copies the cell's elements out, so the result outlives the cell. T must be the C++ type of the
// cell's elements, because nothing checks it here.
template <typename T>
std::vector<T> elements(const c_data& c) {
    const auto* p = static_cast<const T*>(c.address());
    return std::vector<T>(p, p + c.n_elements());
}

// Finds the value by plain address arithmetic: the instance start, plus whole structure lengths up
// to the element, plus the tag's offset, plus k values of T. With T as int16_t, k = 2 adds 4
// bytes. The memcpy makes the read independent of alignment. T must match the tag's stored type.
template <typename T>
T tag_value(c_data& s, uint32_t tag, int64_t element = 0, int64_t k = 0) {
    const c_struct_desc* d = s.desc();
    const auto* base = static_cast<const uint8_t*>(s.address()) + element * d->length() + d->tag_view(tag).offset;
    T v;
    std::memcpy(&v, base + k * sizeof(T), sizeof v);
    return v;
}

// Turns a raised c_error into its code so that a table can compare it; 0 stands for a call that
// raised nothing. Exceptions of other types pass through and fail the test.
int32_t error_code_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

// Gives each test its own symbols, registry and zeroed reference counts. The installed registry
// pointer refers to a member of the fixture, so it must not stay installed after the test.
struct StructTags : ::testing::Test {
    c_symbol_table symbols{};
    c_struct_registry registry{};
    // Descriptors on which the fixture holds one reference each; TearDown drops exactly that one.
    std::vector<c_struct_desc*> owned;
    int64_t before = 0;

    void SetUp() override {
        refs.clear();
        symbols.init(256);
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        // The pointer and object hooks share the same two counters, so refs does not tell the two
        // kinds of handle apart.
        cell_hooks.heap_add_ref_pointer = count_add;
        cell_hooks.heap_add_ref_object = count_add;
        cell_hooks.heap_release_pointer = count_release;
        cell_hooks.heap_release_object = count_release;
    }
    // The descriptors go first, while the registry and the symbol table they were built with still
    // exist. The hooks are put back last, so releases made on the way still reach the counters.
    void TearDown() override {
        for (c_struct_desc* d : owned) d->drop_ref();  // each goes with its last user
        registry.destroy();
        install_struct_registry(nullptr);
        symbols.destroy();
        restore_cell_hooks();
    }
    const char* name(const char* s) { return symbols.intern_cstr(s); }
    // The test's own reference, dropped at the end.
    void hold(c_struct_desc* d) {
        d->add_ref();
        owned.push_back(d);
    }

    // A descriptor from named template values (released afterwards); freed by the fixture.
    c_struct_desc* make(std::vector<std::pair<const char*, std::function<void(c_data&)>>> tags) {
        c_struct_desc* d = c_struct_desc::create();
        // Held before the first tag is added, so the fixture still drops the descriptor if a later
        // step throws.
        hold(d);
        d->reserve_tags(uint32_t(tags.size()));
        for (auto& [n, fill] : tags) {
            c_data v;
            fill(v);
            // The name is interned first, because the descriptor is given the symbol table's text
            // and not the caller's literal.
            d->add_named_tag(name(n), v);
            v.release();
        }
        // The tests ask for lengths and offsets only after this call, when the tag list is
        // complete.
        d->finish();
        return d;
    }
};

// Template fillers for make: the type and shape they give the cell become those of the tag.
auto int_scalar = [](c_data& v) { v.set_int(0); };
auto long_scalar = [](c_data& v) { v.set_long(0); };
auto float_scalar = [](c_data& v) { v.set_float(0); };
auto string_scalar = [](c_data& v) { v.set_string_cstr(""); };
auto intarr3 = [](c_data& v) { v.make_vector(INT, 3, false); };
auto fltarr2 = [](c_data& v) { v.make_vector(FLOAT, 2, false); };

// The byte count is two per value, the size of an INT element. The cell's former content is
// replaced, so one cell can serve several cases.
void set_ints(c_data& v, std::vector<int16_t> values) {
    v.make_vector(INT, int64_t(values.size()), false);
    std::memcpy(v.address(), values.data(), values.size() * 2);
}

// The rows share one structure and build on each other. A scalar 7 fills all three elements, {1,
// 2} then overwrites only the first two and leaves 1, 2, 7, and four values are refused with the
// tag untouched.
TEST_F(StructTags, StoreIntoAnArrayTag) {
    c_struct_desc* d = make({{"A", intarr3}});
    c_data s;
    s.set_struct(d);
    const struct { std::vector<int16_t> value; bool scalar; std::vector<int16_t> expected; int32_t error; } cases[] = {
        {{7}, true, {7, 7, 7}, 0},
        {{1, 2}, false, {1, 2, 7}, 0},
        {{1, 2, 3, 4}, false, {1, 2, 7}, E_SIZE},
        {{5, 6, 8}, false, {5, 6, 8}, 0},
        {{9}, false, {9, 6, 8}, 0},
    };
    for (const auto& c : cases) {
        c_data v;
        // A scalar and a one-element vector behave differently, so the flag picks the form: scalar
        // 7 spreads over the tag, while the vector {9} changes the first element only.
        if (c.scalar) v.set_int(c.value[0]);
        else set_ints(v, c.value);
        EXPECT_EQ(error_code_of([&] { store_tag(s, 0, v); }), c.error);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(tag_value<int16_t>(s, 0, 0, k), c.expected[k]) << k;
        v.release();
    }
    // Elements at their own address, described by a view: converted from LONG.
    const int32_t raw[] = {-4, 300};
    c_data describing;
    // The view has a null address because only its type and count matter here; the values are read
    // from raw.
    describing.set_vector_view(LONG, 0, nullptr, 2);
    store_tag_raw(s, 0, describing, raw);
    EXPECT_EQ(tag_value<int16_t>(s, 0, 0, 0), -4);
    EXPECT_EQ(tag_value<int16_t>(s, 0, 0, 1), 300);
    // Two values were given for three elements, so the 8 from the table's {5, 6, 8} row is still
    // there.
    EXPECT_EQ(tag_value<int16_t>(s, 0, 0, 2), 8);
    describing.drop_view();
    s.release();
}

// With a scalar tag and four structures, a vector of four gives value i to structure i, and a
// scalar goes into all four.
TEST_F(StructTags, StoreIntoEveryElement) {
    c_struct_desc* d = make({{"A", int_scalar}});
    c_data s;
    s.set_struct_array(d, 4);
    c_data v;
    set_ints(v, {1, 2, 3, 4});
    store_tag_all(s, 0, v);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tag_value<int16_t>(s, 0, i), i + 1);
    // Two values for four structures are neither a scalar nor a full set, so the store is refused.
    set_ints(v, {1, 2});
    EXPECT_EQ(error_code_of([&] { store_tag_all(s, 0, v); }), E_SIZE);
    v.make_matrix(INT, 2, 2, false);
    EXPECT_EQ(error_code_of([&] { store_tag_all(s, 0, v); }), E_SIZE);  // count fits, shape does not
    // Conversion to INT drops the fraction instead of rounding: 9.75 becomes 9.
    v.set_double(9.75);
    store_tag_all(s, 0, v);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tag_value<int16_t>(s, 0, i), 9);
    v.release();
    s.release();
}

// A tag of 2 floats in 3 structures is seen as one 2 by 3 array, the tag's own extent first. Flat
// value 2 * i + k therefore belongs to structure i, tag element k; value 5 is structure 2, element
// 1.
TEST_F(StructTags, ArrayTagsOfStructureArrays) {
    c_struct_desc* d = make({{"A", fltarr2}});
    c_data s;
    s.set_struct_array(d, 3);
    c_data v;
    v.make_matrix(FLOAT, 2, 3, false);
    auto* f = static_cast<float*>(v.address());
    for (int k = 0; k < 6; ++k) f[k] = float(k);
    store_tag_all(s, 0, v);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k) EXPECT_EQ(tag_value<float>(s, 0, i, k), float(2 * i + k));

    c_data r;
    // Reading joins the extents in the same order as storing, so the flat values come back as they
    // went in.
    get_tag(s, 0, r);
    ASSERT_TRUE(r.is_array());
    EXPECT_EQ(r.type(), FLOAT);
    ASSERT_EQ(r.dims->n_dims, 2u);
    EXPECT_EQ(r.dims->extent(0), 2);
    EXPECT_EQ(r.dims->extent(1), 3);
    EXPECT_EQ(elements<float>(r), (std::vector<float>{0, 1, 2, 3, 4, 5}));

    // The rows run in order on the same structures. After the scalar 5, a vector of one changes
    // only the first element and leaves {1, 5}; the refused rows keep the {1, 2} stored before
    // them. Extents {3, 2} hold the right six values but fail on their order.
    const struct { std::vector<int64_t> extents; bool scalar; int32_t error; std::vector<float> first; } cases[] = {
        {{}, true, 0, {5, 5}},           // a scalar into every element
        {{1}, false, 0, {1, 5}},         // fewer dimensions: the first elements of each tag
        {{2}, false, 0, {1, 2}},
        {{3}, false, E_SIZE, {1, 2}},    // more than the tag holds
        {{3, 2}, false, E_SIZE, {1, 2}}, // joined extents in the wrong order
        {{2, 3, 2}, false, E_SIZE, {1, 2}},
    };
    for (const auto& c : cases) {
        if (c.scalar) v.set_float(5);
        else {
            v.make_array_extents(FLOAT, uint32_t(c.extents.size()), c.extents.data(), false);
            auto* p = static_cast<float*>(v.address());
            for (int64_t k = 0; k < v.n_elements(); ++k) p[k] = float(k + 1);
        }
        EXPECT_EQ(error_code_of([&] { store_tag_all(s, 0, v); }), c.error);
        // The last structure is the one looked at, so a store that stopped after the first would
        // show up.
        EXPECT_EQ(tag_value<float>(s, 0, 2, 0), c.first[0]);
        EXPECT_EQ(tag_value<float>(s, 0, 2, 1), c.first[1]);
    }
    v.release();
    r.release();
    s.release();
}

// Only structure 1 is written, so structure 0 keeps its template values and whole-tag reads show
// both: {0, 41} for the LONG tag.
TEST_F(StructTags, ReadingTags) {
    c_struct_desc* d = make({{"N", long_scalar},
                             {"T", string_scalar},
                             {"B", [](c_data& v) { v.make_scalar(BYTE, 3, nullptr); }},
                             {"A", intarr3}});
    c_data s;
    s.set_struct_array(d, 2);
    c_data v;
    v.set_long(41);
    store_tag_at(s, 0, v, 1);
    v.set_string_cstr("second element");
    store_tag_at(s, 1, v, 1);
    // A value other than 0 and 1 is chosen on purpose, to show that the boolean tag normalises it.
    v.set_long(5);
    store_tag_at(s, 2, v, 1);
    set_ints(v, {4, 5, 6});
    store_tag_at(s, 3, v, 1);

    c_data r;
    // The same result cell takes one read after another, changing type and shape, and is released
    // once at the end.
    get_tag_at(s, 0, r, 1);
    EXPECT_EQ(r.flags & c_data::LOW_MASK, 0x205u);
    EXPECT_EQ(r.value.i4, 41);
    get_tag_at(s, 1, r, 1);
    EXPECT_EQ(r.type(), STRING);
    EXPECT_STREQ(r.string_object()->text(), "second element");
    get_tag_at(s, 2, r, 1);
    EXPECT_TRUE(r.is_boolean());
    EXPECT_EQ(r.value.u1, 1);  // a boolean stores 0 or 1
    get_tag_at(s, 3, r, 1);
    EXPECT_EQ(elements<int16_t>(r), (std::vector<int16_t>{4, 5, 6}));
    get_tag(s, 0, r);
    EXPECT_EQ(elements<int32_t>(r), (std::vector<int32_t>{0, 41}));
    get_tag(s, 1, r);
    ASSERT_EQ(r.type(), STRING);
    // A STRING array holds the string objects themselves, so element 1 is reached by plain
    // indexing.
    EXPECT_STREQ(static_cast<c_string<32>*>(r.address())[1].text(), "second element");

    // Valid tags are 0 to 3 and valid structures 0 and 1, so tag 4 and structure 2 are the first
    // numbers past the end.
    EXPECT_EQ(error_code_of([&] { get_tag_at(s, 4, r, 0); }), E_RANGE);
    EXPECT_EQ(error_code_of([&] { get_tag_at(s, 0, r, 2); }), E_RANGE);
    EXPECT_EQ(error_code_of([&] { get_tag(s, 9, r); }), E_RANGE);
    EXPECT_EQ(error_code_of([&] { store_tag_at(s, 0, v, 2); }), E_RANGE);

    // The result may be the structure itself.
    c_data one;
    one.set_struct(d);
    v.set_string_cstr("own");
    store_tag(one, 1, v);
    // The text has to be taken out before the cell lets go of the structure that holds it; getting
    // "own" back shows that order.
    get_tag(one, 1, one);
    EXPECT_EQ(one.type(), STRING);
    EXPECT_STREQ(one.string_object()->text(), "own");
    one.release();
    v.release();
    r.release();
    s.release();
}

// Checks which error a bad store raises and which cell the error points at, so that a message can
// name the offending variable.
TEST_F(StructTags, StoreChecks) {
    c_struct_desc* d = make({{"A", int_scalar}});
    c_data s, arr, v, undefined;
    s.set_struct(d);
    arr.set_struct_array(d, 2);
    v.set_int(1);
    c_data two;
    set_ints(two, {1, 2});
    c_data one_element;
    set_ints(one_element, {8});
    // The last column is the cell the error must carry: the structure if that is at fault, the
    // value if that is, and null for a bad tag number. A one-element vector is accepted for a
    // scalar tag, while two elements are not.
    const struct { c_data* s; c_data* v; uint32_t tag; int32_t error; c_data* named; } cases[] = {
        {&undefined, &v, 0, E_UNDEF, &undefined},
        {&arr, &v, 0, E_SCALAR, &arr},
        {&s, &undefined, 0, E_UNDEF, &undefined},
        {&s, &v, 1, E_RANGE, nullptr},
        {&s, &two, 0, E_SCALAR, &two},
        {&s, &one_element, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        try {
            store_tag(*c.s, c.tag, *c.v);
            // Reached only if nothing was raised, so a row that expects an error fails here.
            EXPECT_EQ(c.error, 0);
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, c.error);
            EXPECT_EQ(e.cell, c.named);
        }
    }
    // The 8 comes from the last row, the only one that stores anything.
    EXPECT_EQ(tag_value<int16_t>(s, 0), 8);
    // The forms that take an element number or cover all elements want a structure array; a single
    // structure is refused even for element 0.
    EXPECT_EQ(error_code_of([&] { store_tag_at(s, 0, v, 0); }), E_ARRAY);
    EXPECT_EQ(error_code_of([&] { store_tag_all(s, 0, v); }), E_ARRAY);
    EXPECT_EQ(error_code_of([&] { store_tag_all(undefined, 0, v); }), E_UNDEF);
    s.release();
    arr.release();
    v.release();
    two.release();
    one_element.release();
}

// Layouts are compared by tag types and not by names: X and Y, both LONG, are interchangeable,
// while a FLOAT tag is refused although it bears the same name X.
TEST_F(StructTags, StructureTagsNeedTheSameLayout) {
    c_struct_desc* inner = make({{"X", long_scalar}});
    c_struct_desc* same = make({{"Y", long_scalar}});
    c_struct_desc* other = make({{"X", float_scalar}});
    c_struct_desc* d = make({{"S", [&](c_data& v) { v.set_struct(inner); }}});
    c_data s, v;
    s.set_struct(d);
    v.set_struct(same);
    *static_cast<int32_t*>(v.address()) = 12;
    store_tag(s, 0, v);
    EXPECT_EQ(tag_value<int32_t>(s, 0), 12);
    v.set_struct(other);
    EXPECT_EQ(error_code_of([&] { store_tag(s, 0, v); }), E_DIFFST);
    v.set_long(3);
    EXPECT_EQ(error_code_of([&] { store_tag(s, 0, v); }), IO_INVCONV);  // a number is no structure
    c_data r;
    get_tag(s, 0, r);
    EXPECT_EQ(r.type(), STRUCT);
    // The value read back carries the descriptor of the tag's template, not that of the cell it
    // was stored from.
    EXPECT_EQ(r.desc(), inner);
    EXPECT_EQ(*static_cast<int32_t*>(r.address()), 12);
    r.release();
    v.release();
    s.release();
}

// Follows one handle in slot 4: the cell v holds it (1), the tag gets its own reference (2) and
// the read result a third (3). Overwriting v gives one back, and releasing r and s brings the
// count to 0.
TEST_F(StructTags, HeapHandlesAreCounted) {
    c_struct_desc* d = make({{"P", [](c_data& v) { v.set_scalar_zero(POINTER); }}});
    c_data s, v, r;
    s.set_struct(d);
    v.set_pointer(4, 1);
    EXPECT_EQ(refs[4], 1);
    store_tag(s, 0, v);
    EXPECT_EQ(refs[4], 2);
    get_tag(s, 0, r);
    EXPECT_EQ(refs[4], 3);
    v.set_long(1);
    EXPECT_EQ(refs[4], 2);
    EXPECT_EQ(error_code_of([&] { store_tag(s, 0, v); }), IO_INVCONV);  // nor a pointer
    r.release();
    s.release();
    EXPECT_EQ(refs[4], 0);
}

TEST_F(StructTags, FillTagsConvertsAndConsumesTemporaries) {
    c_struct_desc* d = make({{"L", long_scalar}, {"T", string_scalar}, {"A", intarr3}, {"F", float_scalar}});
    // Taken after the descriptor is built, since that lives until teardown and would otherwise
    // have to be counted.
    const int64_t start = current_bytes();
    c_data s;
    s.set_struct(d);
    c_data a, t, arr, f;
    a.set_int(-3);  // converted to the tag's LONG, not copied as bytes
    t.set_string_cstr("text");
    // Marks the text cell as a temporary, which lets fill_tags use it up; the other cells keep
    // their content.
    t.set_storage_kind(STORAGE_TEMP);
    set_ints(arr, {1, 2, 3});
    f.set_float(2.5f);
    c_data* values[] = {&a, &t, &arr, &f};
    fill_tags(s, 4, values);
    EXPECT_EQ(tag_value<int32_t>(s, 0), -3);
    const auto* instance = static_cast<const uint8_t*>(s.address());
    EXPECT_STREQ(reinterpret_cast<const c_string<32>*>(instance + d->tag_view(1).offset)->text(), "text");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(tag_value<int16_t>(s, 2, 0, k), k + 1);
    EXPECT_EQ(tag_value<float>(s, 3), 2.5f);
    // The temporary is left undefined and needs no release here, whereas the array is still the
    // caller's and is released below.
    EXPECT_TRUE(t.is_undef());
    EXPECT_FALSE(arr.is_undef());

    c_data undefined;
    c_data* bad[] = {&undefined};
    EXPECT_EQ(error_code_of([&] { fill_tags(s, 1, bad); }), E_UNDEF);
    s.release();
    arr.release();
    EXPECT_EQ(current_bytes(), start);
}

// Here the source cells stay with the caller, so both are released at the end.
TEST_F(StructTags, StoreTagsFromCellsAndCopyTags) {
    c_struct_desc* d = make({{"A", long_scalar}, {"T", string_scalar}});
    c_data s, a, t;
    s.set_struct(d);
    a.set_long(11);
    t.set_string_cstr("kw");
    c_data* values[] = {&a, &t};
    store_tags_from_cells(s, 2, values);
    EXPECT_EQ(tag_value<int32_t>(s, 0), 11);

    c_struct_desc* e = make({{"X", int_scalar}, {"B", long_scalar}, {"U", string_scalar}});
    c_data target;
    target.set_struct(e);
    // These are tag numbers of the source s. Its tags 0 and 1 land in tags 1 and 2 of the target,
    // behind X, and names play no part: A goes to B and T to U.
    const uint32_t listed[] = {0, 1};
    copy_tags_from(target, 2, listed, s);
    EXPECT_EQ(tag_value<int32_t>(target, 1), 11);
    const auto* instance = static_cast<const uint8_t*>(target.address());
    EXPECT_STREQ(reinterpret_cast<const c_string<32>*>(instance + e->tag_view(2).offset)->text(), "kw");
    target.release();
    s.release();
    a.release();
    t.release();
}

// Between different layouts, tags are matched by name and converted: the text in B becomes a LONG,
// and A has no partner. C has no source, so it is zeroed, or keeps its 6.5 when no_zero is set.
TEST_F(StructTags, StructAssign) {
    c_struct_desc* from = make({{"A", int_scalar}, {"B", string_scalar}});
    c_struct_desc* to = make({{"B", long_scalar}, {"C", float_scalar}});
    const struct { const char* text; bool no_zero; int32_t b; float c; } cases[] = {
        {"42", false, 42, 0.0f},
        {"17", true, 17, 6.5f},
        {"x", false, 0, 0.0f},  // text that is no number reads as 0
    };
    for (const auto& c : cases) {
        c_data s, t, v;
        s.set_struct(from);
        t.set_struct(to);
        v.set_int(1);
        store_tag(s, 0, v);
        v.set_string_cstr(c.text);
        store_tag(s, 1, v);
        // The target starts with 99 and 6.5, so a tag that was not written, or wrongly kept, can
        // be told from a zeroed one.
        v.set_long(99);
        store_tag(t, 0, v);
        v.set_float(6.5f);
        store_tag(t, 1, v);
        struct_assign(s, t, c.no_zero);
        EXPECT_EQ(tag_value<int32_t>(t, 0), c.b) << c.text;
        EXPECT_EQ(tag_value<float>(t, 1), c.c) << c.text;
        s.release();
        t.release();
        v.release();
    }

    // The same layout copies whole instances; extra target elements are reset.
    c_struct_desc* twin = make({{"P", int_scalar}, {"Q", string_scalar}});
    c_data s, t, v;
    s.set_struct(from);
    v.set_string_cstr("copied");
    store_tag(s, 1, v);
    // One source structure meets two target elements: element 0 receives the copy, and element 1
    // must lose its "old" and become empty.
    t.set_struct_array(twin, 2);
    v.set_string_cstr("old");
    store_tag_all(t, 1, v);
    struct_assign(s, t, false);
    c_data r;
    get_tag(t, 1, r);
    EXPECT_STREQ(static_cast<c_string<32>*>(r.address())[0].text(), "copied");
    EXPECT_STREQ(static_cast<c_string<32>*>(r.address())[1].text(), "");
    r.release();
    s.release();
    t.release();
    v.release();
}

}  // namespace
}  // namespace tl
