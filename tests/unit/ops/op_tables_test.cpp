// The operator tables' result and conversion types, and the invariants every table keeps.
#include <gtest/gtest.h>

#include <string>

#include "ops/op_tables.h"
#include "ops/op_type_rules.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

// The values are the type codes that index the tables, shortened so that the grids can be read.
// BYTE is 0, so a 0 in a grid is a real type and not an empty entry. X serves as the result of a
// refused pair and, in the conversion columns, as the mark for an operand that is used
// unconverted. The loops below rely on the order: codes under 10 are integers and reals, 10 and 11
// complex, 12 STRING.
constexpr int B = 0, SB = 1, UI = 2, I = 3, UL = 4, L = 5, F = 6, D = 7, UL64 = 8, L64 = 9, C = 10, DC = 11,
              S = 12, ST = 13, P = 14, O = 15, X = 16;

// Result types of +, -, *, /, <, >, AND, OR for the thirteen types B .. S (S with S apart).
constexpr int grid_a[13][13] = {
    {B, B, UI, I, UL, L, F, D, UL64, L64, C, DC, B},
    {SB, SB, UI, I, UL, L, F, D, UL64, L64, C, DC, SB},
    {UI, UI, UI, UI, UL, L, F, D, UL64, L64, C, DC, UI},
    {I, I, I, I, UL, L, F, D, UL64, L64, C, DC, I},
    {UL, UL, UL, UL, UL, UL, F, D, UL64, L64, C, DC, UL},
    {L, L, L, L, L, L, F, D, UL64, L64, C, DC, L},
    {F, F, F, F, F, F, F, D, F, F, C, DC, F},
    {D, D, D, D, D, D, D, D, D, D, DC, DC, D},
    {UL64, UL64, UL64, UL64, UL64, UL64, F, D, UL64, UL64, C, DC, UL64},
    {L64, L64, L64, L64, L64, L64, F, D, L64, L64, C, DC, L64},
    {C, C, C, C, C, C, C, DC, C, C, C, DC, C},
    {DC, DC, DC, DC, DC, DC, DC, DC, DC, DC, DC, DC, DC},
    {B, SB, UI, I, UL, L, F, D, UL64, L64, C, DC, X},
};

// XOR over B, SB, UI, I, UL, L, UL64, L64, S.
constexpr int xor_types[9] = {B, SB, UI, I, UL, L, UL64, L64, S};
// Over these nine types the grid equals the arithmetic one except in one cell: SBYTE with BYTE
// gives BYTE here and SBYTE there.
constexpr int xor_grid[9][9] = {
    {B, B, UI, I, UL, L, UL64, L64, B},
    {B, SB, UI, I, UL, L, UL64, L64, SB},
    {UI, UI, UI, UI, UL, L, UL64, L64, UI},
    {I, I, I, I, UL, L, UL64, L64, I},
    {UL, UL, UL, UL, UL, UL, UL64, L64, UL},
    {L, L, L, L, L, L, UL64, L64, L},
    {UL64, UL64, UL64, UL64, UL64, UL64, UL64, UL64, UL64},
    {L64, L64, L64, L64, L64, L64, L64, L64, L64},
    {B, SB, UI, I, UL, L, UL64, L64, X},
};

// Gives X for a pair the operator refuses.
int result(const bin_op_table& t, int l, int r) { return t.at(l, r).result_type; }

// Rows of the grid are left types and columns right types, and the grid is not symmetric: at equal
// width the left type wins, so BYTE with SBYTE is BYTE and SBYTE with BYTE is SBYTE. A 64-bit
// integer beside FLOAT gives FLOAT, and DOUBLE beside COMPLEX gives DCOMPLEX.
TEST(OpTables, ArithmeticTablesFollowTheCommonTypeGrid) {
    const struct {
        const char* name;
        const bin_op_table* table;
        int string_string;
    } tables[] = {{"add", &bin_table_add, S}, {"sub", &bin_table_sub, X}, {"mul", &bin_table_mul, X},
                  {"div", &bin_table_div, X}, {"min", &bin_table_min, X}, {"max", &bin_table_max, X},
                  {"bit_and", &bin_table_bit_and, S}, {"bit_or", &bin_table_bit_or, S}};
    for (const auto& t : tables)
        for (int l = 0; l < 13; ++l)
            for (int r = 0; r < 13; ++r) {
                // The tables disagree only on STRING with STRING: add, AND and OR give STRING, the
                // others refuse it. That cell comes from the string_string column, which overrides
                // the X in the grid.
                const int want = (l == S && r == S) ? t.string_string : grid_a[l][r];
                EXPECT_EQ(result(*t.table, l, r), want) << t.name << " " << l << "," << r;
            }
}

