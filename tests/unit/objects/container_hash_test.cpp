#include "objects/container_test_util.h"

#include "convert/value_compare.h"

#include <cmath>
#include <limits>
#include <string>

namespace tl::test {
namespace {

using ContainerHash = ContainerTest;

// A scalar key of a type from a double (integers truncated, then wrapped to the narrower types;
// 2^64 and up is the largest ULONG64), or a complex pair.
void make_key(c_data& c, int32_t type, double v, double im = 0) {
    const int64_t w = v >= -9223372036854775808.0 && v < 9223372036854775808.0 ? int64_t(v) : 0;
    switch (type) {
    case BYTE: c.set_byte(uint8_t(w)); break;
    case SBYTE: c.set_sbyte(int8_t(w)); break;
    case INT: c.set_int(int16_t(w)); break;
    case UINT: c.set_uint(uint16_t(w)); break;
    case LONG: c.set_long(int32_t(w)); break;
    case ULONG: c.set_ulong(uint32_t(w)); break;
    case LONG64: c.set_long64(w); break;
    case ULONG64: c.set_ulong64(v >= 18446744073709551615.0 ? UINT64_MAX : v >= 0 ? uint64_t(v) : uint64_t(w)); break;
    case FLOAT: c.set_float(float(v)); break;
    case DOUBLE: c.set_double(v); break;
    case COMPLEX: c.set_complex(float(v), float(im)); break;
    case DCOMPLEX: c.set_dcomplex(v, im); break;
    default: break;
    }
}

TEST_F(ContainerHash, KeyEqualityComparesExactValues) {
    struct s_case {
        int32_t ta;
        double a;
        int32_t tb;
        double b;
        bool equal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const s_case cases[] = {
        {INT, 1, LONG, 1, true},
        {INT, 1, DOUBLE, 1.0, true},
        {FLOAT, 0.5, DOUBLE, 0.5, true},
        {BYTE, 255, SBYTE, -1, false},
        // By value, not by bit pattern: the hashes of these differ, so must equality.
        {ULONG, 4294967295.0, LONG, -1, false},
        {LONG64, -1, ULONG64, 18446744073709551615.0, false},
        // Not in single precision either: 16777217 is no FLOAT value.
        {LONG, 16777217, FLOAT, 16777216, false},
        {LONG, 16777216, FLOAT, 16777216, true},
        {DOUBLE, 2.5, LONG, 2, false},
        {DOUBLE, nan, DOUBLE, nan, false},
        {DOUBLE, -0.0, INT, 0, true},
        {COMPLEX, 1, DCOMPLEX, 1, true},
        {COMPLEX, 1, DOUBLE, 1, false},
    };
    for (const s_case& c : cases) {
        c_data a, b;
        make_key(a, c.ta, c.a);
        make_key(b, c.tb, c.b);
        EXPECT_EQ(values_equal_by_type(a, b, false), c.equal) << c.ta << " " << c.a << " / " << c.tb << " " << c.b;
        if (c.equal) {
            EXPECT_EQ(key_hash(a), key_hash(b)) << c.ta << " " << c.tb;
        }
    }
    c_data x, y;
    x.set_string_cstr("Abc");
    y.set_string_cstr("aBC");
    EXPECT_FALSE(values_equal_by_type(x, y, false));
    EXPECT_TRUE(values_equal_by_type(x, y, true));
    x.undef();
    y.undef();
}

// A numeric key hashes as its value's DOUBLE (DCOMPLEX) scalar does, -0 as 0: the buckets, and so
// which entry REMOVE without a key takes, follow from it.
TEST_F(ContainerHash, NumericKeysHashAsTheirDoubleValue) {
    const int32_t types[] = {BYTE, SBYTE, INT, UINT, LONG, ULONG, LONG64, ULONG64, FLOAT, DOUBLE, COMPLEX, DCOMPLEX};
    const double values[] = {0, 1, 3, 100, 255, -0.0, 0.5};
    for (const int32_t t : types) {
        for (const double v : values) {
            c_data key, number;
            make_key(key, t, v, t == COMPLEX || t == DCOMPLEX ? -0.0 : 0);
            if (t == COMPLEX || t == DCOMPLEX) {
                const double re = t == COMPLEX ? double(float(v)) : v;
                number.set_dcomplex(re == 0 ? 0.0 : re, 0.0);
            } else {
                const double d = to_f8(key, 0);
                number.set_double(d == 0 ? 0.0 : d);
            }
            EXPECT_EQ(key_hash(key), hash_key(number)) << t << " " << v;
            key.undef();
            number.undef();
        }
    }
    // Wide integers round to their nearest DOUBLE, as that scalar does.
    c_data key, number;
    key.set_long64(9007199254740993LL);
    number.set_double(9007199254740992.0);
    EXPECT_EQ(key_hash(key), hash_key(number));
    key.set_ulong64(18446744073709551615ULL);
    number.set_double(18446744073709551616.0);
    EXPECT_EQ(key_hash(key), hash_key(number));
    key.set_long64(-5);
    number.set_double(-5.0);
    EXPECT_EQ(key_hash(key), hash_key(number));
    key.undef();
    number.undef();
}

TEST_F(ContainerHash, NumbersOfEqualValueAreOneKey) {
    c_hash* h = c_hash::create_unregistered();
    c_data k, v;
    const int32_t types[] = {INT, LONG, DOUBLE};
    for (int32_t i = 0; i < 3; ++i) {
        make_key(k, types[i], 1);
        v.set_long(i);
        h->put_value(k, v, false);
    }
    EXPECT_EQ(h->entry_count, 1u);
    k.set_string_cstr("1");
    h->put_value(k, v, false);
    make_key(k, COMPLEX, 1, 0);
    h->put_value(k, v, false);
    make_key(k, COMPLEX, 1, 2);
    h->put_value(k, v, false);
    make_key(k, COMPLEX, 1, 3);
    h->put_value(k, v, false);
    EXPECT_EQ(h->entry_count, 5u);
    make_key(k, FLOAT, 1);
    ASSERT_NE(h->find(k), nullptr);
    EXPECT_EQ(to_i8(*h->find(k)), 2);
    c_data s;
    s.set_struct(registry.at(class_index_by_name("LIST")));
    EXPECT_EQ(raised_code([&] { h->find(s); }), E_INVTYPE);
    s.undef();
    k.undef();
    c_hash::destroy(h);
}

TEST_F(ContainerHash, OrderAndGrowth) {
    c_hash* h = c_hash::create_unregistered();
    c_data k, v;
    const char* keys[] = {"a", "b", "c", "d", "e"};
    for (const char* key : keys) {
        k.set_string_cstr(key);
        v.set_long(1);
        h->put_value(k, v, false);
    }
    EXPECT_EQ(h->bucket_count, 8u);
    // The call after the fifth insertion grows the table even when it only reassigns.
    k.set_string_cstr("a");
    v.set_long(5);
    h->put_value(k, v, false);
    EXPECT_EQ(h->bucket_count, 16u);
    EXPECT_EQ(h->threshold, 10u);
    // Reassigning keeps the place; removing and adding again moves the key to the end.
    c_data out;
    k.set_string_cstr("b");
    h->remove_key(k, out);
    h->put_value(k, v, false);
    std::string order;
    for (s_hash_node* n = h->first_node(); n; n = n->order_next) order += n->key.string_object()->text();
    EXPECT_EQ(order, "acdeb");
    k.set_string_cstr("a");
    EXPECT_EQ(to_i8(*h->find(k)), 5);
    k.set_string_cstr("zz");
    EXPECT_EQ(raised_code([&] { h->remove_key(k, out); }), E_NOKEY);
    h->reset_table();
    EXPECT_EQ(h->entry_count, 0u);
    EXPECT_EQ(h->bucket_count, 8u);
    EXPECT_EQ(h->threshold, 6u);
    EXPECT_EQ(h->first_node(), nullptr);
    EXPECT_EQ(raised_code([&] { h->remove_first(out); }), E_NOKEY);
    out.undef();
    k.undef();
    c_hash::destroy(h);
}

TEST_F(ContainerHash, AFoldingTableMatchesKeysUpToCase) {
    c_hash* h = c_hash::create_unregistered();
    h->fold_case = 1;
    c_data k, v;
    // Enough keys to grow twice: a folded key must land in the same bucket as its first spelling.
    for (int i = 0; i < 40; ++i) {
        k.set_string_cstr(("Key" + std::to_string(i)).c_str());
        v.set_long(i);
        h->put_value(k, v, false);
    }
    for (int i = 0; i < 40; ++i) {
        k.set_string_cstr(("kEY" + std::to_string(i)).c_str());
        v.set_long(100 + i);
        h->put_value(k, v, false);
    }
    EXPECT_EQ(h->entry_count, 40u);
    EXPECT_EQ(key_hash(k, true), [&] {
        c_data upper;
        upper.set_string_cstr("KEY39");
        const uint32_t hash = key_hash(upper, false);
        upper.undef();
        return hash;
    }());
    // The first spelling stays the key, the last value wins.
    EXPECT_STREQ(h->first_node()->key.string_object()->text(), "Key0");
    k.set_string_cstr("KEY0");
    EXPECT_EQ(to_i8(*h->find(k)), 100);
    c_data out;
    h->remove_key(k, out);
    EXPECT_EQ(h->entry_count, 39u);
    // The message names the missing key as given.
    try {
        h->remove_key(k, out);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOKEY);
        EXPECT_STREQ(e.text, "KEY0");
    }
    // Taking the entries over leaves the source empty at its initial size.
    c_hash* taken = c_hash::create_unregistered();
    taken->take_entries(*h);
    EXPECT_EQ(taken->entry_count, 39u);
    EXPECT_EQ(h->entry_count, 0u);
    EXPECT_EQ(h->bucket_count, 8u);
    EXPECT_EQ(h->threshold, 5u);
    EXPECT_EQ(h->first_node(), nullptr);
    out.undef();
    k.undef();
    c_hash::destroy(taken);
    c_hash::destroy(h);
}

TEST_F(ContainerHash, DictionaryKeysAreUpperCaseIdentifiers) {
    c_hash* h = c_hash::create_unregistered();
    h->kind = HASH_KIND_DICTIONARY;
    c_data k, v;
    k.set_string_cstr("abc");
    v.set_long(3);
    h->put_value(k, v, false);
    EXPECT_STREQ(h->first_node()->key.string_object()->text(), "ABC");
    k.set_string_cstr("ABC");
    EXPECT_NE(h->find(k), nullptr);
    struct s_bad {
        const char* text;  // null: a number
        int32_t code;
    };
    for (const s_bad& b : {s_bad{"a b", E_INVNAME}, s_bad{"1x", E_INVNAME}, s_bad{nullptr, E_STRING}}) {
        if (b.text) k.set_string_cstr(b.text);
        else k.set_long(1);
        EXPECT_EQ(raised_code([&] { h->find_or_insert(k); }), b.code);
    }
    k.undef();
    c_hash::destroy(h);
}

TEST_F(ContainerHash, InitFromKeysAndValues) {
    c_hash* h = c_hash::create_unregistered();
    c_data keys, values, none;
    keys.make_vector(STRING, 2, false);
    static_cast<c_string<32>*>(keys.address())[0].assign_cstr("a");
    static_cast<c_string<32>*>(keys.address())[1].assign_cstr("b");
    none.set_null();
    h->init_from_args(keys, none, false);
    EXPECT_EQ(h->entry_count, 2u);
    EXPECT_TRUE(h->first_node()->value.is_null());
    values.make_vector(LONG, 3, false);
    EXPECT_EQ(raised_code([&] { h->init_from_args(keys, values, false); }), E_INVSIZE);
    c_data& list_values = list_of({1, 2});
    h->init_from_args(keys, list_values, false);
    EXPECT_EQ(to_i8(h->first_node()->order_next->value), 2);
    // Without NO_COPY the LIST keeps its elements.
    EXPECT_EQ(to_i8(list_of_value(list_values)->element_value(1)), 2);
    keys.undef();
    values.undef();
    c_hash::destroy(h);
}

TEST_F(ContainerHash, ObjectsOfTheKindsClass) {
    const std::pair<int32_t, const char*> kinds[] = {
        {HASH_KIND_HASH, "HASH"}, {HASH_KIND_ORDERED, "ORDEREDHASH"}, {HASH_KIND_DICTIONARY, "DICTIONARY"}};
    for (auto [kind, name] : kinds) {
        c_data& obj = hash_of({}, kind);
        c_struct_desc* cls = heap->object_class(obj.value.handle);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls, registry.at(class_index_by_name(name)));
        c_hash* h = hash_of_value(obj);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->initialised, 1u);
    }
}

