// The direct index-array paths: gather, scatter, the row and column family and runs stored from a
// position, on plain cells.
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/index_paths.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace tl {
namespace {

// Releases the cell's contents at the end of the scope; it is not copyable, so no block is
// released twice.
struct s_cell {
    c_data c;
    s_cell() = default;
    s_cell(const s_cell&) = delete;
    s_cell& operator=(const s_cell&) = delete;
    ~s_cell() { c.undef(); }
};

// T must be the C++ type that matches the type code, and the product of the shape must equal the
// number of values, since neither is checked. Without a shape the result is a vector.
template <typename T>
void fill(c_data& c, int32_t type, std::initializer_list<T> values, std::vector<int64_t> shape = {}) {
    if (shape.empty()) shape = {int64_t(values.size())};
    c.make_array_extents(type, uint32_t(shape.size()), shape.data(), false);
    T* p = static_cast<T*>(c.address());
    for (T v : values) *p++ = v;
}

template <typename T>
std::vector<T> elements(const c_data& c) {
    const T* p = static_cast<const T*>(c.address());
    return std::vector<T>(p, p + c.n_elements());
}

// Takes a plain function pointer, so only lambdas without captures fit and the cells are passed as
// arguments. The result is -1 if nothing was thrown.
int32_t error_code_of(void (*f)(c_data&, c_data&, c_data&), c_data& a, c_data& b, c_data& c) {
    try {
        f(a, b, c);
    } catch (const c_error& e) {
        return e.code;
    }
    return -1;
}

TEST(IndexPaths, GatherClampsEveryIndexOfAnyType) {
    s_cell a, idx, r;
    fill<int16_t>(a.c, INT, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const struct {
        int32_t type;
        std::vector<double> index;
        std::vector<int16_t> expected;
    } cases[] = {
        {LONG64, {-5, 100, 3}, {0, 9, 3}},
        {LONG, {2, 2, -1}, {2, 2, 0}},
        {FLOAT, {1.7, 12.0}, {1, 9}},
        {BYTE, {255, 4}, {9, 4}},
    };
    for (const auto& k : cases) {
        idx.c.make_vector(k.type, int64_t(k.index.size()), false);
        for (size_t j = 0; j < k.index.size(); ++j) {
            // The index array has a different element size in each case, so the position is
            // computed in bytes.
            void* at = static_cast<char*>(idx.c.address()) + j * size_t(type_size(k.type));
            switch (k.type) {
            case LONG64: *static_cast<int64_t*>(at) = int64_t(k.index[j]); break;
            case LONG: *static_cast<int32_t*>(at) = int32_t(k.index[j]); break;
            case FLOAT: *static_cast<float*>(at) = float(k.index[j]); break;
            default: *static_cast<uint8_t*>(at) = uint8_t(k.index[j]); break;
            }
        }
        // gather_by_index stores into a result that already has the right type and one element per
        // index.
        r.c.make_vector(INT, int64_t(k.index.size()), false);
        index_paths::gather_by_index(a.c, idx.c, r.c);
        EXPECT_EQ(elements<int16_t>(r.c), k.expected) << k.type;
    }
}

TEST(IndexPaths, SizeAndRangeErrorsComeBeforeAnyStore) {
    s_cell a, idx, v;
    fill<int32_t>(a.c, LONG, {1, 2, 3, 4, 5});
    fill<int32_t>(idx.c, LONG, {1, 2, 3});
    // Two values for three positions are too few. The check must cover the whole call beforehand,
    // or the first two stores would already have changed the target.
    fill<int32_t>(v.c, LONG, {7, 8});
    EXPECT_EQ(error_code_of([](c_data& t, c_data& i, c_data& w) { index_paths::scatter_by_index(t, i, w); }, a.c,
                            idx.c, v.c),
              E_SIZE);
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    fill<int32_t>(v.c, LONG, {7, 8, 9});
    try {
        // Three values from position 3 would need elements 3 to 5, but the last one is 4. From
        // position 2 they fit exactly and replace 3, 4, 5 with 7, 8, 9.
        index_paths::store_run_at(a.c, 3, v.c);
        ADD_FAILURE() << "no range error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_RANGE);
    }
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    index_paths::store_run_at(a.c, 2, v.c);
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{1, 2, 7, 8, 9}));
}

TEST(IndexPaths, ScatterConvertsAndRepeatsInOrder) {
    s_cell a, idx, v, s;
    fill<int16_t>(a.c, INT, {0, 0, 0, 0});
    fill<int64_t>(idx.c, LONG64, {0, 0, 1, -3, 99});
    fill<double>(v.c, DOUBLE, {7.9, 8.2, 9.5, 4.0, 5.0, 6.0});  // longer than the index: the rest ignored
    // The positions become 0, 0, 1, 0, 3 after clamping. Element 0 receives 7, then 8, then 4, and
    // the last store wins; 9.5 is cut to 9, and element 2 is not addressed and stays 0.
    index_paths::scatter_by_index(a.c, idx.c, v.c);
    EXPECT_EQ(elements<int16_t>(a.c), (std::vector<int16_t>{4, 9, 0, 5}));
    s.c.set_long(3);
    index_paths::scatter_scalar_by_index(a.c, idx.c, s.c);
    EXPECT_EQ(elements<int16_t>(a.c), (std::vector<int16_t>{3, 3, 0, 3}));
}

TEST(IndexPaths, IndexArrayThatIsTheTarget) {
    s_cell a, v;
    fill<int32_t>(a.c, LONG, {4, 3, 2, 1, 0});
    fill<int32_t>(v.c, LONG, {10, 11, 12, 13, 14});
    // Stored values would otherwise be taken as positions: the second store puts 11 into element
    // 3, which the fourth step would then read instead of 1.
    index_paths::scatter_by_index(a.c, a.c, v.c);  // the positions are read before anything is stored
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{14, 13, 12, 11, 10}));
}