TEST(OpTables, ModRefusesComplexOperands) {
    for (int l = 0; l < 13; ++l)
        for (int r = 0; r < 13; ++r) {
            // A pair is refused when its common type is complex, so one complex operand is enough.
            // The remaining cells follow the arithmetic grid, including the refused STRING with
            // STRING.
            const bool complex = grid_a[l][r] == C || grid_a[l][r] == DC;
            EXPECT_EQ(result(bin_table_mod, l, r), complex ? X : grid_a[l][r]) << l << "," << r;
        }
}

TEST(OpTables, XorGrid) {
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(result(bin_table_bit_xor, xor_types[i], xor_types[j]), xor_grid[i][j]) << i << "," << j;
    // XOR has no meaning here for reals, complex values, handles or structures, so such a type is
    // refused on the left and on the right, even beside an integer.
    for (int t : {F, D, C, DC, P, O, ST, X}) {
        EXPECT_EQ(result(bin_table_bit_xor, t, B), X);
        EXPECT_EQ(result(bin_table_bit_xor, I, t), X);
    }
    // SBYTE XOR BYTE reads two SBYTE and writes BYTE.
    EXPECT_EQ(bin_table_bit_xor.at(SB, B).left_conv, no_conversion);
    EXPECT_EQ(bin_table_bit_xor.at(SB, B).right_conv, SB);
}

// The result type says nothing about the type in which the operands are compared; the conversion
// columns tested further down show that.
TEST(OpTables, ComparisonsGiveByteAndCompareGivesInt) {
    const bin_op_table* six[] = {&bin_table_eq, &bin_table_ne, &bin_table_ge,
                                 &bin_table_gt, &bin_table_le, &bin_table_lt};
    for (int k = 0; k < 6; ++k) {
        // This depends on eq and ne being the first two entries of the array. Only those two
        // accept handles, and only when both operands are of the same handle type.
        const bool handles = k < 2;
        for (int l = 0; l < 17; ++l)
            for (int r = 0; r < 17; ++r) {
                int want = (l < 13 && r < 13) ? B : X;
                if (handles && l == r && (l == P || l == O)) want = B;
                EXPECT_EQ(result(*six[k], l, r), want) << k << ": " << l << "," << r;
            }
    }
    for (int l = 0; l < 17; ++l)
        for (int r = 0; r < 17; ++r) {
            // Three-way compare needs an order, so complex operands are refused, though the six
            // comparisons accept them. STRING with STRING is allowed.
            const bool ok = l < 13 && r < 13 && l != C && l != DC && r != C && r != DC;
            EXPECT_EQ(result(bin_table_compare, l, r), ok ? I : X) << l << "," << r;
        }
}

TEST(OpTables, HandlesAndStructuresOnlyWhereAllowed) {
    for (int t = 0; t < 17; ++t) {
        // These two tables stand for operators that take no handles at all: even POINTER with
        // POINTER is refused, unlike in the AND and OR tables below.
        for (const auto& e : std::initializer_list<s_bin_table_entry>{{"add", &bin_table_add}, {"pow", &bin_table_pow}}) {
            EXPECT_EQ(result(*e.table, ST, t), X) << e.name;
            EXPECT_EQ(result(*e.table, t, ST), X) << e.name;
            EXPECT_EQ(result(*e.table, P, t), X) << e.name;
            EXPECT_EQ(result(*e.table, t, X), X) << e.name;
        }
        // The pair of equal handle types is left out here because it is the one allowed
        // combination; it is checked after the loop.
        if (t != P) {
            EXPECT_EQ(result(bin_table_bit_and, P, t), X);
        }
        if (t != O) {
            EXPECT_EQ(result(bin_table_bit_or, t, O), X);
        }
    }
    EXPECT_EQ(result(bin_table_bit_and, P, P), P);
    EXPECT_EQ(result(bin_table_bit_or, O, O), O);
    // Both are handles, yet a POINTER and an OBJREF cannot be compared with each other.
    EXPECT_EQ(result(bin_table_eq, P, O), X);
}

