/*
 * Checks how cells compare as values: which ones give the same hash key, which side of a pair is
 * converted to double precision before a comparison, and what name a value's type is reported
 * under. Tests are mostly tables of small lambdas that fill a cell, run row by row under
 * SCOPED_TRACE so that a failure names its row. Cells are released by hand, so a row that fills
 * one also has to reach its release. The type-name test swaps a global object-class lookup, which
 * the fixture puts back after the test.
 */
#include "convert/value_compare.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/string_list.h"
#include "core/struct_desc.h"
#include "core/value_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace tl {
namespace {

using cell_maker = std::function<void(c_data&)>;

// The hooks are process-wide state. TearDown puts back the object-class lookup as well, because
// ValueTypeNames points it at a lambda that reads a descriptor freed at the end of that test.
class ValueCompareTest : public ::testing::Test {
protected:
    void SetUp() override { install_struct_desc_hooks(); }
    void TearDown() override {
        restore_cell_hooks();
        restore_object_class_lookup();
    }
};

// Builds the value in a fresh cell, so two calls never share storage and equal results come from
// the content alone. For values that hash_key accepts; refused ones are tested by calling hash_key
// directly.
uint32_t hash_of(const cell_maker& make) {
    c_data c;
    make(c);
    const uint32_t h = hash_key(c);
    c.release();
    return h;
}

TEST_F(ValueCompareTest, EqualNumbersHashAlike) {
    // The DOUBLE is the reference that the rows below must match, whatever their width or
    // signedness.
    const uint32_t three = hash_of([](c_data& c) { c.set_double(3.0); });
    const struct {
        const char* what;
        cell_maker make;
    } same[] = {
        {"LONG 3", [](c_data& c) { c.set_long(3); }},
        {"FLOAT 3.0", [](c_data& c) { c.set_float(3.0f); }},
        {"BYTE 3", [](c_data& c) { c.set_byte(3); }},
        {"INT 3", [](c_data& c) { c.set_int(3); }},
        {"ULONG64 3", [](c_data& c) { c.set_ulong64(3); }},
        {"LONG64 3", [](c_data& c) { c.set_long64(3); }},
        {"one-element LONG [3]",
         [](c_data& c) {
             c.make_vector(LONG, 1, false);
             *static_cast<int32_t*>(c.value.block.data) = 3;
         }},
    };
    for (const auto& t : same) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(hash_of(t.make), three);
    }
    // Different values may share a hash in general; this pair guards against a hash that ignores
    // the number.
    EXPECT_NE(hash_of([](c_data& c) { c.set_long(4); }), three);
    // -0.0 equals 0 and so hashes like it.
    EXPECT_EQ(hash_of([](c_data& c) { c.set_double(-0.0); }), hash_of([](c_data& c) { c.set_long(0); }));
    // Complex values hash as two doubles, whatever their precision.
    EXPECT_EQ(hash_of([](c_data& c) { c.set_complex(1.5f, -2.0f); }),
              hash_of([](c_data& c) { c.set_dcomplex(1.5, -2.0); }));
    // Swapping the two parts must change the hash, so a symmetric mix such as a plain sum of both
    // would fail here.
    EXPECT_NE(hash_of([](c_data& c) { c.set_complex(1.5f, -2.0f); }),
              hash_of([](c_data& c) { c.set_complex(-2.0f, 1.5f); }));
}

TEST_F(ValueCompareTest, StringsHashByText) {
    const uint32_t a = hash_of([](c_data& c) { c.set_string_cstr("a"); });
    EXPECT_EQ(hash_of([](c_data& c) { c.set_string("a", 1); }), a);
    // Trailing blanks count: "a " and "a" are different keys.
    EXPECT_NE(hash_of([](c_data& c) { c.set_string_cstr("a "); }), a);
    EXPECT_NE(hash_of([](c_data& c) { c.set_string_cstr(""); }), a);
    // The same text is built in two separate cells, so hashing the address of the characters
    // instead of their content would fail.
    const uint32_t long_text = hash_of([](c_data& c) { c.set_string_cstr("a text of more than eight bytes"); });
    EXPECT_EQ(hash_of([](c_data& c) { c.set_string_cstr("a text of more than eight bytes"); }), long_text);
}

