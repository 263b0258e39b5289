/*
 * Checks the core containers for contents, growth, stable addresses and memory use. They are freed
 * by explicit calls, so tests end with release(), destroy(), clear() or free_chunks(), and many
 * compare the live byte count from before and after. Growth rules are pinned by exact capacities,
 * because callers see them through block sizes and through the addresses of elements. A
 * c_string_list supplies the source texts for the arena and tokenizer tests, which read results
 * back through the same text header functions.
 */
#include "core/address_reservation.h"
#include "core/arena.h"
#include "core/bitset.h"
#include "core/byte_buffer.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/object_vector.h"
#include "core/seg_vector.h"
#include "core/string_list.h"
#include "core/tokenizer.h"
#include "core/vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

int64_t current_bytes() { return mem_stats_read().current_bytes; }

// ---- c_vector ---------------------------------------------------------------------------------------

TEST(CVector, GrowsByHalfPlus32WhenFull) {
    // After the push that finds the vector full: the capacity.
    const struct { uint64_t pushes; uint64_t capacity; } cases[] = {
        {1, 32}, {32, 32}, {33, 80}, {80, 80}, {81, 152}, {153, 260},
    };
    // A full vector grows to its capacity plus half of it plus 32: 0 gives 32, 32 gives 80, 80
    // gives 152 and 152 gives 260. The push counts lie on both sides of these steps.
    for (const auto& c : cases) {
        c_vector<int64_t> v{};
        for (uint64_t i = 0; i < c.pushes; ++i) v.push_back(int64_t(i) * 3);
        EXPECT_EQ(v.capacity, c.capacity) << c.pushes;
        EXPECT_EQ(v.size, c.pushes);
        EXPECT_EQ(mem_block_size(v.data), c.capacity * sizeof(int64_t));
        for (uint64_t i = 0; i < c.pushes; ++i) ASSERT_EQ(v[i], int64_t(i) * 3);
        v.release();
        // After release the vector is back in its empty state, so its fields never point at the
        // freed block.
        EXPECT_EQ(v.data, nullptr);
        EXPECT_EQ(v.capacity, 0u);
    }
}

TEST(CVector, CountsItsBlockAndReleasesIt) {
    const int64_t before = current_bytes();
    c_vector<uint32_t> v{};
    v.push_back(7);
    // The counter includes 16 bytes for each block on top of its payload: 32 elements of 4 bytes
    // give 144.
    EXPECT_EQ(current_bytes() - before, int64_t(32 * 4 + 16));
    v.release();
    EXPECT_EQ(current_bytes(), before);
}

TEST(CVector, ExplicitSizesTakeExactlyWhatIsAsked) {
    c_vector<uint16_t> v{};
    // reserve takes the exact count and skips the growth rule; a smaller request afterwards never
    // shrinks the block.
    v.reserve(10);
    EXPECT_EQ(v.capacity, 10u);
    v.reserve(5);
    EXPECT_EQ(v.capacity, 10u);
    // Growing from no elements to 12 passes the capacity of 10, so a new block of exactly 12 is
    // taken.
    v.resize_fill(12, 9);
    EXPECT_EQ(v.capacity, 12u);
    EXPECT_EQ(v.size, 12u);
    for (auto x : v) EXPECT_EQ(x, 9);
    v.resize_fill(3, 1);  // only shortens
    EXPECT_EQ(v.size, 3u);
    EXPECT_EQ(v[2], 9);
    // The 17 added elements are not checked for a value; the last one is written before it is
    // read.
    v.resize(20);
    EXPECT_EQ(v.capacity, 20u);
    EXPECT_EQ(v.size, 20u);
    v.back() = 44;
    EXPECT_EQ(v.pop_back(), 44);
    EXPECT_EQ(v.size, 19u);
    v.emplace_back() = 5;
    EXPECT_EQ(v.back(), 5);
    v.release();
}

TEST(CVector, PushOfOwnElementSurvivesTheMove) {
    c_vector<int64_t> v{};
    for (int i = 0; i < 32; ++i) v.push_back(100 + i);
    v.push_back(v[0]);  // full: the block moves while the value is read from it
    EXPECT_EQ(v.size, 33u);
    EXPECT_EQ(v[32], 100);
    // The fill value refers to an element of the same vector, and growing from 80 to 200 moves the
    // block. The value must be read before the old block goes: element 5 holds 100 + 5.
    v.resize_fill(200, v[5]);
    EXPECT_EQ(v[199], 105);
    v.release();
}