// One subscript key on a table is looked up as it is: keys that have no signed 64-bit value are
// keys like the others, and a NaN matches no entry, so every store of one adds a key.
TEST_F(ContainerHash, SubscriptKeysOutsideTheSigned64BitRange) {
    c_data& obj = hash_of({});
    c_hash& h = *hash_of_value(obj);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct s_case {
        int32_t type;
        double key;
    };
    const s_case cases[] = {{DOUBLE, 1e19}, {DOUBLE, -1e300}, {FLOAT, 1e20f}, {ULONG64, 9223372036854775808.0}};
    int32_t n = 0;
    for (const s_case& c : cases) {
        c_data key, value, out;
        make_key(key, c.type, c.key);
        value.set_long(++n);
        ASSERT_TRUE(hash_index_write(obj, key, value)) << c.key;
        ASSERT_TRUE(hash_index_read(obj, key, out)) << c.key;
        EXPECT_EQ(to_i8(out), n) << c.key;
    }
    EXPECT_EQ(h.entry_count, 4u);
    c_data missing, out;
    make_key(missing, ULONG64, 9223372036854777856.0);
    EXPECT_EQ(raised_code([&] { hash_index_read(obj, missing, out); }), E_NOKEY);
    c_data key, value;
    make_key(key, DOUBLE, nan);
    value.set_long(0);
    for (int32_t i = 0; i < 2; ++i) ASSERT_TRUE(hash_index_write(obj, key, value));
    EXPECT_EQ(h.entry_count, 6u);
    EXPECT_EQ(raised_code([&] { hash_index_read(obj, key, out); }), E_NOKEY);
}

}  // namespace
}  // namespace tl::test
