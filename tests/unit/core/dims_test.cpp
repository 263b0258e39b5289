/*
 * Checks the record that holds an array's extents, strides and element count, and the functions
 * that fill it from user requests. Up to eight dimensions live in words inside the record; more
 * need a counted heap block, so many cases cross that border in one direction or the other. After
 * a change, expect_consistent() checks strides and storage, while the count is compared separately
 * because the record stores what it is given. Tests that watch memory compare the byte counter
 * with a reading taken before.
 */
#include "core/dims.h"
#include "core/error.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

using extents_t = std::vector<int64_t>;

// Reads through data, so it works whether the extents are in the inline words or in the block.
extents_t extents_of(const c_dims& d) { return extents_t(d.data, d.data + d.n_dims); }

// Every record keeps stride[0] = 1, stride[i+1] = stride[i] x extent[i], and storage by size.
void expect_consistent(const c_dims& d) {
    int64_t s = 1;
    for (uint32_t i = 0; i < d.n_dims; ++i) {
        EXPECT_EQ(d.stride(i), s) << i;
        s *= d.extent(i);
    }
    // A record with a single dimension must also have a 1 in data[2], beyond its one extent.
    if (d.n_dims == 1) {
        EXPECT_EQ(d.data[2], 1);
    }
    // The number of dimensions decides the storage in use, not the presence of a block: a record
    // may keep a block while data points to the inline words.
    EXPECT_EQ(d.data, d.n_dims <= c_dims::inline_dims ? d.inline_words : d.block);
}

// The counter covers other live blocks as well, so the tests use differences and not its absolute
// value.
int64_t current_bytes() { return mem_stats_read().current_bytes; }