// Operand types, the result type, and the type each operand is converted to before the kernel
// runs. X in a conversion column means the operand is passed as it is.
struct conv_case {
    const bin_op_table* table;
    int l, r, result, left_conv, right_conv;
};

// The result column alone cannot show how an operator works. LONG64 eq FLOAT gives BYTE, and only
// the left conversion to FLOAT tells that the values are compared as FLOAT.
TEST(OpTables, ConversionColumns) {
    const conv_case cases[] = {
        {&bin_table_add, B, I, I, I, X},          // the narrower operand becomes the wider type
        {&bin_table_add, B, SB, B, X, B},         // same width: the right becomes the left's type
        {&bin_table_add, SB, B, SB, X, SB},
        {&bin_table_add, L64, F, F, F, X},
        {&bin_table_add, C, I, C, X, F},          // a real beside COMPLEX becomes FLOAT, not COMPLEX
        {&bin_table_add, C, D, DC, DC, X},        // DOUBLE stays real beside a widened COMPLEX
        {&bin_table_add, D, C, DC, X, DC},
        {&bin_table_add, I, DC, DC, D, X},
        {&bin_table_add, C, DC, DC, DC, X},
        {&bin_table_add, S, L, L, L, X},
        {&bin_table_add, S, C, C, C, X},          // STRING becomes the complex type itself
        {&bin_table_add, S, S, S, X, X},
        {&bin_table_div, UI, I, UI, X, UI},
        {&bin_table_div, L, UL64, UL64, UL64, X},
        {&bin_table_mod, UI, I, UI, X, UI},
        {&bin_table_eq, L64, F, B, F, X},         // compared as FLOAT
        {&bin_table_eq, D, F, B, X, D},
        {&bin_table_lt, I, UL, B, UL, X},
        {&bin_table_eq, C, I, B, X, F},
        {&bin_table_eq, P, P, B, X, X},
        {&bin_table_compare, SB, B, I, X, SB},
        {&bin_table_compare, S, B, I, B, X},
        {&bin_table_compare, S, S, I, X, X},
        {&bin_table_bit_and, F, L64, F, X, F},
        {&bin_table_bit_xor, S, UI, UI, UI, X},
    };
    for (const conv_case& c : cases) {
        const bin_op_record& rec = c.table->at(c.l, c.r);
        EXPECT_EQ(rec.result_type, c.result) << c.l << "," << c.r;
        EXPECT_EQ(rec.left_conv, c.left_conv) << c.l << "," << c.r;
        EXPECT_EQ(rec.right_conv, c.right_conv) << c.l << "," << c.r;
    }
}