TEST(IndexPaths, StringElementsAreAssigned) {
    s_cell a, idx, r;
    a.c.make_vector(STRING, 3, false);
    const char* texts[] = {"a", "bb", "ccc"};
    s_cell one;
    for (int k = 0; k < 3; ++k) {
        one.c.set_string(texts[k], uint32_t(k + 1));
        // A scalar counts as a run of one element. The same source cell is refilled on each pass,
        // so every element must hold its own copy of the text.
        index_paths::store_run_at(a.c, k, one.c);
    }
    // Position 2 is read twice, so two result elements need the same text without sharing what
    // either of them owns.
    fill<int32_t>(idx.c, LONG, {2, 2, 0});
    r.c.make_vector(STRING, 3, false);
    index_paths::gather_by_index(a.c, idx.c, r.c);
    const auto* s = static_cast<const c_string<32>*>(r.c.address());
    EXPECT_STREQ(s[0].text(), "ccc");
    EXPECT_STREQ(s[1].text(), "ccc");
    EXPECT_STREQ(s[2].text(), "a");
}

TEST(IndexPaths, RowsAndColumnsOfAMatrix) {
    // A is 3 x 4: element (p, q) holds 10 q + p.
    s_cell a, idx, r, v, s;
    fill<int32_t>(a.c, LONG, {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32}, {3, 4});
    fill<int32_t>(idx.c, LONG, {3, -1});
    // The first dimension runs fastest, so a column is three adjacent elements. Index 3 takes the
    // last column, -1 is clamped to column 0, and the call gives the still undefined r its 3 x 2
    // shape.
    index_paths::read_columns_by_index(a.c, idx.c, r.c);
    EXPECT_EQ(r.c.dims->extent(0), 3);
    EXPECT_EQ(r.c.dims->extent(1), 2);
    EXPECT_EQ(elements<int32_t>(r.c), (std::vector<int32_t>{30, 31, 32, 0, 1, 2}));
    fill<int32_t>(idx.c, LONG, {2, 0});
    // Rows are not adjacent: from each of the four columns element 2 is taken, then element 0,
    // which gives 2, 0, 12, 10 and so on. The result is reshaped from 3 x 2 to 2 x 4.
    index_paths::read_rows_by_index(a.c, idx.c, r.c);
    EXPECT_EQ(r.c.dims->extent(0), 2);
    EXPECT_EQ(r.c.dims->extent(1), 4);
    EXPECT_EQ(elements<int32_t>(r.c), (std::vector<int32_t>{2, 0, 12, 10, 22, 20, 32, 30}));

    // The values are a flat vector; the count of 8 is enough, and they are read in pairs, one per
    // column. The first pair puts -1 into row 2 and -2 into row 0.
    fill<int32_t>(v.c, LONG, {-1, -2, -3, -4, -5, -6, -7, -8});  // 2 x 4
    index_paths::write_rows_by_index(a.c, idx.c, v.c);
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{-2, 1, -1, -4, 11, -3, -6, 21, -5, -8, 31, -7}));
    s.c.set_int(9);
    fill<int32_t>(idx.c, LONG, {1});
    // A single index fills one whole column, elements 3 to 5, and converts the INT 9 to the
    // target's LONG.
    index_paths::fill_columns_by_index(a.c, idx.c, s.c);
    EXPECT_EQ(elements<int32_t>(a.c), (std::vector<int32_t>{-2, 1, -1, 9, 9, 9, -6, 21, -5, -8, 31, -7}));
    // One column needs three values, so two are refused.
    fill<int32_t>(v.c, LONG, {5, 6});
    EXPECT_EQ(error_code_of([](c_data& t, c_data& i, c_data& w) { index_paths::write_columns_by_index(t, i, w); },
                            a.c, idx.c, v.c),
              E_SIZE);
}

}  // namespace
}  // namespace tl