TEST_F(ValueCompareTest, KeysThatAreNotNumbersOrStrings) {
    const struct {
        const char* what;
        cell_maker make;
    } refused[] = {
        {"undefined", [](c_data&) {}},
        {"POINTER", [](c_data& c) { c.set_scalar_zero(POINTER); }},
        {"OBJREF", [](c_data& c) { c.set_null_objref(); }},
        {"STRUCT",
         [](c_data& c) {
             // A structure with one unnamed tag holding LONG 0. The descriptor is not freed here;
             // the release of the cell at the end of the loop is the only clean-up.
             c_struct_desc* d = c_struct_desc::create();
             c_data v;
             v.set_long(0);
             d->add_named_tag(nullptr, v);
             c.set_struct(d);
         }},
    };
    for (const auto& t : refused) {
        SCOPED_TRACE(t.what);
        c_data c;
        t.make(c);
        // ADD_FAILURE records the failure without leaving the block, so the release after the
        // handler runs whether or not the error came.
        try {
            hash_key(c);
            ADD_FAILURE() << "no error";
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INVTYPE);
            EXPECT_EQ(e.arg_flags, 0u);
        }
        c.release();
    }
}

// Rows state which side is converted. A side that is already DOUBLE or DCOMPLEX stops the
// conversion, as does a POINTER. Otherwise the second is replaced, except that a scalar in front
// of an array is replaced itself, so the array is not copied. A complex partner makes the scratch
// type DCOMPLEX instead of DOUBLE.
TEST_F(ValueCompareTest, PromotePairDouble) {
    enum { NONE, FIRST, SECOND };
    const struct {
        const char* what;
        int32_t a_type;
        int64_t a_count;  // 0: scalar
        int32_t b_type;
        int64_t b_count;
        int replaced;
        int32_t scratch_type;
    } cases[] = {
        {"LONG, FLOAT", LONG, 0, FLOAT, 0, SECOND, DOUBLE},
        {"FLOAT, FLOAT", FLOAT, 0, FLOAT, 0, SECOND, DOUBLE},
        {"DOUBLE, LONG", DOUBLE, 0, LONG, 0, NONE, 0},
        {"LONG, DOUBLE", LONG, 0, DOUBLE, 0, NONE, 0},
        {"array, scalar", LONG, 3, LONG, 0, SECOND, DOUBLE},
        {"scalar, array", LONG, 0, LONG, 3, FIRST, DOUBLE},
        {"COMPLEX, LONG", COMPLEX, 0, LONG, 0, SECOND, DCOMPLEX},
        {"INT array, COMPLEX", INT, 2, COMPLEX, 0, SECOND, DCOMPLEX},
        {"DCOMPLEX, FLOAT", DCOMPLEX, 0, FLOAT, 0, NONE, 0},
        {"STRING, LONG", STRING, 0, LONG, 0, SECOND, DOUBLE},
        {"POINTER, LONG", POINTER, 0, LONG, 0, NONE, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        c_data a, b, scratch;
        auto make = [](c_data& c, int32_t type, int64_t n) {
            if (n)
                c.make_vector(type, n, false);
            else
                c.make_scalar(type, 0, nullptr);
        };
        make(a, t.a_type, t.a_count);
        make(b, t.b_type, t.b_count);
        // The call redirects entries of this array to scratch, so the checks compare addresses.
        // For a LONG array of 3 and a LONG scalar, pair[0] stays &a and pair[1] becomes &scratch,
        // a DOUBLE with one element.
        c_data* pair[2] = {&a, &b};
        promote_pair_double(pair, scratch);
        EXPECT_EQ(pair[0], t.replaced == FIRST ? &scratch : &a);
        EXPECT_EQ(pair[1], t.replaced == SECOND ? &scratch : &b);
        if (t.replaced != NONE) {
            EXPECT_EQ(scratch.type(), t.scratch_type);
            const c_data& from = t.replaced == FIRST ? a : b;
            EXPECT_EQ(scratch.n_elements(), from.n_elements());
        } else {
            // Without a conversion, scratch must stay untouched, so a caller can release it in
            // either case.
            EXPECT_TRUE(scratch.is_undef());
        }
        for (c_data* c : {&a, &b, &scratch}) c->release();
    }
}

TEST_F(ValueCompareTest, PromotedValuesKeepTheirNumbers) {
    c_data a, b, scratch;
    // Both sides are arrays, so the second one is converted. Only element 1 is set and compared;
    // the differing lengths, 2 and 3, play no part in the choice.
    b.make_vector(LONG, 2, false);
    static_cast<int32_t*>(b.value.block.data)[1] = -7;
    a.make_vector(FLOAT, 3, false);
    c_data* pair[2] = {&a, &b};
    promote_pair_double(pair, scratch);
    // Stops the test if nothing was converted, since the next line reads the data block of
    // scratch.
    ASSERT_EQ(pair[1], &scratch);
    EXPECT_EQ(static_cast<double*>(scratch.value.block.data)[1], -7.0);
    for (c_data* c : {&a, &b, &scratch}) c->release();
}

// ---- type names --------------------------------------------------------------------------------

c_struct_desc* object_class_for_test = nullptr;

TEST_F(ValueCompareTest, ValueTypeNames) {
    c_string_list names;
    names.init();
    // Makes a finished descriptor with a single tag A holding LONG 1; a null name makes it
    // anonymous. It uses the names list, which is released only after the last descriptor is done
    // with.
    auto one_tag = [&](const char* struct_name) {
        c_struct_desc* d = struct_name ? c_struct_desc::create() : c_struct_desc::create_anonymous();
        if (struct_name) d->set_name(struct_name, uint32_t(std::strlen(struct_name)));
        c_data v;
        v.set_long(1);
        d->add_named_tag(names.push_cstr("A"), v);
        d->finish();
        return d;
    };
    c_struct_desc* cls = one_tag("MYCLASS");
    cls->add_ref();  // kept alive by the test
    object_class_for_test = cls;
    // Only id 42 resolves to a class. The lambda captures nothing and finds the descriptor through
    // the namespace-level variable.
    object_class_of = [](s_heap_handle h) { return h.id == 42 ? object_class_for_test : nullptr; };

    const struct {
        const char* what;
        std::function<void(c_data&)> make;
        const char* expected;
    } cases[] = {
        {"anonymous structure", [&](c_data& c) { c.set_struct(one_tag(nullptr)); }, "ANONYMOUS"},
        {"named structure", [&](c_data& c) { c.set_struct(one_tag("S")); }, "S"},
        {"structure array", [&](c_data& c) { c.set_struct_array(one_tag("S"), 2); }, "STRUCT"},
        {"BYTE", [](c_data& c) { c.set_byte(1); }, "BYTE"},
        {"boolean BYTE", [](c_data& c) { c.make_scalar(BYTE, 3, nullptr); }, "BOOLEAN"},
        {"logical BYTE", [](c_data& c) { c.put_logical(1); }, "BYTE"},
        {"LONG64 array", [](c_data& c) { c.make_vector(LONG64, 4, false); }, "LONG64"},
        {"undefined", [](c_data&) {}, "UNDEFINED"},
        {"null object", [](c_data& c) { c.set_null_objref(); }, "OBJREF"},
        {"stale object",
         [](c_data& c) {
             c.set_null_objref();
             // Id 41 is unknown to the lookup, which returns nullptr, so the name falls back to
             // OBJREF.
             c.value.handle = {3, 41};
         },
         "OBJREF"},
        {"live object",
         [](c_data& c) {
             c.set_null_objref();
             c.value.handle = {3, 42};
         },
         "MYCLASS"},
        {"object array of two",
         [](c_data& c) {
             // Element 0 would resolve to MYCLASS, yet an array of two is named by its type and
             // not by the class of an element.
             c.make_vector(OBJREF, 2, false);
             static_cast<s_heap_handle*>(c.value.block.data)[0] = {3, 42};
         },
         "OBJREF"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        c_data c;
        t.make(c);
        c_string<512> name = {};
        value_type_name(c, name);
        EXPECT_STREQ(name.text(), t.expected);
        name.release();
        if (c.type() == OBJREF) {  // handles made by hand carry no references
            if (c.is_array())
                std::memset(c.value.block.data, 0, 16);
            else
                c.value.handle = {0, 0};
        }
        // Has to follow the zeroing above, or the release would meet handle 42, for which no
        // reference was taken.
        c.release();
    }
    // Pairs with add_ref and has to wait until the loop is over, because the lookup hands out this
    // pointer.
    cls->free();
    names.release();
}

}  // namespace
}  // namespace tl
