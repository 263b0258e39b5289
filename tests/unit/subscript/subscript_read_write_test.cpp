/*
 * Carries out whole subscript reads and writes and compares contents, shape, type and error code.
 * The helpers read and write build a list from written subscripts, point its source at the cell
 * and start the transfer; tag reads and empty lists are set up by hand. The first dimension varies
 * fastest, so on a 3 x 4 array element [i,j] lies at i + 3*j. Structure tests need a registry and
 * cell hooks, which their fixture installs before and removes after each test.
 */
#include "core/memory.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "subscript/subscript_hooks.h"
#include "subscript/subscript_list.h"
#include "subscript_test_util.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

using namespace subscript_test;

// The source of a case: m = [[0,1,2],[3,4,5],[6,7,8],[9,10,11]] (3 x 4), a = indgen(10), or a shape.
struct s_source {
    // Filled by make_longs with 0, 1, 2, ..., so each element's value equals its position.
    std::vector<int64_t> shape;
};
const s_source m_shape{{3, 4}};
const s_source a_shape{{10}};

void read(c_data& source, const std::vector<s_sub>& subs, c_data& result) {
    c_subscript list;
    s_built b;
    b.build(list, subs);
    list.source = &source;
    list.subscript_read(result, 1);
    // A read that succeeds leaves the list idle; one that throws never gets to this check.
    EXPECT_EQ(list.mode, 2);  // reset
}

void write(c_data& target, const std::vector<s_sub>& subs, c_data& value) {
    c_subscript list;
    s_built b;
    b.build(list, subs);
    // The source field also names the target of a store; the value is passed separately.
    list.source = &target;
    list.subscript_write(value, 1);
}