TEST(CVector, OutOfMemoryLeavesTheVectorAsItWas) {
    c_vector<int64_t> v{};
    v.push_back(1);
    int64_t* data = v.data;
    const s_mem_stats before = mem_stats_read();
    try {
        // 2^58 elements of 8 bytes ask for 2^61 bytes. The product still fits in 64 bits, so the
        // request reaches the allocator and is refused there, and the error carries the byte
        // count.
        v.reserve(uint64_t(1) << 58);
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_OOM);
        EXPECT_EQ(e.number, int64_t(uint64_t(1) << 61));
    }
    // A failed reserve must not have given up the old block, so a caller can catch the error and
    // go on with the vector.
    EXPECT_EQ(v.data, data);
    EXPECT_EQ(v.capacity, 32u);
    EXPECT_EQ(v.size, 1u);
    EXPECT_EQ(mem_stats_read().current_bytes, before.current_bytes);
    v.release();
}

// ---- c_object_vector -------------------------------------------------------------------------------

TEST(CObjectVector, ClearedListReusesItsStrings) {
    c_object_vector<c_string<32>> list{};
    c_string<32> s{};
    s.init_cstr("a text long enough");
    // Forty pushes pass the first capacity of 32, so the capacity becomes 80. constructed counts
    // the elements that have ever been built, apart from size.
    for (int i = 0; i < 40; ++i) list.push_back(s);
    EXPECT_EQ(list.size, 40u);
    EXPECT_EQ(list.constructed, 40u);
    EXPECT_EQ(list.capacity, 80u);
    const char* first_block = list[0].text();
    // clear() only sets the size back. The forty strings stay constructed and keep their text
    // blocks for later pushes.
    list.clear();
    const s_mem_stats before = mem_stats_read();
    c_string<32> shorter{};
    shorter.init_cstr("short");
    // Taken after shorter has its own block, so the comparison below sees only what push_back
    // allocates.
    const s_mem_stats after_init = mem_stats_read();
    list.push_back(shorter);
    // The old string's block is large enough: nothing new is taken.
    EXPECT_EQ(mem_stats_read().allocations, after_init.allocations);
    EXPECT_EQ(list[0].text(), first_block);
    EXPECT_TRUE(list[0].equals_cstr("short"));
    c_string<32>& reused = list.emplace_back();
    EXPECT_TRUE(reused.equals_cstr("a text long enough"));  // a reused element keeps its content
    EXPECT_EQ(list.size, 2u);
    (void)before;
    shorter.release();
    s.release();
    list.destroy();
}

TEST(CObjectVector, DestroyReleasesEveryConstructedString) {
    const int64_t before = current_bytes();
    {
        c_object_vector<c_string<32>> list{};
        c_string<32> s{};
        s.init_cstr("some text");
        for (int i = 0; i < 100; ++i) list.push_back(s);
        list.clear();
        list.push_back(s);  // size 1, 100 constructed
        s.release();
        // destroy() must go by constructed, not by size: with size 1 and 100 built strings, going
        // by size would leave 99 text blocks behind.
        list.destroy();
        EXPECT_EQ(list.data, nullptr);
        EXPECT_EQ(list.constructed, 0u);
    }
    EXPECT_EQ(current_bytes(), before);
}

TEST(CObjectVector, GrowthAndResizeFill) {
    c_object_vector<c_string<32>> list{};
    c_string<32> s{};
    s.init_cstr("x");
    for (int i = 0; i < 33; ++i) list.push_back(s);
    EXPECT_EQ(list.capacity, 80u);
    list.push_back(list[3]);  // an own element as the value
    EXPECT_TRUE(list[33].equals_cstr("x"));
    // As in c_vector, an explicit size takes exactly that capacity. The 34 strings already there
    // stay, and 56 copies of s follow.
    list.resize_fill(90, s);
    EXPECT_EQ(list.capacity, 90u);
    EXPECT_EQ(list.constructed, 90u);
    EXPECT_EQ(list.size, 90u);
    EXPECT_TRUE(list[89].equals_cstr("x"));
    // Each element owns its own block.
    EXPECT_NE(list[88].text(), list[89].text());
    s.release();
    list.destroy();
}