// Runs the body and returns a copy of the error, so the caller can inspect it after the handler
// has ended. If nothing is thrown, the test is marked failed and a default error is returned,
// which lets the caller's checks go on.
c_error catch_error(auto&& body) {
    try {
        body();
    } catch (const c_error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return c_error();
}

TEST(Dims, FreshRecord) {
    c_dims* d = c_dims::create();
    EXPECT_EQ(d->n_dims, 0u);
    EXPECT_EQ(d->count, 0);
    EXPECT_EQ(d->capacity, 0u);
    EXPECT_EQ(d->block, nullptr);
    EXPECT_EQ(d->data, d->inline_words);
    // The inline words start as ones, not zeros, even though the record has no dimensions yet.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d->inline_words[i], 1);
    c_dims::destroy(d);
    // Destroying null is allowed, so owners need no check of their own.
    c_dims::destroy(nullptr);
}

TEST(Dims, SetExtentsUsesInlineWordsUpToEightDimensions) {
    const int64_t before = current_bytes();
    const extents_t eight = {2, 3, 4, 5, 6, 7, 8, 9};
    c_dims d;
    // The count is 2 x 3 x ... x 9 = 362880, computed by the caller.
    d.set_extents(8, eight.data(), 362880);
    EXPECT_EQ(d.block, nullptr);
    EXPECT_EQ(current_bytes(), before);
    EXPECT_EQ(extents_of(d), eight);
    EXPECT_EQ(d.count, 362880);
    expect_consistent(d);

    const extents_t nine = {2, 3, 4, 5, 6, 7, 8, 9, 10};
    d.set_extents(9, nine.data(), 3628800);
    ASSERT_NE(d.block, nullptr);
    EXPECT_EQ(d.capacity, 9u);
    // A block has two words per dimension: 9 x 2 = 18 words or 144 bytes, and the counter adds 16
    // for the block header, 160 in all.
    EXPECT_EQ(mem_block_size(d.block), 18 * sizeof(int64_t));
    EXPECT_EQ(current_bytes(), before + 18 * 8 + 16);
    EXPECT_EQ(extents_of(d), nine);
    expect_consistent(d);

    // Back to few dimensions: inline again, the block stays for reuse.
    int64_t* block = d.block;
    d.set_1d(5);
    EXPECT_EQ(d.block, block);
    expect_consistent(d);
    d.clear();
    EXPECT_EQ(d.block, nullptr);
    EXPECT_EQ(d.capacity, 0u);
    EXPECT_EQ(current_bytes(), before);
}

TEST(Dims, CountIsStoredAsGiven) {
    const int64_t e[] = {3, 4};
    c_dims d;
    // The product of 3 and 4 would be 12, yet 99 is kept. Callers of set_extents() therefore have
    // to pass the right count themselves.
    d.set_extents(2, e, 99);
    EXPECT_EQ(d.count, 99);
}

TEST(Dims, AssignReusesALargeEnoughBlockAndReplacesASmallOne) {
    // Parentheses matter here: twelve(12, 2) is twelve extents of 2, with product 4096, and
    // nine(9, 3) is nine extents of 3, with product 19683.
    extents_t twelve(12, 2), nine(9, 3), ten(10, 1);
    c_dims big, src, small;
    big.set_extents(12, twelve.data(), 4096);
    src.set_extents(9, nine.data(), 19683);
    int64_t* kept = big.block;
    big.assign(src);
    // Nine dimensions fit the block for twelve, so both the block and its capacity stay as they
    // were.
    EXPECT_EQ(big.block, kept);
    EXPECT_EQ(big.capacity, 12u);
    EXPECT_EQ(extents_of(big), nine);
    EXPECT_EQ(big.count, 19683);
    expect_consistent(big);

    small.set_extents(9, nine.data(), 19683);
    c_dims ten_dims;
    ten_dims.set_extents(10, ten.data(), 1);
    small.assign(ten_dims);
    // A block for nine cannot hold ten, so it is replaced by one of exactly ten dimensions, or 20
    // words, with no spare room.
    EXPECT_EQ(small.capacity, 10u);
    EXPECT_EQ(mem_block_size(small.block), 20 * sizeof(int64_t));
    expect_consistent(small);

    c_dims two;
    two.set_2d(3, 4);
    big.assign(two);
    EXPECT_EQ(extents_of(big), (extents_t{3, 4}));
    EXPECT_EQ(big.count, 12);
    expect_consistent(big);
    // Assigning a record to itself must leave it unchanged.
    big.assign(big);
    EXPECT_EQ(extents_of(big), (extents_t{3, 4}));
}

TEST(Dims, OneAndTwoDimensions) {
    c_dims d;
    d.set_1d(7);
    EXPECT_EQ(extents_of(d), extents_t{7});
    EXPECT_EQ(d.count, 7);
    expect_consistent(d);
    d.set_2d(3, 4);
    EXPECT_EQ(extents_of(d), (extents_t{3, 4}));
    EXPECT_EQ(d.count, 12);
    EXPECT_EQ(d.stride(1), 3);
    // A second extent of 1 is dropped, so 5 x 1 becomes a one-dimensional record of 5.
    d.set_2d(5, 1);
    EXPECT_EQ(extents_of(d), extents_t{5});
    EXPECT_EQ(d.count, 5);
    expect_consistent(d);
    // INT64_MAX / 2 times 3 does not fit in 64 bits. The error comes before the record is touched,
    // so the extents from the previous call are still there.
    EXPECT_EQ(catch_error([&] { d.set_2d(INT64_MAX / 2, 3); }).code, E_TOOMANY);
    EXPECT_EQ(extents_of(d), extents_t{5});
}

TEST(Dims, CountWithoutTrailingOnes) {
    struct {
        extents_t extents;
        // At least one dimension is kept, so {1, 1} gives 1. Ones before a larger extent count as
        // well: {1, 3, 1} gives 2.
        uint32_t kept;
    } cases[] = {
        {{3, 1}, 1}, {{3, 1, 1}, 1}, {{1, 1}, 1}, {{1}, 1}, {{1, 3, 1}, 2}, {{2, 3}, 2}, {{1, 1, 4}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count_without_trailing_ones(uint32_t(c.extents.size()), c.extents.data()), c.kept);
}

TEST(Dims, ReshapingOperations) {
    // "trim" removes ones at the end, "drop" removes them at any position, and both leave one
    // dimension when all extents are 1. The long rows test storage: eleven extents trimmed to nine
    // still need the block, while ten trimmed to two move to the inline words.
    struct {
        const char* op;
        extents_t in;
        extents_t out;
    } cases[] = {
        {"trim", {3, 1, 1}, {3}},
        {"trim", {1, 1}, {1}},
        {"trim", {1, 4, 1}, {1, 4}},
        {"trim", {2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"trim", {2, 3, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 3}},
        {"drop", {1, 3, 1, 4}, {3, 4}},
        {"drop", {1, 1}, {1}},
        {"drop", {3, 4}, {3, 4}},
        {"drop", {1, 1, 1, 1, 1, 1, 1, 1, 5, 1}, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " of " + std::to_string(c.in.size()) + " extents");
        // Removing extents of 1 cannot change the product, so the count set here must also be the
        // count afterwards.
        int64_t product = 1;
        for (int64_t e : c.in) product *= e;
        c_dims d;
        d.set_extents(uint32_t(c.in.size()), c.in.data(), product);
        if (c.op[0] == 't') d.trim_trailing_ones();
        else d.drop_unit_dims();
        EXPECT_EQ(extents_of(d), c.out);
        EXPECT_EQ(d.count, product);
        expect_consistent(d);
    }
}

TEST(Dims, RemoveDim) {
    // The count loses the removed factor: 3 x 4 x 5 without the 4 is 15. Removing the last
    // remaining dimension leaves {1} with count 1, not an empty record. Going from nine to eight
    // dimensions moves the extents inline.
    struct {
        extents_t in;
        uint32_t k;
        extents_t out;
        int64_t count;
    } cases[] = {
        {{3, 4, 5}, 1, {3, 5}, 15},
        {{3, 4, 5}, 0, {4, 5}, 20},
        {{3, 4, 5}, 2, {3, 4}, 12},
        {{6}, 0, {1}, 1},
        {{2, 2, 2, 2, 2, 2, 2, 2, 3}, 8, {2, 2, 2, 2, 2, 2, 2, 2}, 256},
        {{2, 2, 2, 2, 2, 2, 2, 2, 3, 5}, 0, {2, 2, 2, 2, 2, 2, 2, 3, 5}, 1920},
    };
    for (const auto& c : cases) {
        // The source may be the target itself, so each case also runs with one record in both
        // roles, where extents are shifted while they are being read.
        for (bool in_place : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.in.size() << " dims, k " << c.k << (in_place ? " in place" : ""));
            int64_t product = 1;
            for (int64_t e : c.in) product *= e;
            c_dims src, dst;
            src.set_extents(uint32_t(c.in.size()), c.in.data(), product);
            c_dims& target = in_place ? src : dst;
            target.remove_dim(src, c.k);
            EXPECT_EQ(extents_of(target), c.out);
            EXPECT_EQ(target.count, c.count);
            expect_consistent(target);
        }
    }
    c_dims d;
    d.set_2d(3, 4);
    // Two dimensions have the positions 0 and 1, so 2 is refused as an internal error.
    EXPECT_EQ(catch_error([&] { d.remove_dim(d, 2); }).code, E_INTERN);
}

// ---- dimension requests ----

struct s_request_case {
    // One dimension request with its outcome. A failing row names the extent that must be
    // reported.
    const char* what;
    extents_t extents;
    // Tells a lone scalar from an array argument. It changes the error for a bad size: a scalar 0
    // gives E_INVSIZE, a zero extent in a list gives E_INVDIM.
    bool single_scalar;
    // When set, trailing extents of 1 survive, so {3, 1} stays two-dimensional.
    bool keep;
    int32_t code;  // 0: success
    int64_t number;
    extents_t out;
};

TEST(DimsFromExtents, Cases) {
    const int64_t big = int64_t(1) << 62;
    // An overflow reports the extent that went past the limit: 2^62 x 2 is 2^63, one more than
    // INT64_MAX, so the number is 2. INT64_MAX x 1 still fits.
    const s_request_case cases[] = {
        {"3, 1", {3, 1}, false, false, 0, 0, {3}},
        {"3, 1 kept", {3, 1}, false, true, 0, 0, {3, 1}},
        {"scalar 5", {5}, true, false, 0, 0, {5}},
        {"scalar 1", {1}, true, false, 0, 0, {1}},
        {"array [1]", {1}, false, false, 0, 0, {1}},
        {"1, 1, 1", {1, 1, 1}, false, false, 0, 0, {1}},
        {"2, 3, 4", {2, 3, 4}, false, false, 0, 0, {2, 3, 4}},
        {"array [2, 0, 3]", {2, 0, 3}, false, false, E_INVDIM, 0, {}},
        {"array [2, -1]", {2, -1}, false, false, E_INVDIM, -1, {}},
        {"scalar 0", {0}, true, false, E_INVSIZE, 0, {}},
        {"scalar -5", {-5}, true, false, E_INVSIZE, -5, {}},
        {"4, 0", {4, 0}, false, false, E_INVDIM, 0, {}},
        {"overflow", {big, 2, 2}, false, false, E_INVDIM, 2, {}},
        {"at the limit", {INT64_MAX, 1}, false, false, 0, 0, {INT64_MAX}},
        {"past the limit", {INT64_MAX, 2}, false, false, E_INVDIM, 2, {}},
        {"huge scalar", {INT64_MAX}, true, false, 0, 0, {INT64_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c_dims d;
        // The record starts as 7 x 8, so success must replace a real shape and failure must
        // visibly clear it.
        d.set_2d(7, 8);
        if (c.code == 0) {
            dims_from_extents(d, c.extents.data(), c.extents.size(), c.single_scalar, c.keep);
            EXPECT_EQ(extents_of(d), c.out);
            int64_t product = 1;
            for (int64_t e : c.out) product *= e;
            EXPECT_EQ(d.count, product);
            expect_consistent(d);
        } else {
            c_error e = catch_error(
                [&] { dims_from_extents(d, c.extents.data(), c.extents.size(), c.single_scalar, c.keep); });
            EXPECT_EQ(e.code, c.code);
            EXPECT_TRUE(e.has(ERROR_ARG_NUMBER));
            EXPECT_EQ(e.number, c.number);
            EXPECT_EQ(e.arg_index, 0);
            // Never a shape with a wrong count: the record is left cleared.
            EXPECT_EQ(d.n_dims, 0u);
            EXPECT_EQ(d.count, 0);
        }
    }
}

TEST(DimsFromExtents, NoExtentsIsTooFewDimensions) {
    c_dims d;
    // With a count of 0 a null pointer is accepted as input, and the error is about the missing
    // dimensions.
    EXPECT_EQ(catch_error([&] { dims_from_extents(d, nullptr, 0, false, false); }).code, E_DIMFEW);
}

TEST(DimsFromExtents, SourceReadsManyExtentsThroughScratch) {
    const int64_t before = current_bytes();
    // Forty extents with a 3 at position 0 and a 2 at position 20 have the product 6. Without
    // keeping trailing ones, the dimensions up to position 20 remain, which makes 21.
    extents_t want(40, 1);
    want[0] = 3;
    want[20] = 2;
    c_dims d;
    dims_from_extent_source(d, want.size(), [&](size_t i) { return want[i]; }, false, true);
    EXPECT_EQ(extents_of(d), want);
    EXPECT_EQ(d.count, 6);
    expect_consistent(d);
    dims_from_extent_source(d, want.size(), [&](size_t i) { return want[i]; }, false, false);
    EXPECT_EQ(d.n_dims, 21u);
    expect_consistent(d);
    d.clear();
    // The counter must return to its start once the record is cleared, so scratch memory used for
    // the reading has to be gone too.
    EXPECT_EQ(current_bytes(), before);
}

TEST(DimsFromExtents, FailedConversionLeavesTheRecord) {
    c_dims d;
    d.set_2d(3, 4);
    // The second read fails after the first has succeeded. The old 3 x 4 shape must survive, so
    // the extents have to be read before the record is changed; an invalid extent, in contrast,
    // clears it.
    auto failing = [](size_t i) -> int64_t {
        if (i == 1) raise_error_arg(E_UNDEF, 2);
        return 5;
    };
    EXPECT_EQ(catch_error([&] { dims_from_extent_source(d, 3, failing, false, false); }).code, E_UNDEF);
    EXPECT_EQ(extents_of(d), (extents_t{3, 4}));
    EXPECT_EQ(d.count, 12);
}

struct s_size_vector_case {
    const char* what;
    // The vector holds the number of dimensions, the extents, a type code and an element count:
    // {2, 3, 4, 4, 12} is a 3 x 4 array of type 4.
    extents_t vector;
    int32_t code;  // 0: success
    int64_t number;
    extents_t out;
    int32_t type;
};

TEST(DimsFromSizeVector, Cases) {
    const int64_t big = int64_t(1) << 40;
    // The leading number is capped at the vector's size minus 3: {5, 3, 4, 4} has four entries, so
    // one extent, 3, is used and the type is 4. The element count comes from the extents, which is
    // why -99 in the last place does no harm. For the overflow row, 2^40 x 2^40 already exceeds 64
    // bits, so the second extent is reported.
    const s_size_vector_case cases[] = {
        {"3 x 4 LONG", {2, 3, 4, 4, 12}, 0, 0, {3, 4}, 4},
        {"n too large", {5, 3, 4, 4}, 0, 0, {3}, 4},
        {"n one short", {4, 3, 4, 5, 6, 7}, 0, 0, {3, 4, 5}, 6},
        {"trailing ones kept", {3, 3, 1, 1, 2, 3}, 0, 0, {3, 1, 1}, 2},
        {"count not read", {1, 6, 7, -99}, 0, 0, {6}, 7},
        {"too short", {1, 3, 4}, E_INVSIZE, 0, {}, 0},
        {"n zero", {0, 3, 4, 4}, E_RANGE, 0, {}, 0},
        {"n negative", {-2, 3, 4, 4, 12}, E_RANGE, 0, {}, 0},
        {"zero extent", {2, 3, 0, 4, 0}, E_INVDIM, 0, {}, 0},
        {"negative extent", {2, -3, 4, 4, -12}, E_INVDIM, -3, {}, 0},
        {"overflow", {3, big, big, 2, 4, 0}, E_INVDIM, big, {}, 0},
    };
    // The caller's argument position, which every failing row must hand back in the error.
    const int32_t position = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const extents_t& v = c.vector;
        // at() throws std::out_of_range for a read past the vector's end. catch_error() does not
        // catch that type, so such a read fails the test.
        auto i8 = [&](int64_t i) { return v.at(size_t(i)); };
        auto lng = [&](int64_t i) { return int32_t(v.at(size_t(i))); };
        c_dims d;
        d.set_1d(9);
        if (c.code == 0) {
            EXPECT_EQ(dims_from_size_vector(d, int64_t(v.size()), i8, lng, position), c.type);
            EXPECT_EQ(extents_of(d), c.out);
            int64_t product = 1;
            for (int64_t e : c.out) product *= e;
            EXPECT_EQ(d.count, product);
            expect_consistent(d);
        } else {
            c_error e = catch_error([&] { dims_from_size_vector(d, int64_t(v.size()), i8, lng, position); });
            EXPECT_EQ(e.code, c.code);
            EXPECT_TRUE(e.has(ERROR_ARG_INDEX));
            EXPECT_EQ(e.arg_index, position);
            // An invalid extent also carries its value and leaves the record cleared; for the
            // other codes the state of the record is not checked.
            if (c.code == E_INVDIM) {
                EXPECT_TRUE(e.has(ERROR_ARG_NUMBER));
                EXPECT_EQ(e.number, c.number);
                EXPECT_EQ(d.n_dims, 0u);
                EXPECT_EQ(d.count, 0);
            }
        }
    }
}

TEST(DimsText, ShowsTheExtents) {
    struct {
        extents_t extents;
        const char* text;
    } cases[] = {
        {{3, 4}, "Array[3, 4]"},
        {{7}, "Array[7]"},
        {{INT64_MAX}, "Array[9223372036854775807]"},
        {{2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, "Array[2, 1, 2, 1, 2, 1, 2, 1, 2, 1]"},
    };
    for (const auto& c : cases) {
        c_dims d;
        // The count of 1 does not match the extents, which is fine here because the text is made
        // from the extents alone.
        d.set_extents(uint32_t(c.extents.size()), c.extents.data(), 1);
        const int64_t before = current_bytes();
        c_string<128> text = dims_text(d);
        const uint32_t len = uint32_t(std::strlen(c.text));
        EXPECT_EQ(std::string(text.text(), text.length()), c.text);
        // Exactly the padded text plus the block header.
        EXPECT_EQ(current_bytes() - before, int64_t((len & ~7u) + 24));
        text.release();
        EXPECT_EQ(current_bytes(), before);
    }
}

}  // namespace
}  // namespace tl
