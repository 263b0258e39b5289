/*
 * Checks the engine's string type in several object sizes, together with the free functions that
 * hash and compare its texts. A string starts empty inside the object; its first real text moves
 * it to a counted heap block whose header holds length and cached hash. Comparing and hashing work
 * on whole words, so after an edit the tests call expect_valid() to see that the last word is
 * zero-filled. Other tests pin exact capacities and byte counts, and a replaceable allocator
 * provokes memory failures. Strings are released by hand, and release() returns them to the empty
 * state.
 */
#include "core/engine_string.h"
#include "core/error.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

using s32 = c_string<32>;

template <class S>
std::string str(const S& s) {
    // Copies by length and not up to a zero byte, so embedded zeros stay in the comparison.
    return std::string(s.text(), s.length());
}

// The layout invariant: header length equals the object's (heap form) and the bytes after the
// text are zero to the end of its last word.
template <class S>
void expect_valid(const S& s) {
    const char* t = s.text();
    uint32_t len = s.length();
    if (s.is_heap()) {
        EXPECT_EQ(text_length(t), len);
        // The capacity counts text bytes without the header and comes in whole words.
        EXPECT_GE(s.capacity(), text_padded(len));
        EXPECT_EQ(s.capacity() % 8, 0u);
    }
    // The padded length exceeds the text length by 1 to 8, so at least one zero byte is checked:
    // for length 8 these are bytes 8 to 15.
    for (uint32_t i = len; i < text_padded(len); ++i) EXPECT_EQ(t[i], 0) << "tail byte " << i;
}

int64_t current_bytes() { return mem_stats_read().current_bytes; }

// Returning null is how an allocator reports that it has no memory.
void* failing_allocator(size_t) { return nullptr; }

// Makes text block allocations fail for the length of a scope. The destructor puts the normal
// allocator back even when a failed assertion leaves the test early, so the failure cannot spread
// to later tests.
struct allocator_failure {
    allocator_failure() { set_text_block_allocator(failing_allocator); }
    ~allocator_failure() { set_text_block_allocator(nullptr); }
};

// ---- layout and hashing ----------------------------------------------------------------------------

TEST(EngineText, PaddedLengthLeavesAZeroByte) {
    // The rule is (n & ~7) + 8: 7 stays within one word, while 8 needs a second word to have room
    // for its zero byte.
    const uint32_t cases[][2] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {20, 24}};
    for (auto& c : cases) EXPECT_EQ(text_padded(c[0]), c[1]) << c[0];
}