TEST(CObjectVector, PlainElements) {
    c_object_vector<uint32_t> v{};
    // Fifty elements pass the first capacity of 32, so a growth step is covered for a type that
    // has nothing to release.
    for (uint32_t i = 0; i < 50; ++i) v.push_back(i);
    EXPECT_EQ(v[49], 49u);
    v.destroy();
}

// ---- c_seg_vector -----------------------------------------------------------------------------------

TEST(CSegVector, ElementPlaces) {
    const struct { uint32_t index, chunk, offset; } cases[] = {
        {0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 2, 0}, {6, 2, 3}, {7, 3, 0}, {1022, 9, 511}, {1023, 10, 0},
        {0xFFFFFFFEu, 31, 0x7FFFFFFFu},
    };
    // Chunk k holds 2^k elements and starts at index 2^k - 1. For index 6, 6 + 1 = 7 has its
    // highest bit at 4, so the chunk is 2 and the offset 7 - 4 = 3. The last row is the highest
    // index for which index + 1 still fits in 32 bits.
    for (const auto& c : cases) {
        EXPECT_EQ(seg_chunk_of(c.index), c.chunk) << c.index;
        EXPECT_EQ(seg_offset_in_chunk(c.index, c.chunk), c.offset) << c.index;
    }
}

TEST(CSegVector, ElementsNeverMoveAndIndexOfFindsThem) {
    c_seg_vector<uint64_t> v{};
    std::vector<uint64_t*> addresses;
    for (uint32_t i = 0; i < 1000; ++i) {
        uint64_t& e = v.push();
        EXPECT_EQ(e, 0u);  // constructed empty
        e = i * 7;
        addresses.push_back(&e);
    }
    // Chunks 0 to 9 hold 1 + 2 + ... + 512 = 1023 elements, the first total that covers 1000.
    // Growth only adds chunks, which is why the saved addresses stay valid.
    EXPECT_EQ(v.chunk_count, 10u);
    EXPECT_EQ(v.capacity, 1023u);
    for (uint32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(&v.at(i), addresses[i]);
        ASSERT_EQ(*addresses[i], i * 7);
    }
    int64_t index = 0;
    EXPECT_TRUE(v.index_of(addresses[5], index));
    EXPECT_EQ(index, 5);
    EXPECT_TRUE(v.index_of(addresses[999], index));
    EXPECT_EQ(index, 999);
    uint64_t outside = 0;
    // An address in none of the chunks gives false and sets the index to -1, so an old result
    // cannot be taken for a new one.
    EXPECT_FALSE(v.index_of(&outside, index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(&v.back(), addresses[999]);
    // Unlike c_object_vector, clear() here gives the chunks back as well, and pointers to elements
    // end with it.
    v.clear();
    EXPECT_EQ(v.chunk_count, 0u);
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(v.chunks[0], nullptr);
}

TEST(CSegVector, ChunkAtCountsTheUsedElements) {
    const struct { uint32_t size; uint32_t used[4]; } cases[] = {
        {0, {0, 0, 0, 0}}, {1, {1, 0, 0, 0}}, {2, {1, 1, 0, 0}}, {3, {1, 2, 0, 0}},
        {4, {1, 2, 1, 0}}, {7, {1, 2, 4, 0}}, {8, {1, 2, 4, 1}},
    };
    for (const auto& c : cases) {
        c_seg_vector<uint32_t> v{};
        for (int i = 0; i < 15; ++i) v.push();  // four chunks
        // Fifteen pushes fill chunks of 1, 2, 4 and 8. Popping down to size 4 leaves 1, 2, 1 and 0
        // in use.
        v.pop(15 - c.size);
        for (uint32_t k = 0; k < 4; ++k) {
            // 99 is not a possible answer here, so it shows whether chunk_at wrote the count at
            // all.
            uint32_t used = 99;
            EXPECT_EQ(v.chunk_at(k, used), v.chunks[k]);
            EXPECT_EQ(used, c.used[k]) << "size " << c.size << " chunk " << k;
        }
        uint32_t used = 99;
        // A chunk number past the last one gives null and zero, which lets a caller loop until
        // null.
        EXPECT_EQ(v.chunk_at(4, used), nullptr);
        EXPECT_EQ(used, 0u);
        v.clear();
    }
}

TEST(CSegVector, PopAndClearReleaseStrings) {
    const int64_t before = current_bytes();
    c_seg_vector<c_string<32>> v{};
    for (int i = 0; i < 20; ++i) v.push().init_cstr("element text");
    // pop releases the strings at 15 to 19 but leaves them as valid empty strings, so reading
    // index 15 past the new size is still defined.
    v.pop(5);
    EXPECT_EQ(v.size, 15u);
    EXPECT_TRUE(v.at(15).empty());  // released, still constructed
    EXPECT_TRUE(v.at(14).equals_cstr("element text"));
    v.clear();
    EXPECT_EQ(current_bytes(), before);
}

TEST(CSegVector, ReservedRunKeepsItsChunksAdjacentThenTakesOwnBlocks) {
    const int64_t before = current_bytes();
    c_seg_vector<uint64_t> v{};
    ASSERT_TRUE(v.reserve_run(4));  // chunks 0..3: elements 0..14 in one range
    // Four chunks hold 1 + 2 + 4 + 8 = 15 elements.
    EXPECT_EQ(v.run_capacity(), 15u);
    for (uint32_t i = 0; i < 40; ++i) v.push() = i;
    // The loop stops at the pair 13 and 14, the last two elements in the run. Inside it, chunk
    // borders do not show and a plain pointer can walk from one element to the next.
    for (uint32_t i = 0; i + 1 < 15; ++i) ASSERT_EQ(&v.at(i + 1), &v.at(i) + 1) << i;
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(v.at(i), i);
    // Chunk 4 on lies outside the range: a block of its own.
    const char* run_end = v.run.base + v.run.reserved;
    const char* chunk4 = reinterpret_cast<const char*>(v.chunks[4]);
    EXPECT_TRUE(chunk4 < v.run.base || chunk4 >= run_end);
    EXPECT_GT(current_bytes(), before);
    EXPECT_FALSE(v.reserve_run(4));  // only before the first chunk
    // clear() also gives up the reserved range, so the vector ends as if no run had been asked
    // for.
    v.clear();
    EXPECT_TRUE(v.run.empty());
    EXPECT_EQ(v.run_chunks, 0u);
    EXPECT_EQ(current_bytes(), before);
}

TEST(CSegVector, RefusedRunLeavesOrdinaryChunks) {
    c_seg_vector<uint64_t> v{};
    // The one refusal is meant for the reserve_run call right below. A false result is no error:
    // the vector then takes separate chunks as usual.
    refuse_next_reservations(1);
    EXPECT_FALSE(v.reserve_run(4));
    EXPECT_EQ(v.run_capacity(), 0u);
    for (uint32_t i = 0; i < 20; ++i) v.push() = i;
    for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(v.at(i), i);
    v.clear();
}

TEST(CEntryArray, OneBlockWithSpareThenOwnChunks) {
    const int64_t before = current_bytes();
    c_entry_array<uint64_t> a{};
    // The three chunks hold 1 + 2 + 4 = 7 entries and the spare makes 8. All of them, the spare
    // included, start with the fill value 5, and one block serves them all.
    a.init_block(3, 5);  // chunks 0..2 and the spare: 8 entries
    EXPECT_EQ(a.chunk_count, 3u);
    EXPECT_EQ(a.first_block_chunks, 3u);
    EXPECT_EQ(current_bytes() - before, int64_t(8 * 8 + 16));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(a.at(i), 5u);  // element 7 is the spare
    // The spare lies directly behind the last entry, so index 7 is valid although chunk 3 does not
    // exist yet.
    EXPECT_EQ(&a.at(7), &a.at(6) + 1);
    a.at(7) = 42;
    uint64_t* kept = &a.at(6);
    a.add_chunk(0);  // chunk 3: 8 entries and the new spare
    EXPECT_EQ(a.chunk_count, 4u);
    EXPECT_EQ(&a.at(6), kept);
    // Entry 7 is now the first entry of chunk 3 and has the new fill value 0. The old spare's 42
    // went to index 15, and the next chunk moves it on to 31.
    EXPECT_EQ(a.at(7), 0u);
    EXPECT_EQ(a.at(15), 42u);  // the old spare's content moved to the new spare
    a.add_chunk(0);
    EXPECT_EQ(a.at(31), 42u);
    a.release();
    EXPECT_EQ(current_bytes(), before);
}

// ---- c_byte_buffer -----------------------------------------------------------------------------------

TEST(CByteBuffer, ReusesItsBlockAndDropsContentWhenGrowing) {
    const int64_t before = current_bytes();
    c_byte_buffer b{};
    b.reserve(100);
    EXPECT_EQ(b.capacity, 100);
    EXPECT_EQ(b.size, 100);
    EXPECT_EQ(b.cursor, b.data);
    uint8_t* block = b.data;
    b.cursor += 10;
    b.reserve(40);  // fits: same block, cursor untouched
    EXPECT_EQ(b.data, block);
    EXPECT_EQ(b.size, 40);
    EXPECT_EQ(b.capacity, 100);
    EXPECT_EQ(b.cursor, block + 10);
    // A request above the capacity takes a new block and puts the cursor back at its start, so any
    // position saved earlier is void.
    b.reserve(1000);
    EXPECT_EQ(b.capacity, 1000);
    EXPECT_EQ(b.cursor, b.data);
    // Only one block is counted, so the 100-byte block was freed.
    EXPECT_EQ(current_bytes() - before, 1000 + 16);
    b.release();
    EXPECT_EQ(current_bytes(), before);
}

TEST(CByteBuffer, FailedReserveLeavesAnEmptyReleasableBuffer) {
    const int64_t before = current_bytes();
    c_byte_buffer b{};
    b.reserve(64);
    // In contrast to c_vector, the old block is already gone when the new one is refused. The
    // fields must be cleared by then, or the release below would free it twice.
    EXPECT_THROW(b.reserve(int64_t(1) << 62), c_error);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(current_bytes(), before);
    b.release();
    b.reserve(8);
    EXPECT_EQ(b.capacity, 8);
    b.release();
}

// ---- c_string_list -------------------------------------------------------------------------------

TEST(CStringList, CapacityOfTheFirstBlock) {
    const struct { uint32_t length; uint64_t capacity; } cases[] = {
        {2, 1024},
        {999, 1024},      // need 1000 + 16
        {1000, 2048},     // need 1024: rounded down and 1024 added
        {4072, 5120},     // need exactly 4096
        {4976, 5120},
        {5120, 6144},
    };
    // The need is the padded length plus 16, and the capacity is that need rounded down to a
    // multiple of 1024, plus 1024. Padding adds at least one zero byte, so 4976 becomes 4984, the
    // need is 5000, and 4096 + 1024 = 5120.
    for (const auto& c : cases) {
        c_string_list list{};
        std::string text(c.length, 'q');
        list.push(text.data(), c.length);
        EXPECT_EQ(list.capacity, c.capacity) << c.length;
        EXPECT_EQ(mem_block_size(list.block), c.capacity);
        list.release();
    }
}

TEST(CStringList, TextsKeepLayoutAndOrderAcrossMoves) {
    const int64_t before = current_bytes();
    c_string_list list{};
    std::vector<std::string> texts;
    // The varying number of '#' changes the lengths, so texts with different amounts of padding
    // lie next to each other.
    for (int i = 0; i < 300; ++i) texts.push_back("text number " + std::to_string(i) + std::string(i % 13, '#'));
    uint64_t last_capacity = 0;
    for (const auto& t : texts) {
        list.push_cstr(t.c_str());
        // Each growth at least doubles the capacity, which keeps the number of moves small while
        // the list fills.
        if (list.capacity != last_capacity && last_capacity != 0) {
            EXPECT_GE(list.capacity, 2 * last_capacity);
        }
        last_capacity = list.capacity;
    }
    ASSERT_EQ(list.count, 300u);
    int64_t used = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        const char* t = list.at(i);
        ASSERT_EQ(text_length(t), texts[i].size());
        ASSERT_EQ(text_cached_hash(t), 0u);
        ASSERT_STREQ(t, texts[i].c_str());
        const uint32_t padded = text_padded(text_length(t));
        for (uint32_t j = text_length(t); j < padded; ++j) ASSERT_EQ(t[j], 0);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(t) % 8, 0u);
        // A text takes its padded length plus 8 bytes in front of it; the sum over all texts must
        // equal list.used.
        used += padded + 8;
    }
    EXPECT_EQ(list.used, used);
    list.pop();
    EXPECT_EQ(list.count, 299u);
    // pop gives back exactly what the last text took, so the next push lands in the same place.
    EXPECT_EQ(list.used, used - int64_t(text_padded(uint32_t(texts[299].size())) + 8));
    EXPECT_STREQ(list.at(298), texts[298].c_str());
    list.push_cstr("again");
    EXPECT_STREQ(list.at(299), "again");
    // used is a multiple of 8, so the extra 5 makes the request uneven and shows that the capacity
    // is brought back to a multiple of 8. The texts must survive the move.
    list.reallocate(uint64_t(list.used) + 8 * 301 + 5);
    EXPECT_EQ(list.capacity % 8, 0u);
    EXPECT_STREQ(list.at(0), texts[0].c_str());
    EXPECT_STREQ(list.at(299), "again");
    list.release();
    EXPECT_EQ(current_bytes(), before);
}