TEST(SubscriptRead, ArraysAndShapes) {
    // Index arrays of equal length form pairs: m[[0,2],[1,3]] reads [0,1] and [2,3], positions 3
    // and 11. Beside a star or range they form a grid instead, so m[[2,0],*] has 2 x 4 elements. A
    // scalar goes with every index: m[[2,0],1] reads 2+3 and 0+3.
    const struct {
        const char* name;
        s_source source;
        std::vector<s_sub> subs;
        // Positions in an index array are clamped, so [-5,3,20] on ten elements reads 0, 3 and 9
        // without an error, while a reversed range or a zero stride fails.
        int32_t error;
        // Trailing dimensions of one element are dropped, leading ones kept: m[*,2] has shape {3}
        // but m[1,*] has {1,4}. Ranges of one element, as in m[1:1,2:2], still give an array, of
        // shape {1}.
        std::vector<int64_t> shape;  // empty: a scalar
        // For a[1,*,[3,0]] on 2x3x4 a position is 1 + 2*j + 6*k: k = 3 gives 19, 21, 23, then k =
        // 0 gives 1, 3, 5. Index order is kept, not sorted.
        std::vector<int64_t> values;
    } cases[] = {
        {"a[-1]", a_shape, {at(-1)}, 0, {}, {9}},
        {"a[[-5,3,20]]", a_shape, {idx({-5, 3, 20})}, 0, {3}, {0, 3, 9}},
        {"a[9:0:-3]", a_shape, {range_stride(9, 0, -3)}, 0, {4}, {9, 6, 3, 0}},
        {"a['3']", a_shape, {text_at("3")}, 0, {}, {3}},
        {"a[0:9:0]", a_shape, {range_stride(0, 9, 0)}, E_STRIDE, {}, {}},
        {"a[5:2]", a_shape, {range(5, 2)}, E_RANGE, {}, {}},
        {"a[2:*:4]", a_shape, {from_stride(2, 4)}, 0, {2}, {2, 6}},
        {"m[[2,0],1]", m_shape, {idx({2, 0}), at(1)}, 0, {2}, {5, 3}},
        {"m[*,2]", m_shape, {all(), at(2)}, 0, {3}, {6, 7, 8}},
        {"m[1,*]", m_shape, {at(1), all()}, 0, {1, 4}, {1, 4, 7, 10}},
        {"m[[0,2],[1,3]]", m_shape, {idx({0, 2}), idx({1, 3})}, 0, {2}, {3, 11}},
        {"m[1:1,2:2]", m_shape, {range(1, 1), range(2, 2)}, 0, {1}, {7}},
        {"m[1,2]", m_shape, {at(1), at(2)}, 0, {}, {7}},
        {"m[11]", m_shape, {at(11)}, 0, {}, {11}},
        {"m[[2,0],*]", m_shape, {idx({2, 0}), all()}, 0, {2, 4}, {2, 0, 5, 3, 8, 6, 11, 9}},
        {"m[*,[3,1]]", m_shape, {all(), idx({3, 1})}, 0, {3, 2}, {9, 10, 11, 3, 4, 5}},
        {"m[1:2,1:3]", m_shape, {range(1, 2), range(1, 3)}, 0, {2, 3}, {4, 5, 7, 8, 10, 11}},
        {"a[*,*,1:2] on 2x3x4", {{2, 3, 4}}, {all(), all(), range(1, 2)}, 0, {2, 3, 2},
         {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {"a[1,*,[3,0]] on 2x3x4", {{2, 3, 4}}, {at(1), all(), idx({3, 0})}, 0, {1, 3, 2}, {19, 21, 23, 1, 3, 5}},
        {"a[[0,0],1:3] on 1x5", {{1, 5}}, {idx({0, 0}), range(1, 3)}, 0, {2, 3}, {1, 1, 2, 2, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c_data source, result;
        make_longs(source, c.source.shape);
        EXPECT_EQ(error_code_of([&] { read(source, c.subs, result); }), c.error);
        // After an expected error nothing is assumed about the result, which is only released.
        if (!c.error) {
            EXPECT_EQ(result.type(), LONG);
            EXPECT_EQ(result.is_scalar(), c.shape.empty());
            EXPECT_EQ(shape(result), c.shape);
            EXPECT_EQ(numbers(result), c.values);
        }
        source.undef();
        result.undef();
    }
}

TEST(SubscriptRead, SizeMismatchOfIndexArrays) {
    c_data m;
    make_longs(m, {3, 4});
    c_subscript list;
    s_built b;
    // The mismatch is found while the list is built, so m is never attached as a source.
    EXPECT_EQ(error_code_of([&] { b.build(list, {idx({0, 1}), idx({0, 1, 2})}); }), E_SIZE);
    m.undef();
}

TEST(SubscriptRead, ScalarSources) {
    // A scalar acts as an array of one element: -1 counts from the end to 0 and 1 is out of range.
    // Repeating position 0 in an index array gives a real array of three copies.
    const struct { std::vector<s_sub> subs; int32_t error; std::vector<int64_t> values; bool scalar; } cases[] = {
        {{at(0)}, 0, {5}, true},
        {{at(-1)}, 0, {5}, true},
        {{idx({0, 0, 0})}, 0, {5, 5, 5}, false},
        {{at(1)}, E_RANGE, {}, false},
    };
    for (const auto& c : cases) {
        c_data x, r;
        x.set_long(5);
        EXPECT_EQ(error_code_of([&] { read(x, c.subs, r); }), c.error);
        if (!c.error) {
            EXPECT_EQ(numbers(r), c.values);
            EXPECT_EQ(r.is_scalar(), c.scalar);
        }
        r.undef();
    }
}

TEST(SubscriptRead, StringsThroughAnIndexList) {
    c_data s, r;
    make_strings(s, {"a", "b", "c"});
    read(s, {idx({2, 0, 2})}, r);
    EXPECT_EQ(texts(r), (std::vector<std::string>{"c", "a", "c"}));
    // r still holds the three strings of the first read, so this read must also replace an
    // existing array. The stride -2 visits positions 2 and 0.
    read(s, {range_stride(2, 0, -2)}, r);
    EXPECT_EQ(texts(r), (std::vector<std::string>{"c", "a"}));
    s.undef();
    r.undef();
}

TEST(SubscriptRead, IntoTheSourceCellItself) {
    const int64_t before = mem_stats_read().current_bytes;
    c_data a;
    make_longs(a, {10});
    // Source and result are the same cell, so the elements must be taken out before the old array
    // is given up.
    read(a, {from(1)}, a);
    EXPECT_EQ(numbers(a), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The array now holds 1 to 9, so positions 8 and 0 give 9 and 1.
    read(a, {idx({8, 0})}, a);
    EXPECT_EQ(numbers(a), (std::vector<int64_t>{9, 1}));
    a.undef();
    // An equal total shows that both replaced arrays were released.
    EXPECT_EQ(mem_stats_read().current_bytes, before);
}

TEST(SubscriptRead, BooleansStayBooleanAndComparisonsKeepTheirKind) {
    for (uint32_t sub : {2u, 3u, 1u}) {
        c_data b, r;
        b.make_vector(BYTE, 3, false);
        // The subkind bits are cleared first so that the new number is not mixed with bits already
        // there.
        b.flags = (b.flags & ~c_data::SUBKIND_MASK) | (sub << c_data::SUBKIND_SHIFT);
        read(b, {range(0, 1)}, r);
        // Subkind 1 survives the read, while 2 and 3 both come back as 3.
        EXPECT_EQ(r.subkind(), sub == 1 ? 1u : 3u);
        b.undef();
        r.undef();
    }
}

TEST(SubscriptRead, EmptyListIsTooFewArguments) {
    c_data a, r;
    make_longs(a, {10});
    c_subscript list;
    // With no subscripts the list is still built without an error; the failure comes when it is
    // used.
    list.build_from_values(0, nullptr);
    list.source = &a;
    EXPECT_EQ(error_code_of([&] { list.subscript_read(r, 1); }), E_ARGFEW);
    list.reset();
    list.build_from_values(0, nullptr);
    list.source = &a;
    // r is still undefined, and that is reported before the missing subscripts. Once r has a
    // value, the same list gives E_ARGFEW.
    EXPECT_EQ(error_code_of([&] { list.subscript_write(r, 1); }), E_UNDEF);
    r.set_long(1);
    EXPECT_EQ(error_code_of([&] { list.subscript_write(r, 1); }), E_ARGFEW);
    a.undef();
}

TEST(SubscriptRead, TagReadNeedsAStructure) {
    c_data i, r;
    i.set_int(3);
    c_subscript list;
    // Mode 1 selects a structure tag by its index in tag; no subscripts are built for it.
    list.mode = 1;
    list.tag = 0;
    list.source = &i;
    EXPECT_EQ(error_code_of([&] { list.subscript_read(r, 1); }), E_STRUCT);
    c_data o;
    // Heap id 0 is the null object, which has its own error code, apart from that of a stale
    // handle.
    o.set_objref(0, 0);
    list.source = &o;
    EXPECT_EQ(error_code_of([&] { list.subscript_read(r, 1); }), E_NULLOBJ);
    o.value.handle.id = 9;  // no heap: every live-looking handle is stale
    EXPECT_EQ(error_code_of([&] { list.subscript_read(r, 1); }), E_INVOBJ);
    // The id was written by hand and stands for no counted reference, so the cell is cleared with
    // forget and not with undef.
    o.forget();
}

struct s_write_case {
    const char* name;
    std::vector<int64_t> shape;      // the INT target, zero-filled
    std::vector<s_sub> subs;
    // The number of elements matters: one element fills every selected position, even as an array,
    // while v[0:2]=[1,2] fails because two values do not match three positions.
    std::vector<int16_t> value;      // INT value; one element and `scalar`: a scalar
    bool scalar;
    int32_t error;
    // Compared after errors too, so a refused store must leave the target untouched.
    std::vector<int64_t> expected;   // the whole target afterwards
};

TEST(SubscriptWrite, IntoIntArrays) {
    const std::vector<int64_t> zero10(10, 0);
    // An array stored at scalar subscripts is a block starting there. v[5]=[1,2,3] fills 5 to 7,
    // and v[8] fails since it would need position 10. With two subscripts the block must fit each
    // dimension: a[1,1]=[1,2,3] on 3x3 overruns the first, though a[4] runs on across columns. On
    // 4x4 the 2x2 block at [1,2] starts at 1 + 4*2 = 9 and fills 9, 10, 13 and 14.
    const s_write_case cases[] = {
        {"v[2:9:3]=7", {10}, {range_stride(2, 9, 3)}, {7}, true, 0, {0, 0, 7, 0, 0, 7, 0, 0, 7, 0}},
        {"v[3]=7", {10}, {at(3)}, {7}, true, 0, {0, 0, 0, 7, 0, 0, 0, 0, 0, 0}},
        {"v[3:5]=7", {10}, {range(3, 5)}, {7}, true, 0, {0, 0, 0, 7, 7, 7, 0, 0, 0, 0}},
        {"v[3:5]=[7]", {10}, {range(3, 5)}, {7}, false, 0, {0, 0, 0, 7, 7, 7, 0, 0, 0, 0}},
        {"v[[2,0,2]]=[1,2,3]", {5}, {idx({2, 0, 2})}, {1, 2, 3}, false, 0, {2, 0, 3, 0, 0}},
        {"v[5]=[1,2,3]", {10}, {at(5)}, {1, 2, 3}, false, 0, {0, 0, 0, 0, 0, 1, 2, 3, 0, 0}},
        {"v[8]=[1,2,3]", {10}, {at(8)}, {1, 2, 3}, false, E_RANGE, zero10},
        {"v[0:2]=[1,2]", {10}, {range(0, 2)}, {1, 2}, false, E_SIZE, zero10},
        {"v[*]=[..10]", {10}, {all()}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, false, 0, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"x[5:1:-2,[0,2]]=9", {6, 3}, {range_stride(5, 1, -2), idx({0, 2})}, {9}, true, 0,
         {0, 9, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 9, 0, 9, 0, 9}},
        {"x[[0,0],1:3]=7 on 1x5", {1, 5}, {idx({0, 0}), range(1, 3)}, {7}, true, 0, {0, 7, 7, 7, 0}},
        {"a[4]=[1,2,3] on 3x3", {3, 3}, {at(4)}, {1, 2, 3}, false, 0, {0, 0, 0, 0, 1, 2, 3, 0, 0}},
        {"a[1,1]=[1,2,3] on 3x3", {3, 3}, {at(1), at(1)}, {1, 2, 3}, false, E_RANGE, std::vector<int64_t>(9, 0)},
        {"a[1,2]=[[1,2],[3,4]] on 4x4", {4, 4}, {at(1), at(2)}, {1, 2, 3, 4}, false, 0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0}},
        {"a[[0,2],[1,3]]=[7,8] on 4x4", {4, 4}, {idx({0, 2}), idx({1, 3})}, {7, 8}, false, 0,
         {0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0}},
        {"a[[0,2],[1,3]]=5 on 4x4", {4, 4}, {idx({0, 2}), idx({1, 3})}, {5}, true, 0,
         {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}},
        {"a[0:1,0:2]=six values", {4, 4}, {range(0, 1), range(0, 2)}, {1, 2, 3, 4, 5, 6}, false, 0,
         {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0}},
        {"a[*,*,1:2] on 2x3x4", {2, 3, 4}, {all(), all(), range(1, 2)}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         false, 0, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0}},
        {"a[1,[2,0],*] on 2x3x2", {2, 3, 2}, {at(1), idx({2, 0}), all()}, {1, 2, 3, 4}, false, 0,
         {0, 2, 0, 0, 0, 1, 0, 4, 0, 0, 0, 3}},
    };
    // Repeated indices are stored in order and the last one wins: v[[2,0,2]]=[1,2,3] puts 1 and
    // then 3 at position 2. In a grid the first subscript runs fastest: a[1,[2,0],*] on 2x3x2
    // visits positions 5, 1, 11 and 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c_data target, value;
        target.make_array_extents(INT, uint32_t(c.shape.size()), c.shape.data(), false);
        if (c.scalar) {
            value.set_int(c.value[0]);
        } else if (std::string(c.name).find("[[1,2],[3,4]]") != std::string::npos) {
            // The case record has no field for the rank of the value, so this row is picked out by
            // its name. If the row is renamed, the value becomes a vector of four and the case
            // tests something else.
            make_ints(value, {2, 2}, c.value);
        } else {
            make_ints(value, {int64_t(c.value.size())}, c.value);
        }
        EXPECT_EQ(error_code_of([&] { write(target, c.subs, value); }), c.error);
        EXPECT_EQ(numbers(target), c.expected);
        target.undef();
        value.undef();
    }
}

TEST(SubscriptWrite, ValuesAreConvertedToTheTargetType) {
    c_data v, f;
    make_longs(v, {4}, {0, 0, 0, 0});
    f.make_vector(DOUBLE, 2, false);
    static_cast<double*>(f.address())[0] = 2.9;
    static_cast<double*>(f.address())[1] = -1.5;
    // The target keeps its type and the doubles are cut toward zero: 2.9 becomes 2 and -1.5
    // becomes -1.
    write(v, {range(1, 2)}, f);
    EXPECT_EQ(v.type(), LONG);
    EXPECT_EQ(numbers(v), (std::vector<int64_t>{0, 2, -1, 0}));
    c_data s;
    s.set_string_cstr("12");
    // A string is read as a number on its way into the LONG array.
    write(v, {at(3)}, s);
    EXPECT_EQ(numbers(v), (std::vector<int64_t>{0, 2, -1, 12}));
    v.undef();
    f.undef();
    s.undef();
}

TEST(SubscriptWrite, BooleanTargetsKeepZeroAndOne) {
    // Any nonzero value, negative ones included, is stored as 1, whether it comes through a
    // scalar, star, index array or open range.
    const struct { std::vector<s_sub> subs; std::vector<int16_t> value; bool scalar; std::vector<int64_t> expected; } cases[] = {
        {{at(1)}, {5}, true, {0, 1, 0}},
        {{all()}, {0, 2, 0}, false, {0, 1, 0}},
        {{idx({0, 2})}, {-3}, true, {1, 0, 1}},
        {{from(1)}, {7, 0}, false, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        c_data b, v;
        // The elements are not set here; the expected values rely on the new vector starting at
        // zero.
        b.make_vector(BYTE, 3, false);
        b.flags = (b.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
        if (c.scalar) v.set_int(c.value[0]);
        else make_ints(v, {int64_t(c.value.size())}, c.value);
        write(b, c.subs, v);
        EXPECT_EQ(numbers(b), c.expected);
        EXPECT_TRUE(b.is_boolean());
        b.undef();
        v.undef();
    }
    // A BYTE value is converted too.
    c_data b, v;
    b.make_vector(BYTE, 2, false);
    b.flags |= c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT;
    // Value and target have the same type, so a plain byte copy would store 5 in a boolean array.
    v.set_byte(5);
    write(b, {at(0)}, v);
    EXPECT_EQ(numbers(b), (std::vector<int64_t>{1, 0}));
    b.undef();
}

TEST(SubscriptWrite, ValueThatIsItsOwnTarget) {
    // The value must be read as it was before the store. For [2,1,0] on {0,1,2}, writing in place
    // would put 0 at position 2 and then copy that 0 to position 0, giving {0,1,0} instead of
    // {2,1,0}. In the last row position 1 gets 0 and then 1, and position 0 gets the old 2.
    const struct { int64_t n; std::vector<s_sub> subs; int32_t error; std::vector<int64_t> expected; } cases[] = {
        {10, {all()}, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, {at(0)}, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, {range_stride(2, 0, -1)}, E_RANGE, {0, 1, 2}},
        {3, {idx({2, 1, 0})}, 0, {2, 1, 0}},
        {4, {idx({1, 1, 0, 3})}, 0, {2, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        c_data a;
        make_longs(a, {c.n});
        // The same cell is passed as target and value.
        EXPECT_EQ(error_code_of([&] { write(a, c.subs, a); }), c.error);
        EXPECT_EQ(numbers(a), c.expected);
        a.undef();
    }
}

TEST(SubscriptWrite, ScalarTargets) {
    c_data x, v;
    x.set_int(5);
    v.set_long(9);
    // The LONG value is converted to INT; storing through a subscript does not retype or reshape
    // the target.
    write(x, {at(0)}, v);
    EXPECT_TRUE(x.is_scalar());
    EXPECT_EQ(x.type(), INT);
    EXPECT_EQ(numbers(x), (std::vector<int64_t>{9}));
    EXPECT_EQ(error_code_of([&] { write(x, {at(1)}, v); }), E_RANGE);
    c_data two;
    make_ints(two, {2}, {1, 2});
    // Two values from position 0 need two elements, so the block rule for arrays refuses them on a
    // scalar as well.
    EXPECT_EQ(error_code_of([&] { write(x, {at(0)}, two); }), E_RANGE);
    EXPECT_EQ(numbers(x), (std::vector<int64_t>{9}));
    c_data s, t;
    s.set_string_cstr("old");
    t.set_string_cstr("new text");
    // An index array may name the single element twice; the target still stays a scalar.
    write(s, {idx({0, 0})}, t);
    EXPECT_TRUE(s.is_scalar());
    EXPECT_EQ(std::string(s.string_object()->text()), "new text");
    x.undef();
    v.undef();
    two.undef();
    s.undef();
    t.undef();
}

TEST(SubscriptWrite, StringTargets) {
    c_data s, v;
    make_strings(s, {"long text that needs a block", "keep", "z"});
    v.set_string_cstr("abc");
    // Position 2 is named twice, so its string is assigned twice, and the text between the named
    // positions must stay as it was.
    write(s, {idx({0, 2, 2})}, v);
    EXPECT_EQ(texts(s), (std::vector<std::string>{"abc", "keep", "abc"}));
    c_data n;
    n.set_long(42);
    write(s, {range(1, 2)}, n);
    // Numbers go into string arrays as formatted text with leading blanks, not as bare digits.
    EXPECT_EQ(texts(s)[1], "          42");  // the default LONG format
    s.undef();
    v.undef();
}

TEST(SubscriptWrite, UndefinedValueOrTarget) {
    c_data a, u;
    make_longs(a, {3});
    EXPECT_EQ(error_code_of([&] { write(a, {at(0)}, u); }), E_UNDEF);
    c_data v;
    v.set_long(1);
    // A subscripted store does not create its target: an undefined one is refused with the same
    // code as an undefined value.
    EXPECT_EQ(error_code_of([&] { write(u, {at(0)}, v); }), E_UNDEF);
    a.undef();
}

// ---- structures ----------------------------------------------------------------------------------

struct SubscriptStructs : ::testing::Test {
    c_symbol_table symbols{};
    c_struct_registry registry{};
    // Holds one reference for each descriptor from make_desc, dropped in TearDown, so a descriptor
    // outlives the cells a test makes from it.
    std::vector<c_struct_desc*> owned;
    void SetUp() override {
        symbols.init(64);
        registry.init();
        // The registry is initialised before it is installed, so the hooks never meet one that is
        // not ready.
        install_struct_registry(&registry);
        install_struct_desc_hooks();
    }
    void TearDown() override {
        // Descriptors go first, while the registry and the symbols behind their tag names still
        // exist. Tests must have released their structure cells by then.
        for (c_struct_desc* d : owned) d->drop_ref();
        registry.destroy();
        install_struct_registry(nullptr);
        symbols.destroy();
        // Puts the cell hooks back so that later tests do not run with the structure versions.
        restore_cell_hooks();
    }
    // An anonymous structure {a: LONG, b: STRING}.
    c_struct_desc* make_desc() {
        c_struct_desc* d = c_struct_desc::create();
        d->add_ref();
        owned.push_back(d);
        d->reserve_tags(2);
        // One cell serves as the model for both tags: its type and value at the time of each call
        // describe the tag.
        c_data v;
        v.set_long(0);
        d->add_named_tag(symbols.intern_cstr("A"), v);
        v.set_string_cstr("");
        d->add_named_tag(symbols.intern_cstr("B"), v);
        v.undef();
        // Offsets and length are read only after this call, by the element helpers.
        d->finish();
        return d;
    }
    static void set_element(c_data& s, int64_t i, int32_t a, const char* b) {
        c_struct_desc* d = s.desc();
        // The step between elements and the tag offsets come from the descriptor, so the helper
        // makes no assumption about padding.
        char* base = static_cast<char*>(s.address()) + i * d->length();
        std::memcpy(base + d->tag_view(0).offset, &a, 4);
        // The text is assigned through the string object already in the element, because copying
        // raw bytes over it would bypass its ownership of longer text.
        reinterpret_cast<c_string<32>*>(base + d->tag_view(1).offset)->assign_cstr(b);
    }
    static std::string b_of(c_data& s, int64_t i) {
        c_struct_desc* d = s.desc();
        char* base = static_cast<char*>(s.address()) + i * d->length();
        return reinterpret_cast<c_string<32>*>(base + d->tag_view(1).offset)->text();
    }
};

TEST_F(SubscriptStructs, TagReadAndArrayReads) {
    c_struct_desc* d = make_desc();
    c_data s, r;
    s.set_struct_array(d, 4);
    // Element i gets i + 1 copies of its own letter, "p", "qq", "rrr", "ssss", so a wrong element
    // shows in both length and letter.
    for (int i = 0; i < 4; ++i) set_element(s, i, i, std::string(size_t(i + 1), char('p' + i)).c_str());
    // s.(1) of the whole array: every element's B.
    c_subscript list;
    list.mode = 1;
    list.tag = 1;
    list.source = &s;
    // A tag read of a structure array collects that field from each element into a string array.
    list.subscript_read(r, 1);
    EXPECT_EQ(texts(r), (std::vector<std::string>{"p", "qq", "rrr", "ssss"}));
    // r changes from a string array to a structure array, so its old contents must be replaced
    // together with its type.
    read(s, {idx({3, 1, 3})}, r);
    ASSERT_EQ(r.type(), STRUCT);
    EXPECT_EQ(r.n_elements(), 3);
    EXPECT_EQ(b_of(r, 0), "ssss");
    EXPECT_EQ(b_of(r, 2), "ssss");
    // Element 0 of r was copied from element 3 of s; changing it must not show in s, so the copy
    // needs its own string.
    set_element(r, 0, 0, "changed");
    EXPECT_EQ(b_of(s, 3), "ssss");
    read(s, {range_stride(3, 0, -2)}, r);
    EXPECT_EQ(b_of(r, 1), "qq");
    s.undef();
    r.undef();
}

TEST_F(SubscriptStructs, StructureStores) {
    c_struct_desc* d = make_desc();
    c_data s, t, i, r;
    s.set_struct_array(d, 3);
    t.set_struct(d);
    set_element(t, 0, 5, "tee");
    // One structure is copied to both listed elements, while the one between them keeps its empty
    // text.
    write(s, {idx({0, 2})}, t);
    EXPECT_EQ(b_of(s, 0), "tee");
    EXPECT_EQ(b_of(s, 1), "");
    EXPECT_EQ(b_of(s, 2), "tee");
    make_longs(i, {2});
    EXPECT_EQ(error_code_of([&] { write(i, {at(0)}, t); }), E_NOSTRUCT);
    c_data five;
    five.set_long(5);
    // Only failure is required here, not a particular code; the next check confirms that the
    // element was not damaged.
    EXPECT_NE(error_code_of([&] { write(s, {at(0)}, five); }), 0);
    EXPECT_EQ(b_of(s, 0), "tee");
    // A 2x2x2 array given a 2x2 block at [0,0,1].
    c_data cube, block;
    const int64_t ext3[] = {2, 2, 2}, ext2[] = {2, 2};
    cube.set_struct_array_dims(d, 3, ext3);
    block.set_struct_array_dims(d, 2, ext2);
    for (int k = 0; k < 4; ++k) set_element(block, k, k, std::string(1, char('a' + k)).c_str());
    // In a 2x2x2 array [0,0,1] is position 0 + 2*0 + 4*1 = 4, so the 2x2 block fills elements 4 to
    // 7 with "a" to "d" and leaves the first four empty.
    write(cube, {at(0), at(0), at(1)}, block);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(b_of(cube, k), k < 4 ? "" : std::string(1, char('a' + k - 4))) << k;
    // Released before TearDown drops the descriptor these cells refer to.
    for (c_data* c : {&s, &t, &i, &r, &cube, &block}) c->undef();
}

}  // namespace
}  // namespace tl
