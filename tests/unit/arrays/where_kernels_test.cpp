// The WHERE kernels: the nonzero test of every type, the packed bits and their counts, the
// emitters' prefix positions, and the two passes split by an explicit plan.
#include "arrays/where.h"

#include "convert/elem_types.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/tpool_plan.h"
#include "routine_frame_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tl::test {
namespace {

// One direct pack call over a run; the record and the bytes back.
template <class V>
s_where_part pack(int32_t type, const std::vector<V>& x, std::vector<uint8_t>& bits) {
    // One byte more than x.size() / 8 leaves room for a partial last byte: 19 elements get 3
    // bytes. The 0xee fill makes a byte that the kernel leaves unwritten, or padding bits it
    // doesn't clear, show up in the checks.
    bits.assign(x.size() / 8 + 1, 0xee);
    s_where_part record[1]{};
    kernel_args k{};
    k.count = int64_t(x.size());
    k.a = const_cast<V*>(x.data());
    k.b = bits.data();
    // The record travels as an integer in the extra field, and the kernel writes its counts
    // through it.
    k.extra = reinterpret_cast<uint64_t>(record);
    where_kernels[size_t(type)][0](&k);
    return record[0];
}

TEST(WhereKernels, NonzeroTestOfEveryType) {
    std::vector<uint8_t> bits;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN counts as nonzero and -0.0 as zero, so elements 0 and 3 set bits 1 + 8 = 9: element 0 is
    // the lowest bit.
    EXPECT_EQ(pack(DOUBLE, std::vector<double>{nan, -0.0, 0.0, 2}, bits).nonzero, 2);
    EXPECT_EQ(bits[0], 0x9);
    // 1e-45f becomes a subnormal float, which must count as nonzero although it is tiny.
    EXPECT_EQ(pack(FLOAT, std::vector<float>{-0.0f, 1e-45f}, bits).nonzero, 1);
    EXPECT_EQ(pack(SBYTE, std::vector<int8_t>{-1, 0, 1}, bits).nonzero, 2);
    EXPECT_EQ(pack(ULONG64, std::vector<uint64_t>{uint64_t(1) << 63, 0}, bits).nonzero, 1);
    // One nonzero part is enough, and a NaN part is nonzero: elements 1 and 2 give bits 2 + 4 = 6.
    EXPECT_EQ(pack(COMPLEX, std::vector<s_complex>{{0, 0}, {0, 1}, {float(nan), 0}, {-0.0f, -0.0f}}, bits).nonzero, 2);
    EXPECT_EQ(bits[0], 0x6);
    const s_dcomplex nan_part{0, nan};
    const s_complex negative_zero{0, -0.0f};
    EXPECT_TRUE(dcomplex_is_nonzero(&nan_part));
    EXPECT_FALSE(complex_is_nonzero(&negative_zero));
    // Handles count by their id alone: a stale handle is nonzero, a null one zero.
    EXPECT_EQ(pack(POINTER, std::vector<s_heap_handle>{{0, 0}, {5, 9}, {0, 3}}, bits).nonzero, 2);
    EXPECT_EQ(pack(OBJREF, std::vector<s_heap_handle>{{4, 0}}, bits).nonzero, 0);
    // Texts by their length word: the empty string is zero.
    std::vector<c_string<32>> texts(3);
    texts[1].assign("x", 1);
    EXPECT_EQ(pack(STRING, texts, bits).nonzero, 1);
    EXPECT_EQ(bits[0], 0x2);
    for (c_string<32>& t : texts) t.release();
    // These types have no kernel, so a caller has to test the entry before calling through it.
    EXPECT_EQ(where_kernels[STRUCT][0], nullptr);
    EXPECT_EQ(where_kernels[UNDEFINED][0], nullptr);
}

TEST(WhereKernels, PackFillsWholeBytesAndClearsThePadding) {
    std::vector<int32_t> x(19, 0);
    // Elements 0 and 7 give 0x81 in the first byte, 8 is the lowest bit of the second and 18 is
    // bit 2 of the third. The zero count is 19 - 4 = 15, without the five padding bits.
    for (int i : {0, 7, 8, 18}) x[size_t(i)] = 1;
    std::vector<uint8_t> bits;
    const s_where_part r = pack(LONG, x, bits);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.nonzero, 4);
    EXPECT_EQ(r.zero, 15);
    EXPECT_EQ(bits[0], 0x81);
    EXPECT_EQ(bits[1], 0x01);
    EXPECT_EQ(bits[2], 0x04);  // bits past element 18 are 0
}