// An integer exponent does not change the base type and is only brought to a 32-bit or 64-bit
// integer. A real or complex exponent decides the precision instead. INT ^ DCOMPLEX converts the
// base to DOUBLE and not to DCOMPLEX, since a real base may stay real. A STRING becomes FLOAT, or
// DOUBLE beside DCOMPLEX; as an exponent it does not count as an integer, so INT ^ STRING is
// computed wholly in FLOAT.
TEST(OpTables, PowerGrid) {
    const conv_case cases[] = {
        {&bin_table_pow, B, L64, B, X, X},        // an integer base keeps its type
        {&bin_table_pow, B, B, B, X, UL},         // BYTE and UINT exponents become ULONG
        {&bin_table_pow, L, UI, L, X, UL},
        {&bin_table_pow, UL64, SB, UL64, X, L},   // SBYTE and INT exponents become LONG
        {&bin_table_pow, F, I, F, X, L},
        {&bin_table_pow, D, UL, D, X, X},
        {&bin_table_pow, C, UL64, C, X, X},
        {&bin_table_pow, S, I, F, F, L},
        {&bin_table_pow, I, F, F, F, X},
        {&bin_table_pow, I, D, D, D, X},
        {&bin_table_pow, I, C, C, F, X},
        {&bin_table_pow, I, DC, DC, D, X},
        {&bin_table_pow, I, S, F, F, F},
        {&bin_table_pow, F, D, D, D, X},
        {&bin_table_pow, F, C, C, X, X},
        {&bin_table_pow, F, DC, DC, D, X},
        {&bin_table_pow, F, S, F, X, F},
        {&bin_table_pow, D, F, D, X, D},
        {&bin_table_pow, D, C, DC, X, DC},
        {&bin_table_pow, C, D, DC, DC, X},
        {&bin_table_pow, C, S, C, X, F},
        {&bin_table_pow, DC, F, DC, X, D},
        {&bin_table_pow, DC, C, DC, X, DC},
        {&bin_table_pow, DC, S, DC, X, D},
        {&bin_table_pow, S, S, F, F, F},
        {&bin_table_pow, S, DC, DC, D, X},
    };
    for (const conv_case& c : cases) {
        const bin_op_record& rec = c.table->at(c.l, c.r);
        EXPECT_EQ(rec.result_type, c.result) << c.l << "^" << c.r;
        EXPECT_EQ(rec.left_conv, c.left_conv) << c.l << "^" << c.r;
        EXPECT_EQ(rec.right_conv, c.right_conv) << c.l << "^" << c.r;
    }
}

// Operand type, result type and the type the operand is converted to first, with X for no
// conversion.
struct una_case {
    const una_op_table* table;
    int t, result, conv;
};

// Result and conversion can differ. A STRING given to real_part is converted to COMPLEX and yields
// FLOAT, while log_not reads the STRING itself and yields BYTE. Conjugating a ULONG64 converts it
// to FLOAT and the kernel then produces COMPLEX. Rounding leaves integers in their own type, so
// round_long64 of a BYTE is still a BYTE.
TEST(OpTables, UnaryResultAndConversionTypes) {
    const una_case cases[] = {
        {&una_table_neg, B, B, X},       {&una_table_neg, S, F, F},        {&una_table_neg, P, X, X},
        {&una_table_neg, DC, DC, X},     {&una_table_bit_not, D, D, X},    {&una_table_bit_not, C, X, X},
        {&una_table_bit_not, S, X, X},   {&una_table_bit_not, O, B, X},    {&una_table_log_not, S, B, X},
        {&una_table_log_not, DC, B, X},  {&una_table_log_not, P, B, X},    {&una_table_log_not, ST, X, X},
        {&una_table_abs, C, F, X},       {&una_table_abs, DC, D, X},       {&una_table_abs, S, F, F},
        {&una_table_round_long, UI, UI, X}, {&una_table_round_long, D, L, X}, {&una_table_round_long, S, L, F},
        {&una_table_round_long64, B, B, X}, {&una_table_round_long64, C, L64, X},
        {&una_table_round_long64, S, L64, F}, {&una_table_real_part, L64, F, F},
        {&una_table_real_part, S, F, C}, {&una_table_real_part, DC, D, X}, {&una_table_imaginary, I, F, F},
        {&una_table_imaginary, D, D, X}, {&una_table_imaginary, S, F, C},  {&una_table_signum, UL, UL, X},
        {&una_table_signum, S, F, F},    {&una_table_conj, UL64, C, F},    {&una_table_conj, D, DC, X},
        {&una_table_conj, S, C, F},      {&una_table_conj, DC, DC, X},     {&una_table_sqrt, L64, F, F},
        {&una_table_alog, S, F, F},      {&una_table_exp, D, D, X},        {&una_table_tan, C, C, X},
        {&una_table_cos, O, X, X},
    };
    for (const una_case& c : cases) {
        EXPECT_EQ(c.table->at(c.t).result_type, c.result) << c.t;
        EXPECT_EQ(c.table->at(c.t).conv_type, c.conv) << c.t;
    }
}

