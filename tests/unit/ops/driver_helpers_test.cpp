// The operator drivers' helpers: the direct-path mask, references, undefined operands and names.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/error.h"
#include "ops/driver_helpers.h"

namespace tl::test {
namespace {

// The storage kind is kept in the flags from bit 20 upward.
constexpr uint32_t temp_kind = uint32_t(STORAGE_TEMP) << 20;

TEST(DriverHelpers, OperandSlowBits) {
    const uint32_t long_scalar = 0x200 | LONG;
    const uint32_t undefined_temp = 0x110 | temp_kind;
    const struct {
        // The wanted value is the union of the bits that keep the operands off the direct path,
        // and 0 means the path is open. Operands and result are masked differently: 0x110
        // contributes 0x10 as an operand but nothing as a result.
        uint32_t l, r, res, want;
    } cases[] = {
        {long_scalar, long_scalar, undefined_temp, 0},
        {0x200 | LONG64, long_scalar, undefined_temp, 0x8},
        {long_scalar, 0x110, undefined_temp, 0x10},
        {0x6400 | BYTE, long_scalar, undefined_temp, 0x4000},
        {long_scalar, long_scalar, 0x4000000 | 0x200 | LONG, 0x4000000},
        {long_scalar, 0x200 | DOUBLE, 0x8000000 | 0x10000000, 0x18000000},
        {0x810, long_scalar, undefined_temp, 0x810},
        {long_scalar, 0x1000 | 0x200 | INT, 0x800, 0x1800},
        {0x200 | FLOAT, 0x200 | SBYTE, 0x200 | DOUBLE, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(operand_slow_bits(c.l, c.r, c.res), c.want) << std::hex << c.l << " " << c.r;
    // A STRING operand always has bit 0x8: strings never take the direct path.
    EXPECT_NE(operand_slow_bits(c_data::FLAGS_STRING, 0x200 | LONG, 0) & 0x8, 0u);
}

TEST(DriverHelpers, FollowReference) {
    c_data target;
    target.flags = 0x200 | LONG;
    c_data temp_ref;
    temp_ref.flags = c_data::FLAGS_REF | temp_kind | c_data::FIXTYPE;
    temp_ref.target = &target;
    EXPECT_EQ(follow_reference(&temp_ref), &target);
    // Following a temporary reference uses it up: it becomes undefined and drops its target, but
    // keeps its storage kind and the FIXTYPE bit.
    EXPECT_EQ(temp_ref.flags, 0x110u | temp_kind | c_data::FIXTYPE);
    EXPECT_EQ(temp_ref.target, nullptr);
    EXPECT_EQ(target.flags, 0x200u | LONG);

    c_data local_ref;
    const uint32_t local = c_data::FLAGS_REF | (uint32_t(STORAGE_LOCAL) << 20);
    local_ref.flags = local;
    local_ref.target = &target;
    EXPECT_EQ(follow_reference(&local_ref), &target);
    // A reference in local storage is only read, so it can be followed again.
    EXPECT_EQ(local_ref.flags, local);
    EXPECT_EQ(local_ref.target, &target);
}

TEST(DriverHelpers, RequireDefined) {
    try {
        require_defined(0x110, 2);
        // Reached only if nothing was thrown; without it the test would pass silently.
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_UNDEF);
        EXPECT_EQ(e.arg_flags, uint32_t(ERROR_ARG_INDEX));
        EXPECT_EQ(e.arg_index, 2);
        EXPECT_EQ(e.cell, nullptr);
        EXPECT_EQ(e.number, 0);
        EXPECT_STREQ(e.text, "");
    }
    // Structures and arrays count as defined, while a null cell throws just as an undefined one
    // does.
    EXPECT_NO_THROW(require_defined(c_data::FLAGS_STRUCT, 1));
    EXPECT_NO_THROW(require_defined(0x6400 | BYTE, 1));
    EXPECT_THROW(require_defined(c_data::FLAGS_NULL, 1), c_error);
}

TEST(DriverHelpers, TypeNamesAndNumericTest) {
    // The sub-kind in bits 0x60 changes the name only for a BYTE that also has a cell bit. Values
    // 2 and 3 read as BOOLEAN and value 1 stays BYTE; an SBYTE with the same bits keeps its own
    // name.
    const struct {
        uint32_t flags;
        const char* name;
    } cases[] = {
        {0, "BYTE"},
        {0x6400 | 0x60, "BOOLEAN"},          // boolean array, sub-kind 3
        {0x200 | 0x40, "BOOLEAN"},           // sub-kind 2
        {0x6400 | 0x20, "BYTE"},             // comparison result
        {0x40, "BYTE"},                      // a bare code carries no cell bits
        {UNDEFINED, "UNDEFINED"},
        {c_data::FLAGS_STRUCT, "STRUCT"},
        {0x200 | DCOMPLEX, "DCOMPLEX"},
        {0x200 | SBYTE | 0x40, "SBYTE"},
        {c_data::FLAGS_OBJREF, "OBJREF"},
    };
    for (const auto& c : cases) EXPECT_STREQ(type_name(c.flags), c.name) << std::hex << c.flags;
    EXPECT_TRUE(both_numeric(DCOMPLEX, BYTE));
    // Scalar and array bits do not matter, only the type code does.
    EXPECT_TRUE(both_numeric(0x200 | FLOAT, 0x6400 | ULONG64));
    EXPECT_FALSE(both_numeric(LONG, STRING));
    EXPECT_FALSE(both_numeric(UNDEFINED, LONG));
    EXPECT_FALSE(both_numeric(POINTER, POINTER));
}

TEST(DriverHelpers, MakeComplexKeepsBits) {
    const float nan_payload = std::bit_cast<float>(0x7fc12345u);
    const s_complex z = make_complex_f4(-0.0f, nan_payload);
    // The bits are compared because -0.0 equals +0.0 and a NaN is unequal even to itself. Building
    // the complex value by arithmetic could lose the sign or the payload.
    EXPECT_EQ(std::bit_cast<uint32_t>(z.re), 0x80000000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(z.im), 0x7fc12345u);
}

}  // namespace
}  // namespace tl::test