TEST(CStringList, EmptyTextIsStoredAsOneZeroWord) {
    c_string_list list{};
    list.push("", 0);
    // Even an empty text is padded to 8 bytes, and the 8 in front of it make 16.
    EXPECT_EQ(list.used, 16);
    EXPECT_EQ(text_length(list.at(0)), 0u);
    EXPECT_STREQ(list.at(0), "");
    list.release();
}

// ---- c_arena ------------------------------------------------------------------------------------------

TEST(CArena, FreeSpaceAndReserve) {
    c_arena a{};
    a.default_chunk_size = 64;
    a.add_chunk();
    uint32_t room = 0;
    uint8_t* at = a.free_space(room);
    // Writing starts 8 bytes past the used part, and 16 bytes of the chunk are held back in all:
    // 64 - 0 - 16 = 48.
    EXPECT_EQ(at, a.head->data + 8);
    EXPECT_EQ(room, 48u);
    a.head->used = 48;  // 16 left: no room
    a.free_space(room);
    EXPECT_EQ(room, 0u);
    a.head->used = 47;  // 17 left
    // With 47 used, the start is 47 + 8 = 55 and the room 64 - 47 - 16 = 1, the smallest that is
    // not zero.
    EXPECT_EQ(a.free_space(room), a.head->data + 55);
    EXPECT_EQ(room, 1u);
    // Room must exceed n + 16: chunks double until it does.
    uint8_t* text = a.reserve(200);
    EXPECT_EQ(a.head->capacity, 256u);
    // The 128-byte chunk was added on the way and found too small for 200, yet it stays in the
    // list, so free_chunks must walk over unused chunks too.
    EXPECT_EQ(a.head->next->capacity, 128u);
    EXPECT_EQ(a.head->next->next->capacity, 64u);
    EXPECT_EQ(text, a.head->data + 8);
    // reserve only finds room and does not take it. Until the caller raises used, the next call
    // returns the same address.
    EXPECT_EQ(a.reserve(10), text);
    a.free_chunks();
    EXPECT_EQ(a.head, nullptr);
}