// Whether a cell's kernels come from the families built here, not from the complex, STRING,
// rounding and per-element power families that fill the rest.
bool own_family_types(int kl, int kr) {
    // The arguments are kernel types, after conversion, so a STRING that has been turned into a
    // LONG counts as plain. Complex types, STRING and structures do not.
    auto plain = [](int t) { return t < 10 || t == P || t == O; };
    return plain(kl) && plain(kr);
}

TEST(OpTables, EveryAllowedCellHasItsKernelsAndInPlaceRule) {
    for (int i = 0; i < bin_op_table_count; ++i) {
        const s_bin_table_entry& e = bin_op_tables[i];
        const bool is_pow = std::string(e.name) == "pow";
        for (int l = 0; l < 17; ++l)
            for (int r = 0; r < 17; ++r) {
                const bin_op_record& rec = e.table->at(l, r);
                const std::string where = std::string(e.name) + " " + std::to_string(l) + "," + std::to_string(r);
                if (rec.result_type == X) {
                    // A refused cell must have null in every shape, so that result type and
                    // kernels agree on whether the pair is allowed.
                    for (element_kernel k : rec.kernels) EXPECT_EQ(k, nullptr) << where;
                    continue;
                }
                // The rules below concern the types the kernel reads, not the operand types: BYTE
                // + INT is judged as INT + INT.
                const int kl = kernel_type(l, rec.left_conv), kr = kernel_type(r, rec.right_conv);
                if (is_pow) {
                    // For pow only the two shapes with an array base and a scalar integer exponent
                    // are required here. The other shapes, and exponents that are not integers,
                    // are left unchecked, and the in-place rule is not applied to pow.
                    if (code_is_integer(kr)) {
                        EXPECT_NE(rec.kernels[array_scalar], nullptr) << where;
                        EXPECT_NE(rec.kernels[array_scalar_into_a], nullptr) << where;
                    }
                    continue;
                }
                if (!own_family_types(kl, kr)) continue;
                if (std::string(e.name) == "mod" && code_is_real(kl)) continue;  // through fmod
                for (element_kernel k : rec.kernels) EXPECT_NE(k, nullptr) << where;
                // An in-place position whose operand cannot take the result repeats the
                // out-of-place kernel; otherwise it has a kernel of its own.
                const bool a_own = kl == rec.result_type, b_own = kr == rec.result_type;
                // Indexes 1 and 5 write into a, 3 and 6 into b; 0, 2 and 4 are the matching
                // out-of-place shapes. Comparing the equality with the negated flag tests both
                // directions. LONG + LONG can write into either operand, so its in-place kernels
                // must differ from the others. LONG lt LONG gives BYTE, which is not the type of
                // either operand, so they must be the same.
                EXPECT_EQ(rec.kernels[1] == rec.kernels[0], !a_own) << where;
                EXPECT_EQ(rec.kernels[5] == rec.kernels[4], !a_own) << where;
                EXPECT_EQ(rec.kernels[3] == rec.kernels[2], !b_own) << where;
                EXPECT_EQ(rec.kernels[6] == rec.kernels[4], !b_own) << where;
            }
    }
}

// Once the operands are converted, the kernel sees only the converted types, so a separate kernel
// for the original pair would be a duplicate.
TEST(OpTables, CellsOfConvertedTypesShareTheKernels) {
    // The cell of BYTE and INT holds the INT cell's kernels, STRING with LONG the LONG cell's.
    EXPECT_EQ(bin_table_add.at(B, I).kernels, bin_table_add.at(I, I).kernels);
    EXPECT_EQ(bin_table_add.at(S, L).kernels, bin_table_add.at(L, L).kernels);
    EXPECT_EQ(bin_table_lt.at(L64, F).kernels, bin_table_lt.at(F, F).kernels);
    EXPECT_EQ(bin_table_compare.at(B, SB).kernels, bin_table_compare.at(B, B).kernels);
    // BYTE exponents are converted to ULONG, so both cells need the same kernel for an array base
    // and a scalar exponent.
    EXPECT_EQ(bin_table_pow.at(I, B).kernels[0], bin_table_pow.at(I, UL).kernels[0]);
    // INT and UINT have the same width but keep separate addition kernels.
    EXPECT_NE(bin_table_add.at(I, I).kernels[0], bin_table_add.at(UI, UI).kernels[0]);
}

