/*
 * Checks the conversions between byte arrays and strings, and the general conversions to STRING or
 * to a requested type. Small helpers fill source cells and copy results out into standard
 * containers, so that content and shape can be compared directly. Source and target cells are
 * deliberately reused from one step to the next, so each conversion also has to replace whatever
 * type and shape the previous one left. The refusal tests check both the error and the state the
 * target is left in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"

namespace tl::test {
namespace {

// Copies by length and not up to a zero, so stray characters behind the text would show. The copy
// stays valid when the cell is reused.
std::string scalar_text(const c_data& cell) {
    EXPECT_TRUE(cell.is_scalar());
    EXPECT_EQ(cell.type(), STRING);
    const c_string<32>* s = cell.string_object();
    return std::string(s->text(), s->length());
}

std::vector<std::string> array_texts(c_data& cell) {
    EXPECT_TRUE(cell.is_array());
    EXPECT_EQ(cell.type(), STRING);
    std::vector<std::string> out;
    const auto* s = static_cast<const c_string<32>*>(cell.address());
    for (int64_t k = 0; k < cell.n_elements(); ++k) out.emplace_back(s[k].text(), s[k].length());
    return out;
}

// The number of bytes has to match the product of the extents, and the type has to be one byte
// wide, as BYTE and SBYTE are: {3, 2} takes six values. The first extent varies fastest.
void fill_bytes(c_data& cell, int32_t type, std::vector<int64_t> extents, const std::vector<uint8_t>& bytes) {
    cell.make_array_extents(type, uint32_t(extents.size()), extents.data(), false);
    std::memcpy(cell.address(), bytes.data(), bytes.size());
}

TEST(BytesToString, ScalarsAndArrays) {
    c_data v, t;
    v.set_byte(65);
    bytes_to_string(v, t);
    EXPECT_EQ(scalar_text(t), "A");
    // A zero byte ends the text, so a single one gives the empty string.
    v.set_byte(0);
    bytes_to_string(v, t);
    EXPECT_EQ(scalar_text(t), "");
    v.set_sbyte(-56);  // the character of code 200
    bytes_to_string(v, t);
    EXPECT_EQ(scalar_text(t), std::string(1, char(200)));

    // The text stops at the first zero: 72, 105 give "Hi" and the 33 behind the zero is dropped.
    fill_bytes(v, BYTE, {4}, {72, 105, 0, 33});
    bytes_to_string(v, t);
    EXPECT_EQ(scalar_text(t), "Hi");
    fill_bytes(v, BYTE, {3}, {79, 75, 33});
    bytes_to_string(v, t);
    EXPECT_EQ(scalar_text(t), "OK!");

    // The first extent is the text length and the rest is the shape of the result. The six bytes
    // split into 72, 105, 0 for "Hi" and 79, 75, 33 for "OK!", which fills its column and has no
    // closing zero.
    fill_bytes(v, BYTE, {3, 2}, {72, 105, 0, 79, 75, 33});
    bytes_to_string(v, t);
    EXPECT_EQ(array_texts(t), (std::vector<std::string>{"Hi", "OK!"}));
    EXPECT_EQ(t.dims->n_dims, 1u);

    // Twelve bytes form six texts of up to two characters, in a 2 by 3 result. The pair 67, 0
    // gives "C" and 0, 0 gives "".
    fill_bytes(v, SBYTE, {2, 2, 3}, {65, 66, 67, 0, 0, 0, 69, 70, 71, 72, 73, 0});
    bytes_to_string(v, t);
    EXPECT_EQ(array_texts(t), (std::vector<std::string>{"AB", "C", "", "EF", "GH", "I"}));
    EXPECT_EQ(t.dims->n_dims, 2u);
    EXPECT_EQ(t.dims->extent(1), 3);

    // Trailing extents of 1 are dropped.
    fill_bytes(v, BYTE, {2, 2, 1}, {65, 66, 67, 68});
    bytes_to_string(v, t);
    EXPECT_EQ(array_texts(t), (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(t.dims->n_dims, 1u);
    v.undef();
    t.undef();
}

void fill_strings(c_data& cell, std::vector<int64_t> extents, const std::vector<std::string>& texts) {
    cell.make_array_extents(STRING, uint32_t(extents.size()), extents.data(), false);
    auto* s = static_cast<c_string<32>*>(cell.address());
    for (size_t k = 0; k < texts.size(); ++k) s[k].assign(texts[k].data(), uint32_t(texts[k].size()));
}

std::vector<uint8_t> byte_elements(const c_data& cell) {
    EXPECT_TRUE(cell.is_array());
    EXPECT_EQ(cell.type(), BYTE);
    EXPECT_EQ(cell.subkind(), 0u);
    const auto* b = static_cast<const uint8_t*>(cell.address());
    return std::vector<uint8_t>(b, b + cell.n_elements());
}

std::vector<int64_t> extents_of(const c_data& cell) {
    std::vector<int64_t> out;
    for (uint32_t i = 0; i < cell.dims->n_dims; ++i) out.push_back(cell.dims->extent(i));
    return out;
}

TEST(StringToBytes, ScalarsAndArrays) {
    c_data v, t;
    v.set_string("Hi", 2);
    string_to_bytes(v, t);
    EXPECT_EQ(byte_elements(t), (std::vector<uint8_t>{72, 105}));
    EXPECT_EQ(extents_of(t), (std::vector<int64_t>{2}));
    // An empty string becomes one zero byte, not an array without elements.
    v.set_string("", 0);
    string_to_bytes(v, t);
    EXPECT_EQ(byte_elements(t), (std::vector<uint8_t>{0}));

    // The longest text sets the first extent, here 3, and shorter ones are filled up with zeros:
    // "a" becomes 97, 0, 0.
    fill_strings(v, {2}, {"a", "abc"});
    string_to_bytes(v, t);
    EXPECT_EQ(byte_elements(t), (std::vector<uint8_t>{97, 0, 0, 97, 98, 99}));
    EXPECT_EQ(extents_of(t), (std::vector<int64_t>{3, 2}));

    // With only empty texts the first extent is still 1, so each string keeps one zero byte.
    fill_strings(v, {2}, {"", ""});
    string_to_bytes(v, t);
    EXPECT_EQ(byte_elements(t), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(extents_of(t), (std::vector<int64_t>{1, 2}));

    // More dimensions: the longest text leads, the string extents follow.
    fill_strings(v, {2, 2}, {"ab", "", "c", "de"});
    string_to_bytes(v, t);
    EXPECT_EQ(byte_elements(t), (std::vector<uint8_t>{97, 98, 0, 0, 99, 0, 100, 101}));
    EXPECT_EQ(extents_of(t), (std::vector<int64_t>{2, 2, 2}));

    // The round trip through bytes_to_string gives the strings back.
    c_data back;
    // Works because the padding zeros end the shorter texts: "one" is stored as five bytes with
    // two zeros, while "three" fills all five.
    fill_strings(v, {3}, {"one", "three", ""});
    string_to_bytes(v, t);
    bytes_to_string(t, back);
    EXPECT_EQ(array_texts(back), (std::vector<std::string>{"one", "three", ""}));
    back.undef();
    v.undef();
    t.undef();
}

TEST(StringToBytes, ReplacesATargetOfAnotherType) {
    c_data v, t;
    // The temporary vector lives until the end of the full expression, so the pointer to its
    // extent is valid during the call.
    t.make_array_extents(DOUBLE, 1, std::vector<int64_t>{7}.data(), false);
    v.set_string("xyz", 3);
    string_to_bytes(v, t);
    EXPECT_EQ(byte_elements(t), (std::vector<uint8_t>{120, 121, 122}));
    v.undef();
    t.undef();
}

TEST(ConvertToString, ValuesKeepTheirShape) {
    c_data v, t;
    // Bytes are taken as character codes and collapse into one string; other numeric arrays, like
    // the INT one below, give one string per element.
    fill_bytes(v, BYTE, {2}, {72, 105});
    convert_to_string(v, t);
    EXPECT_EQ(scalar_text(t), "Hi");

    v.make_array_extents(INT, 1, std::vector<int64_t>{2}.data(), false);
    static_cast<int16_t*>(v.address())[0] = 1;
    static_cast<int16_t*>(v.address())[1] = 2;
    convert_to_string(v, t);
    // Numbers are right-aligned in a width set by their type: 8 characters for INT here, 12 for
    // LONG and 16 for DOUBLE below.
    EXPECT_EQ(array_texts(t), (std::vector<std::string>{"       1", "       2"}));

    v.set_long(-3);
    convert_to_string(v, t);
    EXPECT_EQ(scalar_text(t), "          -3");
    v.set_double(0.1);
    convert_to_string(v, t);  // onto a STRING scalar: the same object is reused
    EXPECT_EQ(scalar_text(t), "      0.10000000");

    v.set_string("text", 4);
    convert_to_string(v, t);
    EXPECT_EQ(scalar_text(t), "text");
    v.undef();
    t.undef();
}

// The target starts as LONG 5 and still ends as an empty STRING, so the old value is gone even
// though the conversion was refused.
TEST(ConvertToString, RefusedTypeLeavesAnEmptyString) {
    c_data v, t;
    v.set_pointer(0, 0);
    t.set_long(5);
    try {
        convert_to_string(v, t);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, IO_INVCONV);
        EXPECT_STREQ(e.text, "POINTER -> STRING");
    }
    EXPECT_EQ(scalar_text(t), "");
    v.undef();
    t.undef();
}

TEST(ConvertToType, ScalarsAndArrays) {
    c_data v, t;
    v.set_double(-3.7);
    // Storage kind and the FIXTYPE flag belong to the target, so they have to survive while its
    // type changes from undefined to LONG. The value is cut toward zero: -3.7 gives -3.
    t.set_storage_kind(STORAGE_LOCAL);
    t.flags |= c_data::FIXTYPE;
    convert_to_type(v, LONG, t);
    EXPECT_TRUE(t.is_scalar());
    EXPECT_EQ(t.type(), LONG);
    EXPECT_EQ(t.value.i4, -3);
    EXPECT_EQ(t.storage_kind(), uint32_t(STORAGE_LOCAL));
    EXPECT_TRUE(t.flags & c_data::FIXTYPE);

    // Leading blanks are skipped and reading stops at the first character that is no part of a
    // number, giving 12; the imaginary part becomes 0.
    v.set_string("  12abc", 7);
    convert_to_type(v, DCOMPLEX, t);
    EXPECT_EQ(t.type(), DCOMPLEX);
    EXPECT_EQ(t.value.c8[0], 12.0);
    EXPECT_EQ(t.value.c8[1], 0.0);

    v.make_array_extents(FLOAT, 2, std::vector<int64_t>{2, 3}.data(), false);
    // The values are 0, 1.5, 3, 4.5, 6 and 7.5; cutting the fractions gives the expected 0, 1, 3,
    // 4, 6, 7.
    for (int k = 0; k < 6; ++k) static_cast<float*>(v.address())[k] = float(k) * 1.5f;
    convert_to_type(v, INT, t);
    EXPECT_TRUE(t.is_array());
    EXPECT_EQ(t.type(), INT);
    EXPECT_EQ(t.dims->n_dims, 2u);
    EXPECT_EQ(t.dims->extent(0), 2);
    const int16_t expected[6] = {0, 1, 3, 4, 6, 7};
    EXPECT_EQ(std::memcmp(t.address(), expected, sizeof expected), 0);

    // A STRING target is the element text, not the character codes.
    v.set_byte(65);
    convert_to_type(v, STRING, t);
    EXPECT_EQ(scalar_text(t), "  65");
    v.undef();
    t.undef();
}

// What remains in the target depends on the requested type: LONG leaves a zero scalar, while
// STRUCT leaves the cell undefined.
TEST(ConvertToType, RefusedPairs) {
    c_data v, t;
    v.set_pointer(0, 0);
    try {
        convert_to_type(v, LONG, t);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, IO_INVCONV);
        EXPECT_STREQ(e.text, "POINTER -> LONG");
    }
    EXPECT_EQ(t.type(), LONG);  // the reshaped, released target
    EXPECT_EQ(t.value.i4, 0);
    v.set_long(1);
    try {
        convert_to_type(v, STRUCT, t);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_STREQ(e.text, "LONG -> STRUCT");
    }
    EXPECT_TRUE(t.is_undef());
    v.undef();
    t.undef();
}

}  // namespace
}  // namespace tl::test