TEST(CArena, StoreTextWritesHeaderValueAndZeroTail) {
    const int64_t before = current_bytes();
    c_arena a{};
    a.default_chunk_size = 32;
    c_string_list src{};
    const char* hello = src.push_cstr("hello, world");  // 12 bytes: 16 padded
    const char* t1 = a.store_text(hello, 0x1234);      // no head: a chunk of max(2 x 24, 32)
    EXPECT_EQ(a.head->capacity, 48u);
    EXPECT_EQ(a.head->used, 24u);
    EXPECT_EQ(text_length(t1), 12u);
    EXPECT_EQ(text_cached_hash(t1), 0x1234u);
    EXPECT_STREQ(t1, "hello, world");
    EXPECT_EQ(t1[13], 0);
    const char* t2 = a.store_text(hello, 7);  // 24 + 24 fits in 48
    // The first text takes 8 bytes of header and 16 of padded characters, so the second starts 24
    // bytes later and fills the chunk exactly.
    EXPECT_EQ(t2, t1 + 24);
    const char* t3 = a.store_text(hello, 7);  // a new head of 2 x (48 + 24)
    // Nothing is left in the 48-byte chunk, so the new one is twice the old capacity plus the
    // need: 2 x (48 + 24) = 144.
    EXPECT_EQ(a.head->capacity, 144u);
    EXPECT_EQ(a.head->used, 24u);
    EXPECT_STREQ(t3, "hello, world");
    EXPECT_STREQ(t1, "hello, world");  // older chunks stay
    a.free_chunks();
    src.release();
    EXPECT_EQ(current_bytes(), before);
}