// Extends the samples above to whole tables. For each allowed cell, home is the cell of the types
// its kernel reads; a cell without conversions is its own home and passes trivially.
TEST(OpTables, EveryConvertingCellHoldsTheKernelsOfItsConvertedTypes) {
    for (int i = 0; i < bin_op_table_count; ++i) {
        const s_bin_table_entry& e = bin_op_tables[i];
        for (int l = 0; l < 17; ++l)
            for (int r = 0; r < 17; ++r) {
                const bin_op_record& rec = e.table->at(l, r);
                if (rec.result_type == X) continue;
                const bin_op_record& home = e.table->at(kernel_type(l, rec.left_conv), kernel_type(r, rec.right_conv));
                // Here the right operand becomes SBYTE, so home is SBYTE XOR SBYTE, which gives
                // SBYTE and not BYTE. The two cells need different kernels, and comparing them
                // would fail.
                if (home.result_type != rec.result_type) continue;  // SBYTE XOR BYTE
                EXPECT_EQ(rec.kernels, home.kernels) << e.name << " " << l << "," << r;
            }
    }
    for (int i = 0; i < una_op_table_count; ++i) {
        const s_una_table_entry& e = una_op_tables[i];
        for (int t = 0; t < 17; ++t) {
            const una_op_record& rec = e.table->at(t);
            // A cell without conversion has no other cell to agree with. For a STRING under neg,
            // the conversion is FLOAT, so its kernel must be the one of the FLOAT cell.
            if (rec.result_type == X || rec.conv_type == no_conversion) continue;
            const una_op_record& home = e.table->at(rec.conv_type);
            EXPECT_EQ(rec.kernel(), home.kernel()) << e.name << " " << t;
        }
    }
}

TEST(OpTables, UnaryCellsHaveOneKernel) {
    for (int i = 0; i < una_op_table_count; ++i) {
        const s_una_table_entry& e = una_op_tables[i];
        for (int t = 0; t < 17; ++t) {
            const una_op_record& rec = e.table->at(t);
            // The record has room for three kernels, but unary operators use only the first. The
            // other two must be null and extra must be 0 for refused types too, which is why these
            // checks come before the early exit.
            EXPECT_EQ(rec.kernels[1], nullptr);
            EXPECT_EQ(rec.kernels[2], nullptr);
            EXPECT_EQ(rec.extra, 0u);
            if (rec.result_type == X) {
                EXPECT_EQ(rec.kernel(), nullptr) << e.name << " " << t;
                continue;
            }
            const int kt = kernel_type(t, rec.conv_type);
            const std::string name = e.name;
            // Selects the cells whose kernel must be present, by the type after conversion. STRING
            // appears here only when it is read unconverted, as in log_not. Complex operands are
            // included for the named operators alone; for others, such as the complex tangent,
            // nothing is asserted.
            const bool own = kt < 10 || kt == S || kt == P || kt == O || name == "real_part" ||
                             name == "imaginary" || name == "log_not" || (name == "conj" && kt == DC);
            // Rounding a value that is not an integer is left out even when its type is in the
            // list above, so round_long of a DOUBLE is not checked for a kernel, while round_long
            // of a UINT is.
            const bool rounding_of_float = (name == "round_long" || name == "round_long64") && !code_is_integer(kt);
            if (own && !rounding_of_float) {
                EXPECT_NE(rec.kernel(), nullptr) << e.name << " " << t;
            }
        }
    }
}

}  // namespace
}  // namespace tl::test
