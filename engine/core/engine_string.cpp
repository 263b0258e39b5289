/*
 * Implements the engine's string: a fixed-size object that can own a heap block holding an 8-byte
 * header (length and cached hash) followed by the text. Text is zero-padded to whole 8-byte words,
 * and hashing, equality and ordering read those words, so edits must restore the padding as well
 * as the length. Edits that need space obtain it through reserve_discard, reserve or make_room,
 * write the bytes, clear the tail and finish in set_len, which drops the cached hash. Edits that
 * keep the length reset the hash themselves. Blocks are released by explicit calls to release.
 */
#include "core/engine_string.h"

#include "core/char_tables.h"
#include "core/error.h"
#include "core/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace tl {

namespace {

// Texts stay shorter than 2^31 bytes, so that every length and position fits a LONG.
constexpr uint64_t max_capacity = 0x80000000u;

// Null selects malloc. Relaxed order is enough because only the pointer itself is passed between
// threads.
std::atomic<text_block_allocator> block_allocator{nullptr};

bool is_white(unsigned char c) { return char_is_space(c); }
bool is_blank(unsigned char c) { return char_has_class(c, CHAR_BLANK); }

// A capacity large enough for `need` bytes, or E_TOOLONG past the longest text.
uint32_t checked_capacity(uint64_t need) {
    if (need > max_capacity) raise_error(E_TOOLONG);
    return uint32_t(need);
}

uint32_t checked_cstr_length(const char* s) {
    size_t n = std::strlen(s);
    // The margin of 8 leaves space for padding, and the test runs on the size_t before it is
    // narrowed.
    if (n > max_capacity - 8) raise_error(E_TOOLONG);
    return uint32_t(n);
}

// Requested capacities become whole words, never below the padded size of `length`.
uint32_t round_capacity(uint32_t cap, uint32_t length) {
    // Computed in 64 bits so that a cap near 2^32 cannot wrap; a cap of 13 becomes 16.
    uint64_t c = (uint64_t(cap) + 7) & ~uint64_t(7);
    return checked_capacity(std::max<uint64_t>(c, text_padded64(length)));
}

// Growth: about a quarter of the old capacity plus 8 bytes, at least `need`.
uint32_t grown_capacity(uint32_t need, uint32_t old_cap) {
    // Rounding down removes at most 7 of the 8 bytes added, so the result is never below need. For
    // need 48 and old capacity 40: 48 + 10 + 8 = 66, rounded to 64.
    uint64_t c = (uint64_t(need) + old_cap / 4 + 8) & ~uint64_t(7);
    return uint32_t(std::min<uint64_t>(c, max_capacity));
}

bool points_into(const char* p, const char* base, uint32_t len) {
    // std::less orders pointers into unrelated objects too, where the plain operators give no
    // guaranteed answer.
    return len > 0 && std::less_equal<const char*>()(base, p) && std::less<const char*>()(p, base + len);
}

bool overlaps(const char* a, uint32_t la, const char* b, uint32_t lb) {
    return la > 0 && lb > 0 && std::less<const char*>()(a, b + lb) && std::less<const char*>()(b, a + la);
}

constexpr std::string_view reserved_words[] = {
    "AND",        "BEGIN",   "CASE",     "COMMON",  "COMPILE_OPT", "DO",       "ELSE",
    "END",        "ENDCASE", "ENDELSE",  "ENDFOR",  "ENDFOREACH",  "ENDIF",    "ENDREP",
    "ENDSWITCH",  "ENDWHILE", "EQ",      "FOR",     "FOREACH",     "FORWARD_FUNCTION",
    "FUNCTION",   "GE",      "GOTO",     "GT",      "IF",          "INHERITS", "LE",
    "LT",         "MOD",     "NE",       "NOT",     "OF",          "ON_IOERROR", "OR",
    "PRO",        "REPEAT",  "SWITCH",   "THEN",    "UNTIL",       "WHILE",    "XOR",
    "BREAK",      "CONTINUE",
};
// A missing comma would silently join two neighbouring literals into one word; the count catches
// that.
static_assert(std::size(reserved_words) == 43);

// Eight zero bytes stand where a header would be and eight more form the text, so the empty text
// has the same layout as a block.
alignas(8) const char empty_text_storage[16] = {};

}  // namespace