TEST(CArena, WriterGrowsIntoADoubledChunk) {
    c_arena a{};
    a.default_chunk_size = 64;
    a.add_chunk();
    s_arena_writer w;
    w.begin(a);
    EXPECT_EQ(w.room, 48u);
    w.push_byte(0xAB);
    w.push_u32(0x01020304);
    EXPECT_EQ(w.written, 5u);
    // grow() carries the bytes written so far into a chunk of twice the size. Room is counted from
    // the start of the text, so it is 128 - 16 = 112 and not reduced by the 5 bytes.
    w.grow();
    EXPECT_EQ(a.head->capacity, 128u);
    EXPECT_EQ(w.room, 112u);
    // The start has moved to the new chunk, so pointers taken before grow() must be fetched again.
    EXPECT_EQ(w.start(), a.head->data + 8);
    w.push_byte(0xCD);
    // The 32-bit value is stored with its lowest byte first, and the byte pushed after grow()
    // follows without a gap.
    const uint8_t expect[] = {0xAB, 0x04, 0x03, 0x02, 0x01, 0xCD};
    EXPECT_EQ(std::memcmp(w.start(), expect, sizeof expect), 0);
    a.free_chunks();
}

// ---- c_bitset and c_tokenizer -------------------------------------------------------------------

TEST(CBitset, WordsAndBits) {
    const struct { uint32_t highest; uint64_t words; } cases[] = {{0, 1}, {31, 1}, {32, 2}, {64, 3}, {100, 4}};
    for (const auto& c : cases) {
        c_bitset b{};
        // init takes the highest bit number, not a count of bits: 31 needs 31 / 32 + 1 = 1 word
        // and 32 needs 2.
        b.init(c.highest);
        EXPECT_EQ(b.words.size, c.words) << c.highest;
        b.set(c.highest);
        EXPECT_TRUE(b.test(c.highest));
        if (c.highest) {
            EXPECT_FALSE(b.test(c.highest - 1));
        }
        // Comparing the whole word shows that setting the bit touched none of its neighbours.
        EXPECT_EQ(b.words.data[c.highest / 32], 1u << (c.highest % 32));
        b.clear_all();
        EXPECT_FALSE(b.test(c.highest));
        b.release();
    }
}

