// The engine's string class and the text layout it shares with interned names and string lists.
//
// Engine text: a pointer to the first character, preceded by an 8-byte header {u32 length, u32 cached
// hash (0 = not computed)} and followed by zero bytes to the end of the 8-byte word that holds the
// byte after the last character. So every text is also a C string (when it holds no zero byte), and
// equality, order, hashing and copying work on whole 8-byte words without tail handling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tl {

// ---- engine-text layout ---------------------------------------------------------------------------

struct s_text_header {
    uint32_t length;
    uint32_t hash;  // 0 = not computed
};
static_assert(sizeof(s_text_header) == 8);

// Padded size of a text of `length` bytes: always at least one zero byte after the text.
constexpr uint32_t text_padded(uint32_t length) { return (length + 8) & ~uint32_t(7); }
// The same without 32-bit wrap, for growth checks.
constexpr uint64_t text_padded64(uint64_t length) { return (length + 8) & ~uint64_t(7); }

inline const s_text_header* text_header(const char* text) {
    return reinterpret_cast<const s_text_header*>(text - sizeof(s_text_header));
}
inline s_text_header* text_header(char* text) {
    return reinterpret_cast<s_text_header*>(text - sizeof(s_text_header));
}
inline uint32_t text_length(const char* text) { return text_header(text)->length; }
inline uint32_t text_cached_hash(const char* text) { return text_header(text)->hash; }

// Word i of a padded text (little-endian host: byte 0 is the low byte).
inline uint64_t text_word(const char* text, size_t i) {
    uint64_t w;
    std::memcpy(&w, text + 8 * i, 8);
    return w;
}

// Zero the bytes from `length` to the end of the word that ends at `padded` (a multiple of 8).
inline void text_pad_tail(char* text, uint32_t length, uint32_t padded) {
    if (padded > length) std::memset(text + length, 0, padded - length);
}

// Copy the padded words of a text (padded is a multiple of 8); the areas do not overlap.
void text_copy_words(char* dst, const char* src, uint32_t padded);

// The shared empty engine text (header {0, 0}, one zero word). Never written.
const char* empty_text();

// ---- hashing --------------------------------------------------------------------------------------

// MurmurHash64A with seed 0xdeadbeefdeadbeef over `padded / 8` little-endian words, the padded
// byte count standing for the length, folded to 32 bits (low half XOR high half).
uint32_t hash_padded_words(const void* words, uint32_t padded);
// hash_padded_words of one word (padded 8), inline for keys hashed on every lookup.
inline uint32_t hash_padded_word(uint64_t k) {
    constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
    constexpr int r = 47;
    uint64_t h = 0xdeadbeefdeadbeefull ^ (8 * m);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return uint32_t(h ^ (h >> 32));
}
// Hash of a text of `length` bytes whose padding is zero (it need not carry a header).
inline uint32_t hash_words(const char* text, uint32_t length) {
    return hash_padded_words(text, text_padded(length));
}
// Hash of an engine text: its cached hash when not 0, else computed (and not stored).
uint32_t symbol_hash(const char* text);

// ---- order and equality -----------------------------------------------------------------------------
// Texts with explicit lengths; the padding must be zero. The cached hash is never consulted.

bool text_equal(const char* a, uint32_t la, const char* b, uint32_t lb);
// Unsigned byte order, a proper prefix first: -1, 0 or 1.
int text_compare(const char* a, uint32_t la, const char* b, uint32_t lb);
// Engine texts (lengths from their headers).
inline bool text_equal(const char* a, const char* b) {
    return text_equal(a, text_length(a), b, text_length(b));
}
inline int text_compare(const char* a, const char* b) {
    return text_compare(a, text_length(a), b, text_length(b));
}

// ---- c_string<N> ------------------------------------------------------------------------------------
//
// N bytes, two forms told apart by the last byte:
//   inside (last byte 0): bytes 0-7 are the header of a text held at offset 8 (only the empty text is
//     ever left there by the operations below); an all-zero object is the empty string.
//   heap (last byte non-zero): u32 length at 0, text pointer at 8, u32 capacity at 16, last word -1.
// The heap block is capacity + 16 bytes: the header, then the text at block + 8.
// The object holds no pointer into itself, so moving its bytes moves the string; copying the bytes
// without moving them would give one block two owners (use init_copy / assign_string).
// No constructor or destructor does any work: `init*` construct over raw storage, `release` destroys.

template <uint32_t N>
class alignas(8) c_string {
    static_assert(N == 32 || N == 64 || N == 96 || N == 128 || N == 256 || N == 512,
                  "engine strings come in 32, 64, 96, 128, 256 and 512 bytes");

public:
    static constexpr uint32_t object_size = N;
    static constexpr uint32_t not_found = 0xFFFFFFFFu;

    // ---- reading (both forms) ----
    uint32_t length() const { return load32(0); }
    bool empty() const { return length() == 0; }
    bool is_heap() const { return bytes_[N - 1] != 0; }
    // Heap capacity in bytes (0 in the inside form).
    uint32_t capacity() const { return is_heap() ? load32(16) : 0; }
    const char* text() const { return is_heap() ? heap_text() : reinterpret_cast<const char*>(bytes_ + 8); }
    char* text() { return is_heap() ? heap_text() : reinterpret_cast<char*>(bytes_ + 8); }
    const char* char_at(uint32_t i) const { return text() + i; }
    char* char_at(uint32_t i) { return text() + i; }

