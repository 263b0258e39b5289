#include "core/error.h"
#include "core/type_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace tl {
namespace {

struct s_type_row {
    int32_t code;
    const char* name;
    int32_t lang;
    int32_t size;
    int32_t align;
    uint32_t flags;
};

constexpr s_type_row expected_rows[] = {
    {0, "BYTE", 1, 1, 1, 0x847},       {1, "SBYTE", 16, 1, 1, 0x867},
    {2, "UINT", 12, 2, 2, 0x847},      {3, "INT", 2, 2, 2, 0x867},
    {4, "ULONG", 13, 4, 4, 0x847},     {5, "LONG", 3, 4, 4, 0x867},
    {6, "FLOAT", 4, 4, 4, 0x86e},      {7, "DOUBLE", 5, 8, 8, 0x86e},
    {8, "ULONG64", 15, 8, 8, 0x847},   {9, "LONG64", 14, 8, 8, 0x867},
    {10, "COMPLEX", 6, 8, 4, 0x854},   {11, "DCOMPLEX", 9, 16, 8, 0x854},
    {12, "STRING", 7, 32, 8, 0x980},   {13, "STRUCT", 8, 0, 0, 0x380},
    {14, "POINTER", 10, 8, 4, 0x500},  {15, "OBJREF", 11, 8, 4, 0x700},
    {16, "UNDEFINED", 0, 0, 0, 0},
};

TEST(TypeTable, RowsMatchTheTable) {
    ASSERT_EQ(std::size(expected_rows), size_t(type_table_size));
    for (const s_type_row& r : expected_rows) {
        SCOPED_TRACE(r.name);
        const s_type_info& t = type_table[r.code];
        EXPECT_STREQ(t.name, r.name);
        EXPECT_EQ(t.lang_code, r.lang);
        EXPECT_EQ(t.size, r.size);
        EXPECT_EQ(t.alignment, r.align);
        EXPECT_EQ(t.flags, r.flags);
        EXPECT_EQ(type_size(r.code), r.size);
    }
    EXPECT_EQ(offsetof(s_type_info, flags), 0u);
    EXPECT_EQ(offsetof(s_type_info, size), 4u);
    EXPECT_EQ(offsetof(s_type_info, alignment), 8u);
    EXPECT_EQ(offsetof(s_type_info, lang_code), 12u);
    EXPECT_EQ(offsetof(s_type_info, name), 16u);
}

TEST(TypeTable, FlagsFollowTheirDefinitions) {
    auto in = [](int32_t t, std::initializer_list<int32_t> set) {
        for (int32_t s : set)
            if (s == t) return true;
        return false;
    };
    for (int32_t t = 0; t < type_table_size; ++t) {
        SCOPED_TRACE(type_table[t].name);
        const bool integer = in(t, {BYTE, SBYTE, UINT, INT, ULONG, LONG, ULONG64, LONG64});
        EXPECT_EQ(type_has(t, TYPE_INTEGER), integer);
        EXPECT_EQ(type_has(t, TYPE_ORDERED), integer || t == FLOAT || t == DOUBLE);
        EXPECT_EQ(type_has(t, TYPE_NUMERIC), t <= DCOMPLEX);
        EXPECT_EQ(type_has(t, TYPE_FLOATING), t == FLOAT || t == DOUBLE);
        EXPECT_EQ(type_has(t, TYPE_COMPLEX), t == COMPLEX || t == DCOMPLEX);
        EXPECT_EQ(type_has(t, TYPE_SIGNED), in(t, {SBYTE, INT, LONG, LONG64, FLOAT, DOUBLE}));
        EXPECT_EQ(type_has(t, TYPE_PLAIN), t <= DCOMPLEX);
        EXPECT_EQ(type_has(t, TYPE_COMPOUND), t == STRING || t == STRUCT);
        EXPECT_EQ(type_has(t, TYPE_NONNUMERIC), in(t, {STRING, STRUCT, POINTER, OBJREF}));
        EXPECT_EQ(type_has(t, TYPE_CLASSED), t == STRUCT || t == OBJREF);
        EXPECT_EQ(type_has(t, TYPE_HANDLE), t == POINTER || t == OBJREF);
        EXPECT_EQ(type_has(t, TYPE_CONVERTIBLE), t <= STRING);
    }
    EXPECT_FALSE(type_has(17, TYPE_INTEGER));
    EXPECT_FALSE(type_has(-1, TYPE_INTEGER));
}

TEST(TypeTable, ScalarFlagsAndStorageKinds) {
    const uint32_t scalars[type_table_size] = {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02,
                                               0x02, 0x02, 0x02, 0x62, 0x62, 0x42, 0x42, 0x01};
    for (int32_t t = 0; t < type_table_size; ++t) EXPECT_EQ(scalar_flags[t], scalars[t]) << t;
    const uint8_t vars[storage_kind_count] = {1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};
    for (int32_t k = 0; k < storage_kind_count; ++k) EXPECT_EQ(storage_var_table[k], vars[k]) << k;
}

TEST(TypeTable, SizeUsesTheLowFiveBits) {
    EXPECT_EQ(type_size(0x20 | DOUBLE), 8);
    EXPECT_EQ(type_size(0x1100 | DCOMPLEX), 16);
    EXPECT_EQ(type_size(STRUCT), 0);  // structure sizes come from the descriptor
    // Codes 17-31 name no type.
    for (int32_t code = 17; code < 32; ++code) EXPECT_EQ(type_size(code), 0) << code;
}

// The numeric and STRING part, written out as published.
constexpr int32_t promotion_rows[13][13] = {
    {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1},
    {2, 2, 2, 2, 4, 5, 6, 7, 8, 9, 10, 11, 2},
    {3, 3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3},
    {4, 4, 4, 4, 4, 4, 6, 7, 8, 9, 10, 11, 4},
    {5, 5, 5, 5, 4, 5, 6, 7, 8, 9, 10, 11, 5},
    {6, 6, 6, 6, 6, 6, 6, 7, 6, 6, 10, 11, 6},
    {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 11, 11, 7},
    {8, 8, 8, 8, 8, 8, 6, 7, 8, 8, 10, 11, 8},
    {9, 9, 9, 9, 9, 9, 6, 7, 8, 9, 10, 11, 9},
    {10, 10, 10, 10, 10, 10, 10, 11, 10, 10, 10, 11, 10},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
};

TEST(TypePromotion, NumericAndStringPartMatchesTheTable) {
    for (int32_t a = 0; a < 13; ++a)
        for (int32_t b = 0; b < 13; ++b)
            EXPECT_EQ(type_promotion_table[a * 17 + b], promotion_rows[a][b]) << a << " " << b;
}

TEST(TypePromotion, HandlesStructuresAndUndefinedCombineOnlyWithThemselves) {
    for (int32_t a = STRUCT; a <= UNDEFINED; ++a)
        for (int32_t b = 0; b < type_table_size; ++b) {
            const int32_t expected = (a == b && a != UNDEFINED) ? a : UNDEFINED;
            EXPECT_EQ(promote_types(a, b), expected) << a << " " << b;
            EXPECT_EQ(promote_types(b, a), expected) << b << " " << a;
        }
}

TEST(TypePromotion, IsSymmetric) {
    for (int32_t a = 0; a < type_table_size; ++a)
        for (int32_t b = 0; b < type_table_size; ++b)
            EXPECT_EQ(promote_types(a, b), promote_types(b, a)) << a << " " << b;
}

TEST(TypePromotion, ListedCases) {
    struct {
        int32_t a, b, result;
    } cases[] = {
        {LONG, COMPLEX, COMPLEX}, {DOUBLE, COMPLEX, DCOMPLEX}, {STRING, BYTE, BYTE},
        {LONG64, FLOAT, FLOAT},   {INT, UINT, UINT},           {UINT, INT, UINT},
        {BYTE, SBYTE, BYTE},      {LONG, ULONG, ULONG},        {LONG64, ULONG64, ULONG64},
        {STRUCT, STRUCT, STRUCT}, {STRUCT, BYTE, UNDEFINED},   {UNDEFINED, UNDEFINED, UNDEFINED},
        {POINTER, OBJREF, UNDEFINED}, {STRING, STRING, STRING}, {ULONG, LONG64, LONG64},
    };
    for (const auto& c : cases) EXPECT_EQ(promote_types(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(TypeFromCode, MapsLanguageCodes) {
    const int32_t expected[16] = {16, 0, 3, 5, 6, 7, 10, 12, 13, 11, 14, 15, 2, 4, 9, 8};
    for (int32_t lang = 0; lang < 16; ++lang) {
        EXPECT_EQ(type_from_code(lang), expected[lang]) << lang;
        if (lang) {
            EXPECT_EQ(type_table[expected[lang]].lang_code, lang);
        }
    }
}

TEST(TypeFromCode, RejectsCodesOutsideZeroToFifteen) {
    for (int32_t lang : {16, -1, 17, 1000, INT32_MIN}) {
        try {
            type_from_code(lang);
            ADD_FAILURE() << lang;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INVTYPE);
            EXPECT_TRUE(e.has(ERROR_ARG_TEXT));
            EXPECT_STREQ(e.text, "code");
        }
    }
}

TEST(FloatResultType, Cases) {
    struct {
        int32_t type, state, result;
    } cases[] = {
        {LONG, 0, FLOAT},          {LONG, 1, DOUBLE},         {LONG, -1, FLOAT},
        {BYTE, 1, DOUBLE},         {ULONG64, 0, FLOAT},       {DOUBLE, 0, DOUBLE},
        {DOUBLE, -1, FLOAT},       {DOUBLE, 1, DOUBLE},       {FLOAT, 1, DOUBLE},
        {FLOAT, 0, FLOAT},         {FLOAT, -1, FLOAT},        {COMPLEX, 1, DCOMPLEX},
        {COMPLEX, -1, COMPLEX},    {DCOMPLEX, -1, COMPLEX},   {DCOMPLEX, 0, DCOMPLEX},
        {STRING, 1, STRING},       {STRING, -1, STRING},      {STRUCT, 1, STRUCT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float_result_type(c.type, c.state), c.result) << c.type << " " << c.state;
}

}  // namespace
}  // namespace tl