TEST(CTokenizer, SplitsAtRunsOfTheDelimiter) {
    const struct { const char* text; char delim; std::vector<std::string> tokens; } cases[] = {
        {"a//b/", '/', {"a", "b"}},
        {"//", '/', {}},
        {"", '/', {}},
        {"/x", '/', {"x"}},
        {"one two  three", ' ', {"one", "two", "three"}},
        {"abc", ',', {"abc"}},
    };
    for (const auto& c : cases) {
        c_string_list src{};
        const char* text = src.push_cstr(c.text);
        c_tokenizer t{};
        t.init(text, c.delim);
        for (const auto& expect : c.tokens) EXPECT_STREQ(t.next(), expect.c_str()) << c.text;
        // The empty text can serve as the end mark because runs of the delimiter, also at the
        // start or end, never produce an empty token.
        for (int i = 0; i < 2; ++i) {  // after the end: the empty text, again and again
            const char* end = t.next();
            EXPECT_EQ(text_length(end), 0u);
            EXPECT_STREQ(end, "");
        }
        t.release();
        src.release();
    }
}

TEST(CTokenizer, TokensAreEngineTexts) {
    c_string_list src{};
    const char* text = src.push_cstr("alpha.beta");
    c_tokenizer t{};
    t.init(text, '.');
    const char* first = t.next();
    EXPECT_EQ(text_length(first), 5u);
    // A token has its own terminating zero as well as a stored length, although '.' stands at that
    // place in the source.
    EXPECT_EQ(first[5], 0);
    EXPECT_EQ(text_length(t.next()), 4u);
    t.release();
    src.release();
}

}  // namespace
}  // namespace tl
