#include "exec/random_mt.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace tl {
namespace {

std::vector<uint32_t> draw(c_random_base& r, int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(r.next_u32());
    return v;
}

std::vector<uint32_t> record_of(const c_random& r) {
    std::vector<uint32_t> rec(random_record_words, 0xdeadbeefu);
    r.export_state(rec.data());
    return rec;
}

// Outputs of standard MT19937 after one-word seeding, worked out independently.
struct s_seed_case {
    uint32_t seed;
    uint32_t first[5];
    uint32_t at_1000;
};

constexpr s_seed_case seed_cases[] = {
    {1234567890u, {2657703298u, 1462474751u, 2541004134u, 640082991u, 3816866956u}, 3648918861u},
    {5489u, {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u}, 1341017984u},
};

TEST(RandomMt, OneWordSeedingOutputs) {
    for (const s_seed_case& c : seed_cases) {
        SCOPED_TRACE(c.seed);
        c_random r;
        r.seed(c.seed);
        std::vector<uint32_t> v = draw(r, 1000);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], c.first[i]) << i;
        EXPECT_EQ(v[999], c.at_1000);
        // The standard library's engine as a second opinion, across several regenerations.
        std::mt19937 ref(c.seed);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(v[i], uint32_t(ref())) << i;
        for (int i = 1000; i < 3000; ++i) ASSERT_EQ(r.next_u32(), uint32_t(ref())) << i;
    }
    // The standard's check value: the 10000th output after seeding with 5489.
    c_random r;
    r.seed(5489u);
    uint32_t last = 0;
    for (int i = 0; i < 10000; ++i) last = r.next_u32();
    EXPECT_EQ(last, 4123659995u);
}

TEST(RandomMt, DefaultGeneratorAndItsRecord) {
    std::unique_ptr<c_random> r(random_create_default());
    std::vector<uint32_t> rec = record_of(*r);
    EXPECT_EQ(rec[0], 1234567890u);
    EXPECT_EQ(rec[1], 624u);
    EXPECT_EQ(rec[2], 1234567890u);  // state[0] is the seed itself
    EXPECT_EQ(rec[3], 1735854144u);  // 1812433253 * (s ^ (s >> 30)) + 1
    EXPECT_EQ(rec[626], 0u);
    EXPECT_EQ(rec[627], 0u);
    EXPECT_EQ(r->next_u32(), 2657703298u);
    // Drawing moves the index but not the last seed.
    rec = record_of(*r);
    EXPECT_EQ(rec[0], 1234567890u);
    EXPECT_EQ(rec[1], 1u);

    EXPECT_EQ(r->dist_flags, 0u);
    EXPECT_EQ(r->dist_cache_word, 0xffffffffu);
    EXPECT_EQ(r->dist_cache_value, -1.0);
}

TEST(RandomMt, CallsThroughTheInterface) {
    std::unique_ptr<c_random_base> r(new c_random);
    r->seed(1234567890u);
    EXPECT_EQ(r->next_u32(), 2657703298u);
    const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
    r->seed_array(key, 4);
    EXPECT_EQ(r->next_u32(), 1067595299u);
}

struct s_array_case {
    const char* what;
    std::vector<uint32_t> key;
    int32_t count;  // -1: the key's size
    uint32_t first[3];
};

std::vector<uint32_t> long_key() {
    std::vector<uint32_t> k;
    for (uint32_t i = 0; i < 700; ++i) k.push_back(i * 2654435761u);
    return k;
}

TEST(RandomMt, ArraySeeding) {
    const s_array_case cases[] = {
        {"reference key", {0x123, 0x234, 0x345, 0x456}, -1, {1067595299u, 955945823u, 477289528u}},
        {"one word", {1234567890u}, -1, {3954301776u, 2504761754u, 2727734613u}},
        {"key longer than the state", long_key(), -1, {1179226133u, 532799835u, 517808143u}},
        {"single zero", {0}, -1, {3626764237u, 1654615998u, 3255389356u}},
        // An empty key mixes in zeros, as a key of one zero word does.
        {"empty", {}, 0, {3626764237u, 1654615998u, 3255389356u}},
        {"negative count", {77}, -5, {3626764237u, 1654615998u, 3255389356u}},
    };
    for (const s_array_case& c : cases) {
        SCOPED_TRACE(c.what);
        c_random r;
        r.seed(99);
        r.seed_array(c.key.data(), c.count == -1 ? int32_t(c.key.size()) : c.count);
        std::vector<uint32_t> rec = record_of(r);
        EXPECT_EQ(rec[0], 19650218u);
        EXPECT_EQ(rec[1], 624u);
        EXPECT_EQ(rec[2], 0x80000000u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.next_u32(), c.first[i]) << i;
    }
    // The generator authors' reference run for this key, first ten outputs.
    c_random r;
    const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
    r.seed_array(key, 4);
    EXPECT_EQ(draw(r, 10), (std::vector<uint32_t>{1067595299u, 955945823u, 477289528u, 4107218783u,
                                                  4228976476u, 3344332714u, 3355579695u, 227628506u,
                                                  810200273u, 2591290167u}));
    // One key word is not the same as one-word seeding with it.
    c_random a, b;
    const uint32_t one = 1234567890u;
    a.seed_array(&one, 1);
    b.seed(one);
    EXPECT_NE(a.next_u32(), b.next_u32());
}