// ---- layout, hashing, order ------------------------------------------------------------------------

void text_copy_words(char* dst, const char* src, uint32_t padded) { std::memcpy(dst, src, padded); }

const char* empty_text() { return empty_text_storage + 8; }

// Hashes whole words, including the zeros after the text, so equal texts agree only if their
// padding is clean. The seed uses the padded size, not the length: texts that differ only in
// trailing NUL bytes within the same padded size share a hash.
uint32_t hash_padded_words(const void* words, uint32_t padded) {
    constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
    constexpr int r = 47;
    const char* p = static_cast<const char*>(words);
    uint64_t h = 0xdeadbeefdeadbeefull ^ (uint64_t(padded) * m);
    for (uint32_t i = 0; i < padded / 8; ++i) {
        uint64_t k = text_word(p, i);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return uint32_t(h ^ (h >> 32));
}

// Zero means that no hash is cached. The computed value is returned without being stored.
uint32_t symbol_hash(const char* text) {
    uint32_t cached = text_cached_hash(text);
    return cached != 0 ? cached : hash_words(text, text_length(text));
}

// Word 0 can be read before the lengths are compared because even an empty text has one padded
// word. Most unequal texts are expected to differ there or in length, before the loop is reached.
bool text_equal(const char* a, uint32_t la, const char* b, uint32_t lb) {
    if (text_word(a, 0) != text_word(b, 0) || la != lb) return false;
    uint32_t words = text_padded(la) / 8;
    for (uint32_t i = 1; i < words; ++i)
        if (text_word(a, i) != text_word(b, i)) return false;
    return true;
}

int text_compare(const char* a, uint32_t la, const char* b, uint32_t lb) {
    // Words read big-endian compare as their bytes do, unsigned and in text order.
    uint32_t words = std::min(text_padded(la), text_padded(lb)) / 8;
    for (uint32_t i = 0; i < words; ++i) {
        uint64_t wa = __builtin_bswap64(text_word(a, i));
        uint64_t wb = __builtin_bswap64(text_word(b, i));
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    // Reached only when all shared words match. "ab" against "abc" is settled earlier, by a
    // padding zero against 'c'; "ab" against "ab" plus a NUL byte is settled here.
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// The comparison is exact and the list is in upper case: "END" matches, "end" does not.
bool is_reserved_word(const char* text, uint32_t length) {
    std::string_view word(text, length);
    for (std::string_view r : reserved_words)
        if (r == word) return true;
    return false;
}

// free_block hands blocks to std::free whichever allocator made them, so an installed allocator
// must return memory that std::free accepts.
void set_text_block_allocator(text_block_allocator allocator) {
    block_allocator.store(allocator, std::memory_order_relaxed);
}

// ---- c_string<N>: blocks ------------------------------------------------------------------------------

template <uint32_t N>
char* c_string<N>::alloc_block(uint32_t cap) {
    // Eight bytes of header in front, cap bytes of text and eight more behind. The caller gets the
    // address of the text, not of the block.
    size_t bytes = size_t(cap) + 16;
    text_block_allocator allocator = block_allocator.load(std::memory_order_relaxed);
    void* area = allocator ? allocator(bytes) : std::malloc(bytes);
    if (!area) raise_error_number(E_OOM, int64_t(bytes));
    mem_account_alloc(int64_t(bytes));
    return static_cast<char*>(area) + 8;
}

// cap must be the capacity the block was allocated with, or the memory accounting drifts.
template <uint32_t N>
void c_string<N>::free_block(char* text, uint32_t cap) {
    mem_account_free(int64_t(cap) + 16);
    std::free(text - 8);
}

// Overwrites the object's fields without freeing a block it already held, and does not write the
// block's header; callers deal with both.
template <uint32_t N>
void c_string<N>::set_heap(char* text, uint32_t len, uint32_t cap) {
    store32(0, len);
    store32(4, 0);
    std::memcpy(bytes_ + 8, &text, sizeof text);
    store32(16, cap);
    std::memset(bytes_ + N - 8, 0xFF, 8);
}

template <uint32_t N>
void c_string<N>::set_len(uint32_t len) {
    store32(0, len);
    // Every edit ends here; a block kept for new text must not keep the old text's hash.
    if (is_heap()) *text_header(heap_text()) = {len, 0};
}

// The object's fields change last, so text may be this object's own inline text, as it is in
// reserve.
template <uint32_t N>
void c_string<N>::make_heap(const char* text, uint32_t len, uint32_t cap) {
    char* t = alloc_block(cap);
    *text_header(t) = {len, 0};
    // Zero the last word first: the copy may end inside it.
    std::memset(t + text_padded(len) - 8, 0, 8);
    if (len) std::memcpy(t, text, len);
    set_heap(t, len, cap);
}

template <uint32_t N>
void c_string<N>::grow_block(uint32_t need) {
    char* old = heap_text();
    uint32_t old_cap = capacity();
    uint32_t len = length();
    uint32_t cap = grown_capacity(need, old_cap);
    char* t = alloc_block(cap);
    // The header is copied along with its hash, which stays valid because the text does not change
    // here.
    std::memcpy(t - 8, old - 8, size_t(text_padded(len)) + 8);
    free_block(old, old_cap);
    set_heap(t, len, cap);
}

// Opens n bytes at pos (moving the rest right), growing by the rule; the new bytes are left for
// the caller. `src` is moved along when it points into the text and the text moves.
template <uint32_t N>
char* c_string<N>::make_room(uint32_t pos, uint32_t n, const char*& src) {
    uint32_t len = length();
    // Added in 64 bits, so two large lengths give E_TOOLONG and do not wrap to a small need.
    uint32_t need = checked_capacity(text_padded64(uint64_t(len) + n));
    bool heap = is_heap();
    uint32_t old_cap = capacity();
    if (!heap || old_cap < need) {
        // The new block is taken before the old one goes, so a failure leaves the string as it was.
        char* old = text();
        // The first move to the heap takes exactly what is needed; only later growth adds slack.
        // An inline string moves to the heap here even when n is 0.
        uint32_t cap = heap ? grown_capacity(need, old_cap) : need;
        char* t = alloc_block(cap);
        std::memcpy(t - 8, old - 8, size_t(text_padded(len)) + 8);
        text_header(t)->hash = 0;
        // Must come before the old block is freed: the offset of src is measured against the old
        // text.
        if (points_into(src, old, len)) src = t + (src - old);
        if (heap) free_block(old, old_cap);
        set_heap(t, len, cap);
    }
    char* t = text();
    // The two ranges overlap whenever more than n bytes move, hence memmove. At pos == len, an
    // append, there is nothing to shift.
    if (pos < len) std::memmove(t + pos + n, t + pos, len - pos);
    pad_tail(len + n, text_padded(len + n));
    set_len(len + n);
    return t + pos;
}

// ---- c_string<N>: construction -----------------------------------------------------------------------

template <uint32_t N>
void c_string<N>::init(const char* text, uint32_t len) {
    // Does not release an earlier block, so it is for a string that owns none.
    make_heap(text, len, checked_capacity(text_padded64(len)));
}

template <uint32_t N>
void c_string<N>::init_cstr(const char* s) {
    init(s, checked_cstr_length(s));
}

template <uint32_t N>
void c_string<N>::init_copy(const c_string& other) {
    init(other.text(), other.length());
}

// Zeroing the object leaves an empty inline string, so a second release does nothing.
template <uint32_t N>
void c_string<N>::release() {
    if (is_heap()) free_block(heap_text(), capacity());
    std::memset(bytes_, 0, N);
}

// ---- c_string<N>: storing -------------------------------------------------------------------------------

template <uint32_t N>
void c_string<N>::clear() {
    set_len(0);
    std::memset(text(), 0, 8);
}

template <uint32_t N>
void c_string<N>::reserve_discard(uint32_t cap) {
    // When the block is large enough the old text stays in place, which lets assign take its
    // source from that text.
    if (is_heap() && capacity() >= cap) return;
    uint32_t c = round_capacity(cap, 0);
    // The old block goes first; should the new one fail, the string is left empty and valid.
    release();
    char* t = alloc_block(c);
    *text_header(t) = {0, 0};
    std::memset(t, 0, 8);
    set_heap(t, 0, c);
}

template <uint32_t N>
void c_string<N>::reserve(uint32_t cap) {
    if (is_heap()) {
        // grow_block adds its own slack on top of the rounded capacity, so the block can end up
        // larger than asked.
        if (capacity() < cap) grow_block(round_capacity(cap, length()));
        return;
    }
    make_heap(text(), length(), round_capacity(cap, length()));
}

template <uint32_t N>
void c_string<N>::assign(const char* text, uint32_t len) {
    // Checked before anything is discarded, so E_TOOLONG leaves the old text intact.
    uint32_t padded = checked_capacity(text_padded64(len));
    reserve_discard(padded);
    char* t = this->text();
    // The source may lie within this very text (its block is then large enough to stay).
    if (len) std::memmove(t, text, len);
    pad_tail(len, padded);
    set_len(len);
}

template <uint32_t N>
void c_string<N>::assign_cstr(const char* s) {
    assign(s, checked_cstr_length(s));
}

// Copies whole padded words, so the source must be a padded engine text; its zeros come along and
// no pad_tail is needed.
template <uint32_t N>
void c_string<N>::assign_text(const char* engine_text) {
    uint32_t len = text_length(engine_text);
    uint32_t padded = text_padded(len);
    reserve_discard(padded);
    std::memmove(text(), engine_text, padded);
    set_len(len);
}

template <uint32_t N>
void c_string<N>::assign_string(const c_string& other) {
    if (&other == this) return;
    assign_text(other.text());
}

template <uint32_t N>
void c_string<N>::assign_fill(char c, uint32_t n) {
    uint32_t padded = checked_capacity(text_padded64(n));
    reserve_discard(padded);
    char* t = text();
    std::memset(t, c, n);
    pad_tail(n, padded);
    set_len(n);
}

// The source may be part of this string: make_room redirects src if the text moves, and the new
// bytes start past the old text, so the ranges stay apart. Appending a string to itself doubles
// it.
template <uint32_t N>
void c_string<N>::append(const char* text, uint32_t len) {
    const char* src = text;
    char* at = make_room(length(), len, src);
    if (len) std::memcpy(at, src, len);
}

template <uint32_t N>
void c_string<N>::append_cstr(const char* s) {
    append(s, checked_cstr_length(s));
}

template <uint32_t N>
void c_string<N>::append_text(const char* engine_text) {
    append(engine_text, text_length(engine_text));
}

template <uint32_t N>
void c_string<N>::push_char(char c) {
    append(&c, 1);
}

template <uint32_t N>
void c_string<N>::append_fill(uint32_t n, char c) {
    // There is no source to follow, and a null pointer is never taken as lying inside the text.
    const char* none = nullptr;
    char* at = make_room(length(), n, none);
    std::memset(at, c, n);
}

template <uint32_t N>
void c_string<N>::insert(uint32_t pos, const char* text, uint32_t len) {
    if (len == 0) return;
    // Take "abcd" with its own "cd" inserted at 1: opening the gap moves "cd" from 2 to 4, while
    // the source would still point at 2. The nested call gets a source outside this text, so it
    // goes no deeper.
    if (overlaps(text, len, this->text(), length())) {
        // Inserting bytes of itself: the move would shift the source, so copy it aside first.
        c_string<32> aside;
        aside.init(text, len);
        try {
            insert(pos, aside.text(), len);
        } catch (...) {
            aside.release();
            throw;
        }
        aside.release();
        return;
    }
    const char* src = text;
    char* at = make_room(pos, len, src);
    std::memcpy(at, src, len);
}

template <uint32_t N>
void c_string<N>::insert_cstr(uint32_t pos, const char* s) {
    insert(pos, s, checked_cstr_length(s));
}

template <uint32_t N>
void c_string<N>::insert_fill(uint32_t pos, uint32_t n, char c) {
    if (n == 0) return;
    const char* none = nullptr;
    char* at = make_room(pos, n, none);
    std::memset(at, c, n);
}

// Overwrites the bytes both sides have, then erases the surplus or inserts the rest. Replacing 2
// bytes at 1 of "abcdef" with "XYZ" writes "XY", then inserts "Z" at 3: "aXYZdef".
template <uint32_t N>
void c_string<N>::replace(uint32_t pos, uint32_t count, const char* text, uint32_t len) {
    if (len <= count) {
        overwrite(pos, text, len);
        erase(pos + len, count - len);
    } else {
        overwrite(pos, text, count);
        insert(pos + count, text + count, len - count);
    }
}

// The range must lie within the current text. Length and padding do not change, so set_len is not
// called and the hash is reset here.
template <uint32_t N>
void c_string<N>::overwrite(uint32_t pos, const char* text, uint32_t len) {
    if (len == 0) return;
    std::memmove(this->text() + pos, text, len);
    if (is_heap()) text_header(heap_text())->hash = 0;
}

template <uint32_t N>
void c_string<N>::erase(uint32_t pos, uint32_t n) {
    uint32_t len = length();
    if (pos >= len || n == 0) return;
    // Clamped to the end of the text: erase(4, 10) on "abcdef" removes 2 bytes.
    uint32_t k = std::min(n, len - pos);
    char* t = text();
    std::memmove(t + pos, t + pos + k, len - pos - k);
    // Clears up to the old padded size, so no bytes of the longer text remain in words past the
    // new end.
    pad_tail(len - k, text_padded(len));
    set_len(len - k);
}

template <uint32_t N>
void c_string<N>::set_resized(uint32_t n) {
    pad_tail(n, text_padded(n));
    set_len(n);
}

// Any n above 0 leaves the string on the heap. The first move there zeroes the whole block; with
// an existing block only the tail past n is cleared, and bytes gained by growing are not written
// here.
template <uint32_t N>
void c_string<N>::resize(uint32_t n) {
    if (n == 0) {
        clear();
        return;
    }
    uint32_t need = checked_capacity(text_padded64(n));
    if (is_heap()) {
        if (capacity() < need) grow_block(need);
        set_resized(n);
        return;
    }
    // An inline text longer than n is cut here, so the copy cannot exceed the new length.
    uint32_t keep = std::min(length(), n);
    char* t = alloc_block(need);
    *text_header(t) = {n, 0};
    std::memset(t, 0, need);
    if (keep) std::memcpy(t, text(), keep);
    set_heap(t, n, need);
}

// resize(0) would leave an inline string inline; this makes sure that a block exists afterwards.
template <uint32_t N>
void c_string<N>::resize_heap(uint32_t n) {
    if (n == 0 && !is_heap()) {
        make_heap("", 0, 8);
        return;
    }
    resize(n);
}

// Allocates nothing: the string must already have room for n bytes and their padding.
template <uint32_t N>
void c_string<N>::set_length(uint32_t n) {
    set_len(n);
    pad_tail(n, text_padded(n));
}

template <uint32_t N>
void c_string<N>::trim_leading(bool white) {
    uint32_t len = length();
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text());
    uint32_t k = 0;
    while (k < len && (white ? is_white(t[k]) : is_blank(t[k]))) ++k;
    if (k == 0) return;
    if (k == len)
        clear();
    else
        erase(0, k);
}

template <uint32_t N>
void c_string<N>::trim_trailing(bool white) {
    uint32_t len = length();
    char* t = text();
    uint32_t i = len;
    while (i > 0) {
        unsigned char c = static_cast<unsigned char>(t[i - 1]);
        if (!(white ? is_white(c) : is_blank(c))) break;
        // Zeroing each byte as it is dropped keeps the padding clean, so no pad_tail is needed.
        t[--i] = 0;
    }
    if (i != len) set_len(i);
}

// Works in place, as j never passes i. With a backslash in the set, a\\b becomes a\b, because the
// second backslash is kept unexamined. An escape that is the last byte is simply dropped.
template <uint32_t N>
void c_string<N>::remove_escapes(const char* engine_text_set) {
    uint32_t set_len_ = text_length(engine_text_set);
    uint32_t len = length();
    char* t = text();
    uint32_t i = 0, j = 0;
    while (i < len) {
        if (std::memchr(engine_text_set, t[i], set_len_)) {
            // Drop the escape; the byte after it stays as it is, unexamined.
            ++i;
            if (i < len) t[j++] = t[i++];
        } else {
            t[j++] = t[i++];
        }
    }
    // Nothing was removed, so the text and its cached hash still hold.
    if (j == len) return;
    pad_tail(j, text_padded(len));
    set_len(j);
}

template <uint32_t N>
void c_string<N>::to_upper() {
    uint32_t len = length();
    char* t = text();
    for (uint32_t i = 0; i < len; ++i) t[i] = char(char_to_upper(static_cast<unsigned char>(t[i])));
    // Same length and padding, but different bytes: only the hash has to go.
    if (is_heap()) text_header(t)->hash = 0;
}

template <uint32_t N>
void c_string<N>::to_lower() {
    uint32_t len = length();
    char* t = text();
    for (uint32_t i = 0; i < len; ++i) t[i] = char(char_to_lower(static_cast<unsigned char>(t[i])));
    if (is_heap()) text_header(t)->hash = 0;
}

// Exchanges the objects' bytes, not the blocks, so it allocates nothing. Pointers into heap text
// stay valid but now belong to the other string; pointers into inline text see the other string's
// bytes.
template <uint32_t N>
void c_string<N>::swap(c_string& other) {
    unsigned char tmp[N];
    std::memcpy(tmp, bytes_, N);
    std::memcpy(bytes_, other.bytes_, N);
    std::memcpy(other.bytes_, tmp, N);
}

// ---- c_string<N>: searching ----------------------------------------------------------------------------

template <uint32_t N>
uint32_t c_string<N>::find_char(char c, uint32_t from) const {
    uint32_t len = length();
    // Also keeps len - from below from wrapping when from is past the end.
    if (from >= len) return not_found;
    const char* t = text();
    const void* p = std::memchr(t + from, c, len - from);
    return p ? uint32_t(static_cast<const char*>(p) - t) : not_found;
}

template <uint32_t N>
uint32_t c_string<N>::find_last_char(char c, uint32_t from) const {
    uint32_t len = length();
    const char* t = text();
    // from is the lowest position considered, not the starting point. i stays one above the index
    // tested, so the unsigned counter cannot wrap at 0.
    for (uint32_t i = len; i > from; --i)
        if (t[i - 1] == c) return i - 1;
    return not_found;
}

template <uint32_t N>
uint32_t c_string<N>::find(const char* s, uint32_t from) const {
    if (from >= length()) return not_found;
    const char* t = text();
    // Relies on a zero byte after the text. A NUL inside the text ends the search early, and an
    // empty s is found at from.
    const char* p = std::strstr(t + from, s);
    return p ? uint32_t(p - t) : not_found;
}

template <uint32_t N>
uint32_t c_string<N>::find_any(const char* set, uint32_t from) const {
    uint32_t len = length();
    const char* t = text();
    // The set's terminator is not counted, so a NUL byte in the text is not a match.
    size_t set_len_ = std::strlen(set);
    for (uint32_t i = from; i < len; ++i)
        if (std::memchr(set, t[i], set_len_)) return i;
    return not_found;
}

template <uint32_t N>
uint32_t c_string<N>::find_nonspace(uint32_t from) const {
    uint32_t len = length();
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text());
    for (uint32_t i = from; i < len; ++i)
        if (!is_white(t[i])) return i;
    return not_found;
}

// ---- c_string<N>: predicates ----------------------------------------------------------------------------

template <uint32_t N>
bool c_string<N>::is_identifier() const {
    uint32_t len = length();
    if (len == 0) return false;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text());
    if (!char_has_class(t[0], CHAR_IDENT_FIRST)) return false;
    for (uint32_t i = 1; i < len; ++i)
        if (!char_has_class(t[i], CHAR_IDENT)) return false;
    // Reserved words are listed in upper case, so a lower-case spelling passes this test.
    return !is_reserved_word(text(), len);
}

template <uint32_t N>
bool c_string<N>::is_ascii_printable() const {
    uint32_t len = length();
    // Read as signed, bytes from 0x80 up are negative, so the single comparison rejects them along
    // with the control characters. An empty text gives true.
    const signed char* t = reinterpret_cast<const signed char*>(text());
    for (uint32_t i = 0; i < len; ++i)
        if (t[i] <= 31) return false;
    return true;
}

// The member bodies are in this source file, so only the sizes instantiated here can be linked
// from elsewhere.
template class c_string<32>;
template class c_string<64>;
template class c_string<96>;
template class c_string<128>;
template class c_string<256>;
template class c_string<512>;

void string_concat(c_string<32>& out, const c_string<32>& a, const c_string<32>& b) {
    // out is emptied before a and b are read, so it must be a different object from both.
    out = c_string<32>{};
    try {
        out.assign(a.text(), a.length());
        out.append(b.text(), b.length());
    } catch (...) {
        // Frees what assign had already taken, so after a failure the caller has nothing to
        // release.
        out.release();
        throw;
    }
}

}  // namespace tl