TEST(EngineText, HashOfAbcIsMurmurFolded) {
    // The buffer is aligned to 8 and zero-filled because hashing reads whole words, including the
    // bytes after the text.
    alignas(8) char words[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(hash_words(words, 3), 0x623669a5u);
    EXPECT_EQ(hash_padded_words(words, 8), 0x623669a5u);
}

TEST(EngineText, OneWordHashIsThePaddedHashOfThatWord) {
    alignas(8) char words[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    uint64_t word;
    // The bytes are copied into the integer, which avoids reading a char buffer through a pointer
    // of another type.
    std::memcpy(&word, words, sizeof word);
    EXPECT_EQ(hash_padded_word(word), 0x623669a5u);
    // The words of numbers as keys hash them: zeros, signs, every bit position.
    std::vector<uint64_t> cases = {0, ~uint64_t(0), uint64_t(1) << 63};
    for (int b = 0; b < 64; ++b) cases.push_back(uint64_t(1) << b);
    for (double d : {1.0, -1.0, 0.5, 1e300, 4294967295.0, -9.2e18}) {
        std::memcpy(&word, &d, sizeof word);
        cases.push_back(word);
    }
    // The one-word version must agree with the general one for every word, otherwise the same key
    // would hash differently depending on the path taken.
    for (uint64_t w : cases) EXPECT_EQ(hash_padded_word(w), hash_padded_words(&w, 8)) << w;
}

TEST(EngineText, HashUsesThePaddedLengthNotTheTextLength) {
    // "abc" and "abc\0" pad to the same words, so their hashes agree; a longer text differs.
    alignas(8) char words[16] = {'a', 'b', 'c'};
    // Lengths 3 and 4 both pad to 8 bytes, while 8 pads to 16 and so brings a second word into the
    // hash.
    EXPECT_EQ(hash_words(words, 3), hash_words(words, 4));
    EXPECT_NE(hash_words(words, 3), hash_words(words, 8));
}

TEST(EngineText, SymbolHashPrefersTheCachedHash) {
    alignas(8) char block[16] = {};
    // The text starts 8 bytes into the buffer because its header, with length and cached hash,
    // lies directly before it.
    char* t = block + 8;
    *text_header(t) = {3, 0};
    std::memcpy(t, "abc", 3);
    EXPECT_EQ(symbol_hash(t), 0x623669a5u);
    EXPECT_EQ(text_cached_hash(t), 0u) << "computing must not store";
    // 12345 is not the hash of "abc", so getting it back proves that the stored value was used. A
    // stored 0 means that no hash is cached.
    text_header(t)->hash = 12345;
    EXPECT_EQ(symbol_hash(t), 12345u);
}

TEST(EngineText, EmptyTextIsAValidEngineText) {
    const char* e = empty_text();
    EXPECT_EQ(text_length(e), 0u);
    EXPECT_EQ(text_cached_hash(e), 0u);
    // Even the empty text has one readable word, so word-wise code needs no special case for it.
    EXPECT_EQ(text_word(e, 0), 0u);
}

struct compare_case {
    std::string a, b;
    // The exact result of compare(): -1, 0 or 1, not merely its sign.
    int expected;
};

TEST(EngineText, OrderIsUnsignedBytesWithPrefixFirst) {
    // Bytes compare as unsigned, so \x80 comes after \x7F and \xE9 after z. Several pairs differ
    // at or beyond the eighth byte, where a comparison by words moves to the next word.
    const compare_case cases[] = {
        {"ab", "abc", -1},
        {"ab", "aa", 1},
        {"b", "abc", 1},
        {"abc", "abc", 0},
        {"", "a", -1},
        {"", "", 0},
        {"abcdefgh", "abcdefg", 1},
        {"abcdefghij", "abcdefghik", -1},
        {"xyz\xE9", "xyzz", 1},
        {"\x80", "\x7F", 1},
        {"abcdefgh12345678", "abcdefgh1234567", 1},
    };
    for (auto& c : cases) {
        s32 a, b;
        a.init(c.a.data(), uint32_t(c.a.size()));
        b.init(c.b.data(), uint32_t(c.b.size()));
        EXPECT_EQ(a.compare(b), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign, which covers the opposite order without extra
        // rows.
        EXPECT_EQ(b.compare(a), -c.expected) << c.b << " vs " << c.a;
        EXPECT_EQ(a.equals(b), c.expected == 0);
        EXPECT_EQ(string_lt(a, b), c.expected < 0);
        EXPECT_EQ(string_le(a, b), c.expected <= 0);
        EXPECT_EQ(string_gt(a, b), c.expected > 0);
        EXPECT_EQ(string_ge(a, b), c.expected >= 0);
        EXPECT_EQ(string_eq(a, b), c.expected == 0);
        EXPECT_EQ(string_ne(a, b), c.expected != 0);
        a.release();
        b.release();
    }
}

TEST(EngineText, EqualityIgnoresCachedHashWords) {
    alignas(8) char x[24] = {}, y[24] = {};
    char* a = x + 8;
    char* b = y + 8;
    *text_header(a) = {3, 111};
    *text_header(b) = {3, 222};
    std::memcpy(a, "abc", 3);
    std::memcpy(b, "abc", 3);
    EXPECT_TRUE(text_equal(a, b));
    EXPECT_EQ(text_compare(a, b), 0);
    // Same first word, different lengths (embedded zero): not equal.
    EXPECT_FALSE(text_equal(a, 3, b, 4));
}

TEST(EngineText, EmptyStringComparesEqualToEmptyHeapString) {
    s32 inside;
    s32 heap;
    // Initializing with an empty text still takes a block, which gives two forms of the empty
    // string that must compare equal.
    heap.init("", 0);
    EXPECT_FALSE(inside.is_heap());
    EXPECT_TRUE(heap.is_heap());
    EXPECT_TRUE(inside.equals(heap));
    EXPECT_EQ(inside.compare(heap), 0);
    heap.release();
}

// ---- construction, capacity and accounting -----------------------------------------------------------

TEST(EngineString, AllZeroObjectIsTheEmptyString) {
    // Zeroed memory is already a valid empty string without any constructor call. Its text pointer
    // leads to offset 8 inside the object, where a zero byte ends the text.
    alignas(8) unsigned char raw[32] = {};
    auto* s = reinterpret_cast<s32*>(raw);
    EXPECT_EQ(s->length(), 0u);
    EXPECT_FALSE(s->is_heap());
    EXPECT_STREQ(s->text(), "");
    EXPECT_EQ(s->text(), reinterpret_cast<char*>(raw) + 8);
}

TEST(EngineString, InitTakesABlockOfExactlyThePaddedLength) {
    const std::pair<const char*, uint32_t> cases[] = {{"", 8}, {"abc", 8}, {"abcdefg", 8}, {"abcdefgh", 16},
                                                      {"12345678901234567890", 24}};
    for (auto& c : cases) {
        c_string<512> s;
        int64_t before = current_bytes();
        s.init_cstr(c.first);
        EXPECT_TRUE(s.is_heap());
        EXPECT_EQ(s.capacity(), c.second) << c.first;
        // The counter rises by capacity plus a 16-byte header: 20 characters pad to 24 and cost 40
        // bytes.
        EXPECT_EQ(current_bytes() - before, int64_t(c.second) + 16);
        EXPECT_EQ(str(s), c.first);
        expect_valid(s);
        s.release();
        EXPECT_EQ(current_bytes(), before);
    }
}

TEST(EngineString, AppendingOneByteToEmptyTakesEightBytes) {
    s32 s;
    int64_t before = current_bytes();
    s.push_char('x');
    EXPECT_EQ(s.capacity(), 8u);
    // One character takes the smallest block: 8 bytes of text and 16 of header.
    EXPECT_EQ(current_bytes() - before, 24);
    EXPECT_EQ(str(s), "x");
    s.release();
    EXPECT_EQ(current_bytes(), before);
}

TEST(EngineString, GrowthAddsAQuarterPlusEight) {
    struct growth_case {
        uint32_t initial_length, added, expected_capacity;
    };
    // Heap capacity 24, length 20, +10: (32 + 6 + 8) & ~7 = 40.
    const growth_case cases[] = {{20, 10, 40}, {20, 3, 24}, {7, 1, 24}, {100, 100, 240}};
    for (auto& c : cases) {
        s32 s;
        std::string a(c.initial_length, 'a');
        s.init(a.data(), c.initial_length);
        uint32_t old_cap = s.capacity();
        int64_t before = current_bytes();
        std::string b(c.added, 'b');
        s.append(b.data(), c.added);
        EXPECT_EQ(s.capacity(), c.expected_capacity) << c.initial_length << "+" << c.added;
        // The header size does not change, so the counter moves by the difference between the two
        // capacities.
        EXPECT_EQ(current_bytes() - before, int64_t(s.capacity()) - int64_t(old_cap));
        EXPECT_EQ(str(s), a + b);
        expect_valid(s);
        s.release();
    }
}

TEST(EngineString, ReserveKeepsTextAndGrowsByTheRule) {
    s32 s;
    s.reserve(40);
    // The first block has exactly the requested size; the extra quarter is added when an existing
    // block has to grow.
    EXPECT_EQ(s.capacity(), 40u);
    s.assign_cstr("hello");
    // Asking for less than the string already has never shrinks the block.
    s.reserve(16);
    EXPECT_EQ(s.capacity(), 40u);
    s.reserve(48);
    EXPECT_EQ(s.capacity(), (48u + 10u + 8u) & ~7u);
    EXPECT_EQ(str(s), "hello");
    expect_valid(s);
    s.release();
}

TEST(EngineString, ReserveDiscardKeepsALargeEnoughBlockWithItsText) {
    s32 s;
    s.init_cstr("keep me");
    s.reserve(64);
    const char* block = s.text();
    s.reserve_discard(32);
    EXPECT_EQ(s.text(), block);
    EXPECT_EQ(str(s), "keep me");
    s.reserve_discard(128);
    // A larger request replaces the block with one of exactly that size and drops the text,
    // whereas reserve() would copy the text and add room.
    EXPECT_EQ(s.capacity(), 128u);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(text_length(s.text()), 0u);
    expect_valid(s);
    s.release();
}

TEST(EngineString, AssignKeepsALargeEnoughBlock) {
    s32 s;
    s.reserve(64);
    const char* block = s.text();
    s.assign("12345", 5);
    EXPECT_EQ(s.text(), block);
    EXPECT_EQ(s.capacity(), 64u);
    EXPECT_EQ(str(s), "12345");
    // A longer text than the block holds takes a block of exactly its padded length.
    std::string long_text(70, 'q');
    s.assign(long_text.data(), 70);
    EXPECT_EQ(s.capacity(), 72u);
    // Shorter again: the block stays and the old bytes past the end are zeroed in the last word.
    s.assign("ab", 2);
    EXPECT_EQ(s.capacity(), 72u);
    expect_valid(s);
    s.release();
}

TEST(EngineString, ReleaseLeavesAllZeroAndUncountsExactly) {
    int64_t before = current_bytes();
    s32 s;
    s.init_cstr("abcdefghijklmnopqrstuvwxyz");
    // Fifty appends force the block to grow several times, so a miscounted replacement would leave
    // the counter off its start value.
    for (int i = 0; i < 50; ++i) s.append_cstr("0123456789");
    s.release();
    EXPECT_EQ(current_bytes(), before);
    unsigned char zero[32] = {};
    // The object's bytes are compared, so capacity and pointer must be zero as well, not just the
    // length.
    EXPECT_EQ(std::memcmp(&s, zero, 32), 0);
}

TEST(EngineString, ResizeToZeroOfEmptyAllocatesNothing) {
    s32 s;
    int64_t before = current_bytes();
    s.resize(0);
    EXPECT_EQ(current_bytes(), before);
    unsigned char zero[32] = {};
    EXPECT_EQ(std::memcmp(&s, zero, 32), 0);
    // The block-keeping form gives even the empty string an 8-byte block.
    s.resize_heap(0);
    EXPECT_TRUE(s.is_heap());
    EXPECT_EQ(s.capacity(), 8u);
    EXPECT_EQ(s.length(), 0u);
    s.release();
}

TEST(EngineString, ResizeKeepsLeadingBytes) {
    s32 s;
    s.init_cstr("0123456789");
    // Lengths 10 and 12 both fit the 16-byte block, so the length changes in place. The test
    // vouches for the first ten bytes and the tail after byte 12.
    s.resize(12);
    EXPECT_EQ(s.length(), 12u);
    EXPECT_EQ(std::string(s.text(), 10), "0123456789");
    EXPECT_EQ(text_length(s.text()), 12u);
    expect_valid(s);
    s.resize(4);
    EXPECT_EQ(str(s), "0123");
    expect_valid(s);
    s.resize(30);  // past the capacity: grows
    EXPECT_GE(s.capacity(), 32u);
    EXPECT_EQ(std::string(s.text(), 4), "0123");
    s.release();

    s32 inside;
    // Resizing an empty string creates a text of zero bytes with the requested length.
    inside.resize(5);
    EXPECT_EQ(inside.capacity(), 8u);
    EXPECT_EQ(inside.length(), 5u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(inside.text()[i], 0);
    inside.release();
}

// ---- editing ---------------------------------------------------------------------------------------

struct edit_case {
    const char* name;
    const char* start;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(c_string<512>&);
    const char* expected;
};

// Erasing past the end is cut at the text's length, so erase(4, 100) removes two bytes of
// "abcdef". In the search row the last slash is at 3, and removing it gives "a/bc". The longer
// rows cross a word boundary, where the zero tail moves to another word.
const edit_case edit_cases[] = {
    {"insert middle", "abef", [](c_string<512>& s) { s.insert(2, "cd", 2); }, "abcdef"},
    {"insert front", "def", [](c_string<512>& s) { s.insert(0, "abc", 3); }, "abcdef"},
    {"insert end", "abc", [](c_string<512>& s) { s.insert(3, "defghijklmn", 11); }, "abcdefghijklmn"},
    {"insert nothing", "abc", [](c_string<512>& s) { s.insert(1, "x", 0); }, "abc"},
    {"erase middle", "abcdef", [](c_string<512>& s) { s.erase(1, 2); }, "adef"},
    {"erase past end", "abcdef", [](c_string<512>& s) { s.erase(4, 100); }, "abcd"},
    {"erase all", "abcdefghij", [](c_string<512>& s) { s.erase(0, 10); }, ""},
    {"replace shorter", "abcdef", [](c_string<512>& s) { s.replace(1, 3, "X", 1); }, "aXef"},
    {"replace longer", "abcdef", [](c_string<512>& s) { s.replace(1, 1, "XYZ", 3); }, "aXYZcdef"},
    {"replace same", "abcdef", [](c_string<512>& s) { s.replace(2, 2, "XY", 2); }, "abXYef"},
    {"overwrite", "abcdef", [](c_string<512>& s) { s.overwrite(3, "XYZ", 3); }, "abcXYZ"},
    {"set_length", "abcdefghijk", [](c_string<512>& s) { s.set_length(3); }, "abc"},
    {"append_fill", "ab", [](c_string<512>& s) { s.append_fill(3, '-'); }, "ab---"},
    {"append_cstr", "ab", [](c_string<512>& s) { s.append_cstr("cdefghijkl"); }, "abcdefghijkl"},
    {"find then erase", "a/b/c", [](c_string<512>& s) { s.erase(s.find_last_char('/', 0), 1); }, "a/bc"},
    {"to_upper", "abC-z9", [](c_string<512>& s) { s.to_upper(); }, "ABC-Z9"},
    {"to_lower", "ABc-Z9", [](c_string<512>& s) { s.to_lower(); }, "abc-z9"},
    {"assign_fill", "abc", [](c_string<512>& s) { s.assign_fill('*', 9); }, "*********"},
};

TEST(EngineString, EditsKeepTheZeroTail) {
    for (auto& c : edit_cases) {
        c_string<512> s;
        s.init_cstr(c.start);
        c.edit(s);
        EXPECT_EQ(str(s), c.expected) << c.name;
        // Edits that shorten the text leave old bytes behind its new end unless they clear them,
        // and this check would find them.
        expect_valid(s);
        s.release();
    }
}

TEST(EngineString, ThirtyTwoByteEdits) {
    s32 s;
    s.init_cstr("bd");
    // The arguments are position, number of bytes and fill byte; a count of 0 below changes
    // nothing.
    s.insert_fill(1, 2, 'c');
    EXPECT_EQ(str(s), "bccd");
    s.insert_fill(0, 0, 'z');
    EXPECT_EQ(str(s), "bccd");
    s.insert_cstr(0, "a");
    EXPECT_EQ(str(s), "abccd");
    s32 t;
    t.init_cstr("XY");
    s.append_text(t.text());
    EXPECT_EQ(str(s), "abccdXY");
    s.assign_text(t.text());
    EXPECT_EQ(str(s), "XY");
    expect_valid(s);
    s32 u;
    u.init_copy(s);
    // A copy has a block of its own, so both strings can be changed and released independently.
    EXPECT_NE(u.text(), s.text());
    EXPECT_TRUE(u.equals(s));
    // Assigning a string to itself must not free or overwrite the text it is about to read.
    u.assign_string(u);
    EXPECT_EQ(str(u), "XY");
    s.swap(t);
    EXPECT_EQ(str(s), "XY");
    EXPECT_EQ(str(t), "XY");
    // Both strings held "XY" at the first swap, so it could not show an exchange; different texts
    // make the second swap visible.
    s.assign_cstr("left");
    s.swap(t);
    EXPECT_EQ(str(s), "XY");
    EXPECT_EQ(str(t), "left");
    s.release();
    t.release();
    u.release();
}

TEST(EngineString, AppendAndInsertOfItsOwnText) {
    s32 s;
    s.init_cstr("abcdefgh");
    // Sixteen bytes need 24 with the zero tail, more than the block's 16, so it must grow. The old
    // block has to stay alive until its text has been copied a second time.
    s.append(s.text(), s.length());  // grows while reading from the old block
    EXPECT_EQ(str(s), "abcdefghabcdefgh");
    // The block has room, so the bytes from position 2 move up by 4 to open the gap. The source at
    // 4 moves along, and reading it at its old address would insert the wrong bytes.
    s.insert(2, s.text() + 4, 4);  // the source shifts with the move
    EXPECT_EQ(str(s), "abefghcdefghabcdefgh");
    // Source and destination overlap in the same block, so the bytes must be moved with care for
    // the overlap.
    s.assign(s.text() + 2, 4);
    EXPECT_EQ(str(s), "efgh");
    expect_valid(s);
    s.release();
}

TEST(EngineString, Trimming) {
    struct trim_case {
        const char* text;
        bool white, leading;
        const char* expected;
    };
    // Without the white flag only blanks and tabs are trimmed, so a newline stops the trimming;
    // with it, \n, \r, \v and \f go too.
    const trim_case cases[] = {
        {"  \tab c", false, true, "ab c"},
        {"\n ab", false, true, "\n ab"},
        {"\n\r\v\f ab", true, true, "ab"},
        {" \t ", false, true, ""},
        {"abc", true, true, "abc"},
        {"ab c \t", false, false, "ab c"},
        {"ab\n", false, false, "ab\n"},
        {"ab \n\r", true, false, "ab"},
        {"\n\n", true, false, ""},
    };
    for (auto& c : cases) {
        s32 s;
        s.init_cstr(c.text);
        uint32_t cap = s.capacity();
        if (c.leading)
            s.trim_leading(c.white);
        else
            s.trim_trailing(c.white);
        EXPECT_EQ(str(s), c.expected) << "[" << c.text << "]";
        EXPECT_EQ(s.capacity(), cap) << "trimming never frees";
        expect_valid(s);
        s.release();
    }
    // Trimming an empty string must not give it a heap block.
    s32 empty;
    empty.trim_leading(true);
    empty.trim_trailing(true);
    EXPECT_FALSE(empty.is_heap());
}

TEST(EngineString, RemoveEscapesKeepsTheEscapedByte) {
    struct escape_case {
        std::string text, expected;
    };
    // An escape byte is dropped and the byte after it is kept, even if that is another escape:
    // four backslashes become two. One at the end has nothing to protect and simply disappears.
    const escape_case cases[] = {
        {"a\\\\b", "a\\b"}, {"a\\b", "ab"}, {"\\", ""}, {"ab\\", "ab"}, {"plain", "plain"}, {"\\\\\\\\", "\\\\"},
    };
    s32 set;
    set.init_cstr("\\");
    for (auto& c : cases) {
        s32 s;
        s.init(c.text.data(), uint32_t(c.text.size()));
        s.remove_escapes(set.text());
        EXPECT_EQ(str(s), c.expected) << c.text;
        expect_valid(s);
        s.release();
    }
    set.release();
}

// ---- searching and predicates ---------------------------------------------------------------------------

TEST(EngineString, Searching) {
    s32 s;
    s.init_cstr("a/b/c");
    EXPECT_EQ(s.find_char('/', 0), 1u);
    EXPECT_EQ(s.find_char('/', 2), 3u);
    EXPECT_EQ(s.find_last_char('/', 0), 3u);
    // The second argument is the lowest position the backward search may reach: the last slash is
    // at 3, so starting from 4 finds nothing.
    EXPECT_EQ(s.find_last_char('/', 4), s32::not_found);
    // A start equal to the text's length is allowed and finds nothing.
    EXPECT_EQ(s.find_char('/', 5), s32::not_found);
    EXPECT_EQ(s.find("b/", 0), 2u);
    EXPECT_EQ(s.find("a", 1), s32::not_found);
    EXPECT_EQ(s.find_any("cb", 0), 2u);
    EXPECT_EQ(s.find_any("", 0), s32::not_found);
    s.assign_cstr("abc");
    EXPECT_EQ(s.find_char('/', 0), s32::not_found);
    EXPECT_EQ(s.find_last_char('/', 0), s32::not_found);
    s.assign_cstr(" \t\nx y");
    // Tabs and newlines count as space here, so the first hit is the x at 3. Starting from the
    // blank at 4 gives the y at 5.
    EXPECT_EQ(s.find_nonspace(0), 3u);
    EXPECT_EQ(s.find_nonspace(4), 5u);
    s.assign_cstr("   ");
    EXPECT_EQ(s.find_nonspace(0), s32::not_found);
    EXPECT_TRUE(s.equals_cstr("   "));
    EXPECT_FALSE(s.equals_cstr("  "));
    s.release();
    // An embedded zero byte never matches a set's terminator.
    s32 z;
    z.init("a\0b", 3);
    EXPECT_EQ(z.find_any("b", 0), 2u);
    EXPECT_EQ(z.find_char('\0', 0), 1u);
    z.release();
}

TEST(EngineString, Predicates) {
    struct predicate_case {
        std::string text;
        bool identifier, printable;
    };
    // A dollar sign may appear in an identifier but not begin it. Reserved words are refused in
    // upper case as whole words, so "end" and "ENDX" pass. The printable check refuses tabs and
    // bytes from \x80 up, accepts \x7F, and holds for the empty text.
    const predicate_case cases[] = {
        {"", false, true},           {"abc", true, true},        {"_a$1", true, true},
        {"1a", false, true},         {"$a", false, true},        {"a-b", false, true},
        {"END", false, true},        {"end", true, true},        {"BREAK", false, true},
        {"CONTINUE", false, true},   {"FORWARD_FUNCTION", false, true},
        {"ENDX", true, true},        {"a\tb", false, false},     {"x\x80", false, false},
        {"caf\xE9", false, false},   {"~\x7F", false, true},     {"a b", false, true},
    };
    for (auto& c : cases) {
        s32 s;
        s.init(c.text.data(), uint32_t(c.text.size()));
        EXPECT_EQ(s.is_identifier(), c.identifier) << c.text;
        EXPECT_EQ(s.is_ascii_printable(), c.printable) << c.text;
        c_string<128> t;
        t.init(c.text.data(), uint32_t(c.text.size()));
        EXPECT_EQ(t.is_identifier(), c.identifier) << c.text;
        s.release();
        t.release();
    }
}

// ---- failure ------------------------------------------------------------------------------------------

TEST(EngineString, OutOfMemoryReportsTheBlockSizeAndKeepsTheString) {
    s32 s;
    s.init_cstr("0123456789abcdefghij");  // capacity 24
    s_mem_stats before = mem_stats_read();
    // Declared outside the block so that the error can be examined after the normal allocator is
    // back.
    c_error raised;
    {
        allocator_failure fail;
        try {
            // 20 + 10 characters pad to 32; with 24 / 4 = 6 and 8 more that is 46, rounded down to
            // 40. The 16-byte header makes the 56 bytes that the error must report.
            s.append("0123456789", 10);
            FAIL() << "no error";
        } catch (const c_error& e) {
            raised = e;
        }
        // Each of these has to get its new block before it changes the string; otherwise the text
        // check further down would fail.
        EXPECT_THROW(s.insert(0, "0123456789", 10), c_error);
        EXPECT_THROW(s.reserve(100), c_error);
        EXPECT_THROW(s.resize(200), c_error);
    }
    s_mem_stats after = mem_stats_read();
    EXPECT_EQ(after.current_bytes, before.current_bytes);
    // A failed request counts neither as an allocation nor as a free.
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.frees, before.frees);
    EXPECT_EQ(raised.code, E_OOM);
    EXPECT_TRUE(raised.has(ERROR_ARG_NUMBER));
    EXPECT_EQ(raised.number, 40 + 16);
    EXPECT_STREQ(error_message_text(raised, ""), "out of memory: allocating 56 bytes failed");
    EXPECT_EQ(str(s), "0123456789abcdefghij");
    EXPECT_EQ(s.capacity(), 24u);

    // Assignment frees a too-small block first; the string is then left empty and valid.
    {
        allocator_failure fail;
        EXPECT_THROW(s.assign(std::string(50, 'x').data(), 50), c_error);
    }
    EXPECT_EQ(s.length(), 0u);
    expect_valid(s);
    s.release();

    s32 fresh;
    {
        allocator_failure fail;
        try {
            fresh.push_char('x');
            FAIL() << "no error";
        } catch (const c_error& e) {
            // The first block would have been 8 bytes plus the 16-byte header.
            EXPECT_EQ(e.number, 24);
        }
    }
    EXPECT_FALSE(fresh.is_heap());
}

TEST(EngineString, ConcatReleasesItsResultOnFailure) {
    s32 a, b, out;
    a.init_cstr("left-");
    b.init_cstr("right");
    string_concat(out, a, b);
    EXPECT_EQ(str(out), "left-right");
    expect_valid(out);
    out.release();
    s32 e;
    string_concat(out, e, e);
    EXPECT_EQ(out.length(), 0u);
    out.release();
    {
        allocator_failure fail;
        s32 failed;
        // The result string is left empty without a block when the call fails, so the caller has
        // nothing to release.
        EXPECT_THROW(string_concat(failed, a, b), c_error);
        EXPECT_FALSE(failed.is_heap());
        EXPECT_EQ(failed.length(), 0u);
    }
    a.release();
    b.release();
}

// ---- every size behaves the same -----------------------------------------------------------------------

template <class S>
class EngineStringSizes : public ::testing::Test {};
using all_sizes = ::testing::Types<c_string<32>, c_string<64>, c_string<96>, c_string<128>, c_string<256>,
                                   c_string<512>>;
// Runs the typed test once for each object size in the list, so code that depends on the size is
// compiled and checked for each of them.
TYPED_TEST_SUITE(EngineStringSizes, all_sizes);

TYPED_TEST(EngineStringSizes, SameBehaviourInEverySize) {
    using S = TypeParam;
    // The object must be exactly as large as its declared size, with no extra padding.
    static_assert(sizeof(S) == S::object_size);
    int64_t before = current_bytes();
    S s;
    EXPECT_FALSE(s.is_heap());
    EXPECT_STREQ(s.text(), "");
    s.init("hello", 5);
    EXPECT_EQ(s.capacity(), 8u);
    s.append(", world", 7);
    EXPECT_EQ(str(s), "hello, world");
    s.insert(5, "!!", 2);
    EXPECT_EQ(str(s), "hello!!, world");
    s.erase(5, 2);
    s.push_char('.');
    EXPECT_EQ(str(s), "hello, world.");
    EXPECT_EQ(s.find_char('w', 0), 7u);
    s.to_upper();
    EXPECT_EQ(str(s), "HELLO, WORLD.");
    expect_valid(s);
    S t;
    t.init_copy(s);
    EXPECT_TRUE(t.equals(s));
    // The hash depends on the text alone, so a copy in another block must give the same value.
    EXPECT_EQ(hash_words(t.text(), t.length()), hash_words(s.text(), s.length()));
    t.resize(3);
    EXPECT_EQ(str(t), "HEL");
    // "HEL" is a prefix of the other text, and a prefix sorts first.
    EXPECT_TRUE(t.less(s));
    t.clear();
    // clear() empties the text but keeps the block for reuse, unlike release().
    EXPECT_TRUE(t.is_heap());
    EXPECT_EQ(t.length(), 0u);
    expect_valid(t);
    // Strings move by their bytes.
    alignas(8) unsigned char moved[sizeof(S)];
    // After the copy two objects refer to the same block. Just the copy is released below, because
    // releasing both would free the block twice.
    std::memcpy(moved, &s, sizeof(S));
    auto* m = reinterpret_cast<S*>(moved);
    EXPECT_EQ(str(*m), "HELLO, WORLD.");
    m->release();
    t.release();
    EXPECT_EQ(current_bytes(), before);
}

// Lengths and positions are LONGs: a text reaching 2^31 bytes is refused before any allocation.
TEST(EngineStringLimit, TextsStayShorterThanTwoGigabytes) {
    c_string<32> s;
    s.assign("abc", 3);
    const s_mem_stats before = mem_stats_read();
    std::vector<c_error> raised;
    // The first value lies just past 2^31. The second is so near the top of 32 bits that adding
    // the 16-byte header would wrap to 0, so the limit must be checked before such sums are made.
    for (uint32_t capacity : {0x80000001u, 0xFFFFFFF0u}) {
        try {
            s.reserve(capacity);
            ADD_FAILURE() << "no error for " << capacity;
        } catch (const c_error& e) {
            raised.push_back(e);
        }
    }
    const s_mem_stats after = mem_stats_read();
    // An unchanged allocation count shows that the request was refused by the length check and not
    // by the allocator.
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(str(s), "abc");
    for (const c_error& e : raised) {
        EXPECT_EQ(e.code, E_TOOLONG);
        EXPECT_STREQ(error_message_text(e, ""), "string too long");
    }
    s.release();
}


}  // namespace
}  // namespace tl