TEST(RandomMt, ExportDrawImportRepeats) {
    c_random r;
    r.seed(1234567890u);
    draw(r, 700);  // past one regeneration
    std::vector<uint32_t> rec = record_of(r);
    EXPECT_EQ(rec[1], 700u - 624u);
    std::vector<uint32_t> first = draw(r, 1500);
    r.seed(42);
    r.import_state(rec.data());
    EXPECT_EQ(draw(r, 1500), first);
    // The last seed is not part of the import.
    EXPECT_EQ(record_of(r)[0], 42u);
}

TEST(RandomMt, ImportedIndexBoundaries) {
    c_random src;
    src.seed(1234567890u);
    draw(src, 624);
    std::vector<uint32_t> rec = record_of(src);
    ASSERT_EQ(rec[1], 624u);
    // Index 624: the state is regenerated before the next output.
    {
        c_random r;
        r.seed(7);
        r.import_state(rec.data());
        EXPECT_EQ(r.next_u32(), 2102142111u);  // output 625 of the default seed
    }
    // Index 625: never seeded, so the draw seeds with 5489 first.
    {
        rec[1] = 625;
        c_random r;
        r.seed(7);
        r.import_state(rec.data());
        EXPECT_EQ(r.next_u32(), 3499211612u);
        EXPECT_EQ(record_of(r)[0], 5489u);
    }
    // Indices a record can carry beyond that only regenerate; they never read outside the state.
    for (uint32_t bad : {626u, 1000u, 0x80000000u, 0xffffffffu}) {
        SCOPED_TRACE(bad);
        rec[1] = bad;
        c_random r;
        r.import_state(rec.data());
        EXPECT_EQ(r.next_u32(), 2102142111u);
    }
    // A generator that was never seeded behaves as if seeded with 5489.
    c_random fresh;
    EXPECT_EQ(record_of(fresh)[1], 625u);
    EXPECT_EQ(fresh.next_u32(), 3499211612u);
}

// Inverse of the output tempering, to plant a chosen output in a state.
uint32_t untemper(uint32_t y) {
    y ^= y >> 18;
    y ^= (y << 15) & 0xefc60000u;
    uint32_t x = y;
    for (int i = 0; i < 5; ++i) x = y ^ ((x << 7) & 0x9d2c5680u);
    y = x;
    x = y;
    for (int i = 0; i < 3; ++i) x = y ^ (x >> 11);
    return x;
}

TEST(RandomMt, AnAllZeroStateCountsAsUnseeded) {
    std::vector<uint32_t> rec(random_record_words, 0);
    rec[1] = 3;
    rec[2] = 0x7fffffffu;  // only the upper bit of the first word is significant
    c_random r;
    r.import_state(rec.data());
    EXPECT_EQ(r.next_u32(), 3499211612u);
    rec[2] = 0x80000000u;
    r.import_state(rec.data());
    EXPECT_EQ(r.index, 3u);
}

TEST(RandomMt, FloatAndDouble) {
    c_random r;
    r.seed(1234567890u);
    EXPECT_EQ(r.next_float(), 0x1.3cd2acp-1f);  // 2657703298 in single precision, times 2^-32
    r.seed(1234567890u);
    EXPECT_EQ(r.next_double(), 0.61879477158568);
    EXPECT_EQ(r.next_double(), 0.5916236277597466);

    // Outputs that round to 1.0 in single precision are drawn again.
    for (uint32_t big : {0xffffffffu, 0xffffff80u}) {
        SCOPED_TRACE(big);
        c_random g;
        g.seed(5u);
        std::vector<uint32_t> rec = record_of(g);
        rec[1] = 623;
        rec[2 + 623] = untemper(big);
        g.import_state(rec.data());
        c_random copy;
        copy.import_state(rec.data());
        ASSERT_EQ(copy.next_u32(), big);
        const float expect = float(copy.next_u32()) * 0x1p-32f;
        const float f = g.next_float();
        EXPECT_LT(f, 1.0f);
        EXPECT_EQ(f, expect);
    }
    // Just below the rounding edge the output is kept.
    {
        c_random g;
        g.seed(5u);
        std::vector<uint32_t> rec = record_of(g);
        rec[1] = 623;
        rec[2 + 623] = untemper(0xffffff7fu);
        g.import_state(rec.data());
        EXPECT_EQ(g.next_float(), 0x1.fffffep-1f);
    }
    // Doubles stay in [0, 1) at the extremes.
    {
        c_random g;
        g.seed(5u);
        std::vector<uint32_t> rec = record_of(g);
        rec[1] = 622;
        rec[2 + 622] = untemper(0xffffffffu);
        rec[2 + 623] = untemper(0xffffffffu);
        g.import_state(rec.data());
        EXPECT_EQ(g.next_double(), 1.0 - 0x1p-53);
    }
}

}  // namespace
}  // namespace tl