TEST(WhereKernels, EmittersWriteFromTheirPrefixAndStopAtTheEnd) {
    const std::vector<uint8_t> bits{0x81, 0x01, 0x04};  // elements 0, 7, 8, 18 of 19
    s_where_part record[1]{};
    // On input to an emitter the record holds start positions instead of counts: nonzero
    // subscripts go in from index 2 and zero subscripts from index 1. This is how a part writes
    // behind the output of the parts before it.
    record[0].nonzero = 2;
    record[0].zero = 1;
    // The -9 fill marks untouched cells. Six cells are 2 skipped plus 4 written; seventeen are 1
    // skipped, 15 written and 1 behind the end that must stay.
    std::vector<int64_t> ones(6, -9), zeros(17, -9);
    kernel_args k{};
    k.count = 19;
    k.a = const_cast<uint8_t*>(bits.data());
    k.b = ones.data();
    k.result = zeros.data();
    k.extra = reinterpret_cast<uint64_t>(record);
    where_emit_long64(&k);
    EXPECT_EQ(ones, (std::vector<int64_t>{-9, -9, 0, 7, 8, 18}));
    EXPECT_EQ(zeros[0], -9);
    EXPECT_EQ(zeros[1], 1);
    EXPECT_EQ(zeros[15], 17);
    EXPECT_EQ(zeros[16], -9);  // exactly 15 zero subscripts, nothing for the padding
    std::vector<int32_t> narrow(4, -9);
    k.b = narrow.data();
    // With a null result pointer the emitter writes the nonzero subscripts alone, here from
    // position 0 into exactly four cells.
    k.result = nullptr;
    record[0].nonzero = 0;
    where_emit_long(&k);
    EXPECT_EQ(narrow, (std::vector<int32_t>{0, 7, 8, 18}));
}

// The routine over 59999 and 60000 elements, with four parts planned and with /TPOOL_NOTHREAD.
struct WhereRoutine : ArrayRoutineTest {
    // Fills a byte vector, calls the routine with keyword 0 bound to the complement cell, and
    // widens both LONG results to 64 bits for comparison.
    std::vector<int64_t> run(int64_t n, bool no_thread, std::vector<int64_t>& complement) {
        s_test_frame f(7);
        c_data& x = f.cell();
        x.make_vector(BYTE, n, false);
        auto* v = static_cast<uint8_t*>(x.address());
        // The last element is forced to nonzero; 59998 and 59999 leave remainders 3 and 4, so the
        // pattern alone would miss it. A part that drops its final element is thus noticed.
        for (int64_t i = 0; i < n; ++i) v[i] = uint8_t(i % 5 == 1 || i == n - 1);
        f.add(x);
        c_data& c = f.cell();
        f.set_keyword(0, c);
        if (no_thread) f.keyword_long(6, 1);
        sf_where(f.frame());
        EXPECT_EQ(f.result.type(), LONG);
        std::vector<int64_t> out;
        for (int32_t s : elements_of<int32_t>(f.result)) out.push_back(s);
        complement.clear();
        for (int32_t s : elements_of<int32_t>(c)) complement.push_back(s);
        return out;
    }
};

TEST_F(WhereRoutine, BothRoadsAndEverySplitAgree) {
    const int32_t saved = tpool_threads_in_use();
    tpool_set_threads_in_use(4);
    int32_t parts = 0;
    int64_t chunk = 0;
    // Asks the plan table itself, so the test fails if 60000 elements would no longer be split in
    // four.
    ASSERT_TRUE(tpool_plan_row(tpool_plan_table[size_t(TPOOL_PLAN_WHERE)], 4, 60000, &parts, &chunk));
    EXPECT_EQ(parts, 4);
    for (int64_t n : {int64_t(59999), int64_t(60000)}) {
        for (bool no_thread : {false, true}) {
            SCOPED_TRACE(n);
            std::vector<int64_t> complement;
            const std::vector<int64_t> ones = run(n, no_thread, complement);
            ASSERT_EQ(int64_t(ones.size() + complement.size()), n);
            // Two cursors walk the lists side by side. Together with the size check above, this
            // shows that each subscript is in exactly one list and that both lists ascend.
            size_t a = 0, b = 0;
            for (int64_t i = 0; i < n; ++i) {
                const bool nz = i % 5 == 1 || i == n - 1;
                if (nz)
                    ASSERT_EQ(ones[a++], i);
                else
                    ASSERT_EQ(complement[b++], i);
            }
        }
    }
    tpool_set_threads_in_use(saved);
}

}  // namespace
}  // namespace tl::test