    // ---- construction and destruction ----
    void init(const char* text, uint32_t len);  // a heap block of exactly P(len), even for short texts
    void init_cstr(const char* s);
    void init_copy(const c_string& other);
    void release();  // frees the block; the object becomes all zero

    // ---- storing ----
    void clear();                        // length 0; a heap block stays
    void reserve_discard(uint32_t cap);  // capacity >= cap; a new block drops the text
    void reserve(uint32_t cap);          // capacity >= cap keeping the text
    void assign(const char* text, uint32_t len);
    void assign_cstr(const char* s);
    void assign_text(const char* engine_text);
    void assign_string(const c_string& other);
    void assign_fill(char c, uint32_t n);
    void append(const char* text, uint32_t len);
    void append_cstr(const char* s);
    void append_text(const char* engine_text);
    void push_char(char c);
    void append_fill(uint32_t n, char c);
    void insert(uint32_t pos, const char* text, uint32_t len);
    void insert_cstr(uint32_t pos, const char* s);
    void insert_fill(uint32_t pos, uint32_t n, char c);
    void replace(uint32_t pos, uint32_t count, const char* text, uint32_t len);
    void overwrite(uint32_t pos, const char* text, uint32_t len);
    void erase(uint32_t pos, uint32_t n);
    // New bytes between the old and the new length are not initialised.
    void resize(uint32_t n);
    // As resize, but a string is always left with a heap block (an inside-form string resized
    // to 0 gets an 8-byte block).
    void resize_heap(uint32_t n);
    void set_length(uint32_t n);  // n <= length
    void trim_leading(bool white);   // white: white-space class; else blanks (space, tab)
    void trim_trailing(bool white);
    void remove_escapes(const char* engine_text_set);
    void to_upper();
    void to_lower();
    void swap(c_string& other);

    // ---- searching: positions, or not_found ----
    uint32_t find_char(char c, uint32_t from) const;
    uint32_t find_last_char(char c, uint32_t from) const;
    uint32_t find(const char* s, uint32_t from) const;
    uint32_t find_any(const char* set, uint32_t from) const;
    uint32_t find_nonspace(uint32_t from) const;

    // ---- comparing ----
    bool equals(const c_string& other) const { return text_equal(text(), length(), other.text(), other.length()); }
    bool equals_cstr(const char* s) const { return std::strcmp(text(), s) == 0; }
    int compare(const c_string& other) const { return text_compare(text(), length(), other.text(), other.length()); }
    bool less(const c_string& other) const { return compare(other) < 0; }
    bool is_identifier() const;
    bool is_ascii_printable() const;

    // ---- internal members (public for the containers that relocate strings) ----
    static char* alloc_block(uint32_t cap);             // returns the text address (block + 8)
    static void free_block(char* text, uint32_t cap);

private:
    unsigned char bytes_[N] = {};

    uint32_t load32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, bytes_ + at, 4);
        return v;
    }
    void store32(size_t at, uint32_t v) { std::memcpy(bytes_ + at, &v, 4); }
    char* heap_text() const {
        char* p;
        std::memcpy(&p, bytes_ + 8, sizeof p);
        return p;
    }
    void set_heap(char* text, uint32_t len, uint32_t cap);
    void set_len(uint32_t len);
    void grow_block(uint32_t need);
    void make_heap(const char* text, uint32_t len, uint32_t cap);
    void pad_tail(uint32_t len, uint32_t padded) { text_pad_tail(text(), len, padded); }
    char* make_room(uint32_t pos, uint32_t n, const char*& src);
    void set_resized(uint32_t n);
};

extern template class c_string<32>;
extern template class c_string<64>;
extern template class c_string<96>;
extern template class c_string<128>;
extern template class c_string<256>;
extern template class c_string<512>;

static_assert(sizeof(c_string<32>) == 32 && sizeof(c_string<512>) == 512);
// Containers relocate strings by copying their bytes and make arrays of them by zero-filling.
static_assert(std::is_trivially_copyable_v<c_string<32>> && std::is_trivially_destructible_v<c_string<32>>);

// ---- STRING element helpers -----------------------------------------------------------------------

inline bool string_eq(const c_string<32>& a, const c_string<32>& b) { return a.equals(b); }
inline bool string_ne(const c_string<32>& a, const c_string<32>& b) { return !a.equals(b); }
inline bool string_lt(const c_string<32>& a, const c_string<32>& b) { return a.compare(b) < 0; }
inline bool string_le(const c_string<32>& a, const c_string<32>& b) { return a.compare(b) <= 0; }
inline bool string_gt(const c_string<32>& a, const c_string<32>& b) { return a.compare(b) > 0; }
inline bool string_ge(const c_string<32>& a, const c_string<32>& b) { return a.compare(b) >= 0; }
// Constructs `out` (raw storage, not aliasing a or b) as a + b; on failure `out` is released.
void string_concat(c_string<32>& out, const c_string<32>& a, const c_string<32>& b);

// ---- seams ----------------------------------------------------------------------------------------

// The byte allocator behind text blocks (malloc by default; blocks are released with free);
// tests replace it to simulate exhaustion. nullptr restores malloc.
using text_block_allocator = void* (*)(size_t);
void set_text_block_allocator(text_block_allocator allocator);

// The compiler's reserved words (and BREAK, CONTINUE), compared byte for byte.
bool is_reserved_word(const char* text, uint32_t length);

}  // namespace tl
