/*
 * Finds the subscripts of an array's nonzero elements and, when a complement variable is passed,
 * of its zero elements too. sf_where chooses the index type and, by element count, the path:
 * where_single scans once into scratch lists and copies them out, while where_two_passes packs one
 * bit per element and then turns the bits into subscripts. The two passes share a vector of
 * s_where_part records: the pack kernels leave counts in it, a running sum turns the counts into
 * output positions, and the emitters start writing there. So the packing must be complete before
 * the sum, and the sum before the emitters run. Both paths fill an s_where_outcome, from which
 * sf_where stores the outputs last.
 */
#include "arrays/where.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/elem_types.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/scoped_cell.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "ops/driver_helpers.h"

#include <cstring>
#include <vector>

namespace tl {

const char* const kw_where[] = {"complement",     "l64",            "ncomplement",    "null",
                                "tpool_max_elts", "tpool_min_elts", "tpool_nothread", nullptr};

namespace {

// Each value is the position of its keyword in kw_where, so a change to the order of that list
// must be made here too.
enum : int32_t { KW_COMPLEMENT = 0, KW_L64 = 1, KW_NCOMPLEMENT = 2, KW_NULL = 3, KW_TPOOL_NOTHREAD = 6 };

// Tags of the element kinds beyond the numbers.
struct handle_tag {
    using value = s_heap_handle;
};
struct text_tag {
    using value = c_string<32>;
};

// The one definition of "nonzero" for both paths. A floating NaN passes because it compares
// unequal to 0, and -0.0 fails. A string is judged by its length alone: "0" and " " are nonzero,
// an empty one is zero.
template <class V>
inline bool is_nonzero(const V& x) {
    if constexpr (std::is_same_v<V, s_complex> || std::is_same_v<V, s_dcomplex>)
        return x.re != 0 || x.im != 0;
    else if constexpr (std::is_same_v<V, s_heap_handle>)
        return x.id != 0;
    else if constexpr (std::is_same_v<V, c_string<32>>) {
        uint32_t length;
        std::memcpy(&length, &x, sizeof length);  // the length word leads the object
        return length != 0;
    } else
        return x != 0;
}

// The ascending positions of the bits of one byte that match; the first count entries are
// meaningful and the rest hold 8. For byte 0x05 the set table has count 2 and positions 0, 2; the
// clear table has count 6 and positions 1, 3, 4, 5, 6, 7.
struct s_bit_positions {
    int32_t count;
    int32_t at[8];
};

constexpr std::array<int32_t, 256> make_bit_counts() {
    std::array<int32_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k) t[size_t(b)] += (b >> k) & 1;
    return t;
}

constexpr std::array<s_bit_positions, 256> make_positions(bool set) {
    std::array<s_bit_positions, 256> t{};
    for (int b = 0; b < 256; ++b) {
        s_bit_positions& p = t[size_t(b)];
        for (int k = 0; k < 8; ++k) p.at[k] = 8;
        for (int k = 0; k < 8; ++k)
            if ((((b >> k) & 1) != 0) == set) p.at[p.count++] = k;
    }
    return t;
}

constexpr auto bit_count_table = make_bit_counts();
constexpr auto set_bit_positions = make_positions(true);
constexpr auto clear_bit_positions = make_positions(false);

// The pack pass writes its counts here and the emit pass reads its start positions back from the
// same record. Part p must therefore run under the same worker index in both passes, or it would
// write its subscripts into another part's range.
s_where_part& own_record(const kernel_args* k) {
    auto* records = reinterpret_cast<s_where_part*>(k->extra);
    return records[k->worker ? k->worker->index : 0];
}

// Turns the bytes of one part into subscripts by table lookup. The part's first element must be a
// multiple of 8, since f / 8 picks its first byte: with f = 16 it starts at byte 2, and the value
// 0x05 there yields the subscripts 16 and 18.
template <class I>
void emit(const kernel_args* k) {
    const int64_t c = k->count, f = k->first;
    const auto* bits = static_cast<const uint8_t*>(k->a) + f / 8;
    s_where_part& r = own_record(k);
    // After the join the record holds how many matches all earlier parts have, so the parts write
    // to ranges that do not overlap and the whole list comes out ascending.
    I* ones = k->b ? static_cast<I*>(k->b) + r.nonzero : nullptr;
    I* zeros = k->result ? static_cast<I*>(k->result) + r.zero : nullptr;
    for (int64_t g = 0; g * 8 < c; ++g) {
        const uint8_t byte = bits[g];
        const I o = I(f + 8 * g);
        const int64_t valid = c - 8 * g < 8 ? c - 8 * g : 8;  // the last byte's padding is not emitted
        if (ones) {
            const s_bit_positions& p = set_bit_positions[byte];
            for (int32_t j = 0; j < p.count; ++j) *ones++ = I(o + p.at[j]);
        }
        if (zeros) {
            const s_bit_positions& p = clear_bit_positions[byte];
            // Padding bits are 0, so they look like zero elements and have to be cut off here; the
            // loop over set bits needs no such test. With 11 elements the second byte has valid =
            // 3, and the clear positions 3 to 7 are dropped. Positions ascend, so the first one
            // out of range ends the loop.
            for (int32_t j = 0; j < p.count && p.at[j] < valid; ++j) *zeros++ = I(o + p.at[j]);
        }
    }
}

// The single pass: every subscript stored, the position advanced only for a match.
template <class V, class I>
int64_t single_pass(const void* data, int64_t n, I* ones, I* zeros) {
    const V* x = static_cast<const V*>(data);
    int64_t c = 0, z = 0;
    // There is no branch on the data: a subscript that does not match is overwritten by the next
    // one. For {0, 5, 0, 7} ones ends as {1, 3} and zeros as {0, 2}. Since c and z never exceed i,
    // each list needs room for n entries, even if few match.
    if (zeros) {
        for (int64_t i = 0; i < n; ++i) {
            const bool nz = is_nonzero(x[i]);
            ones[c] = I(i);
            zeros[z] = I(i);
            c += nz;
            z += !nz;
        }
    } else {
        // Two elements per round, with an odd last one handled after the loop: for n = 5 the pairs
        // are (0, 1) and (2, 3), then element 4 alone.
        int64_t i = 0;
        for (; i + 1 < n; i += 2) {
            ones[c] = I(i);
            c += is_nonzero(x[i]);
            ones[c] = I(i + 1);
            c += is_nonzero(x[i + 1]);
        }
        if (i < n) {
            ones[c] = I(i);
            c += is_nonzero(x[i]);
        }
    }
    return c;
}

template <class I>
using single_pass_fn = int64_t (*)(const void*, int64_t, I*, I*);

// Type codes without a case are read as heap handles, so a type that is neither listed nor a
// handle must be refused before this point, as sf_where does for STRUCT.
template <class I>
single_pass_fn<I> single_pass_for(int32_t type) {
    switch (type) {
        case BYTE: return &single_pass<uint8_t, I>;
        case SBYTE: return &single_pass<int8_t, I>;
        case UINT: return &single_pass<uint16_t, I>;
        case INT: return &single_pass<int16_t, I>;
        case ULONG: return &single_pass<uint32_t, I>;
        case LONG: return &single_pass<int32_t, I>;
        case FLOAT: return &single_pass<float, I>;
        case DOUBLE: return &single_pass<double, I>;
        case ULONG64: return &single_pass<uint64_t, I>;
        case LONG64: return &single_pass<int64_t, I>;
        case COMPLEX: return &single_pass<s_complex, I>;
        case DCOMPLEX: return &single_pass<s_dcomplex, I>;
        case STRING: return &single_pass<c_string<32>, I>;
        default: return &single_pass<s_heap_handle, I>;
    }
}

// Scratch of the executor when it is large enough, else a block of the routine's own.
struct s_where_buffer {
    uint8_t* data = nullptr;
    bool owned = false;
    s_where_buffer(c_arg& arg, int64_t bytes) {
        // The block is borrowed, not reserved: while this object lives, nothing else may write to
        // the executor's scratch. Its old contents are still there, so users must write before
        // they read.
        if (arg.machine && arg.machine->scratch_block && arg.machine->scratch_size >= bytes) {
            data = static_cast<uint8_t*>(arg.machine->scratch_block);
        } else {
            data = static_cast<uint8_t*>(mem_alloc_bytes(size_t(bytes)));
            owned = true;
        }
    }
    ~s_where_buffer() {
        if (owned) mem_free(data);
    }
    // A copy would share the data pointer, and both destructors would free an owned block.
    s_where_buffer(const s_where_buffer&) = delete;
    s_where_buffer& operator=(const s_where_buffer&) = delete;
};

// The subscripts of the nonzero elements in `ones` and of the zero ones in `zeros` (when
// wanted), as arrays of the index type; their counts back.
struct s_where_outcome {
    // A cell gets a vector only if its count is above zero, so test the count before using the
    // cell. The zero count is filled in even when no list of zeros was asked for.
    s_scoped_cell ones;
    s_scoped_cell zeros;
    int64_t nonzero = 0;
    int64_t zero = 0;
};

template <class I>
void where_single(c_arg& arg, const c_data& a, int64_t n, bool want_zeros, int32_t index_type, s_where_outcome& out) {
    // Each list has 80000 slots, more than where_single_pass_limit, so the single pass cannot run
    // over. With 4-byte subscripts a list takes 320000 bytes and the zeros start at that offset.
    const int64_t room = 80000 * int64_t(sizeof(I));
    s_where_buffer scratch(arg, 2 * room);
    I* ones = reinterpret_cast<I*>(scratch.data);
    // Room for 80000 subscripts in each list: the complement starts after the first.
    I* zeros = want_zeros ? reinterpret_cast<I*>(scratch.data + room) : nullptr;
    out.nonzero = single_pass_for<I>(a.type())(a.address(), n, ones, zeros);
    out.zero = n - out.nonzero;
    if (out.nonzero > 0) {
        out.ones.cell.make_vector(index_type, out.nonzero, true);
        std::memcpy(out.ones.cell.address(), ones, size_t(out.nonzero) * sizeof(I));
    }
    if (want_zeros && out.zero > 0) {
        out.zeros.cell.make_vector(index_type, out.zero, true);
        std::memcpy(out.zeros.cell.address(), zeros, size_t(out.zero) * sizeof(I));
    }
}

void where_two_passes(c_arg& arg, const c_data& a, int64_t n, bool want_zeros, bool no_thread, int32_t index_type,
                      s_where_outcome& out) {
    const int32_t type = a.type();
    int32_t parts = 1;
    int64_t chunk = n;
    c_tpool* pool = nullptr;
    if (!no_thread) {
        tpool_plan(TPOOL_PLAN_WHERE + type, n, &parts, &chunk);
        if (parts > 1) {
            pool = &frame_pool(arg);
            if (parts > pool->worker_count()) parts = pool->worker_count();
        }
        // A pool with a single worker ends up here as well, because the clamp above brought parts
        // down to 1; the chunk must then span the whole array.
        if (parts <= 1) {
            parts = 1;
            chunk = n;
        }
    }
    std::vector<s_where_part> records(static_cast<size_t>(parts));
    // One bit per element, rounded up: 60001 elements need 7501 bytes. For a multiple of 8 such as
    // 60000 this leaves one spare byte.
    s_where_buffer bits(arg, (n >> 3) + 1);
    const where_kernel_row& row = where_kernels[size_t(type)];

    s_kernel_step step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.extra = reinterpret_cast<uint64_t>(records.data());
    s_worker_job job{};
    job.count = n;
    job.chunk = chunk;
    job.element_size = 8;
    job.step_count = 1;
    job.steps = &step;
    // Runs one pass, either directly on this thread or as a pool job. The direct call leaves first
    // at 0 and worker null, which selects record 0. The captured step is rewritten for each pass,
    // so the passes cannot overlap.
    auto run = [&](element_kernel kernel, void* a_base, int32_t a_stride, void* b_base, void* r_base) {
        if (parts == 1) {
            kernel_args k{};
            k.count = n;
            k.a = a_base;
            k.b = b_base;
            k.result = r_base;
            k.extra = step.extra;
            kernel(&k);
            return;
        }
        step.base_a = a_base;
        step.stride_a = a_stride;
        step.base_b = b_base;
        step.base_result = r_base;
        step.kernel = kernel;
        job.parts = parts;
        job.chunk = chunk;
        tpool_submit(*pool, job);
    };

    // Packing needs the elements moved on to each part's start, hence the type's size as stride.
    // The emit pass uses stride 0, because the emitters find their byte from the part's first
    // index.
    run(row[0], const_cast<void*>(a.address()), type_size(type), bits.data, nullptr);
    int64_t c = 0, z = 0;
    for (int32_t p = 0; p < parts; ++p) {
        s_where_part& r = records[size_t(p)];
        // The records start out zeroed, so a part after the first that left no start behind fails
        // this test, as do records out of order. Either would make the running sum wrong.
        if (p > 0 && r.start <= records[size_t(p - 1)].start) raise_error(E_INTERN);
        const int64_t nonzero = r.nonzero, zero = r.zero;
        // Counts become start positions: nonzero counts of 5, 3 and 4 turn into 0, 5 and 8, and c
        // ends at 12.
        r.nonzero = c;
        r.zero = z;
        c += nonzero;
        z += zero;
    }
    out.nonzero = c;
    out.zero = z;
    // The exact sizes are known only now. The vectors must exist before the second pass, which
    // writes straight into them.
    if (c > 0) out.ones.cell.make_vector(index_type, c, true);
    if (want_zeros && z > 0) out.zeros.cell.make_vector(index_type, z, true);
    void* ones = c > 0 ? out.ones.cell.address() : nullptr;
    void* zeros = want_zeros && z > 0 ? out.zeros.cell.address() : nullptr;
    if (ones || zeros) run(index_type == LONG ? row[1] : row[2], bits.data, 0, ones, zeros);
}

void store_index_count(c_data& cell, int32_t index_type, int64_t value) {
    // The narrowing loses nothing: LONG is chosen only for n up to 2147483647, and no count
    // exceeds n.
    if (index_type == LONG)
        cell.set_long(int32_t(value));
    else
        cell.set_long64(value);
}

// An empty list: !NULL with /NULL, else the scalar -1.
void store_list(c_data& target, c_data& list, int64_t count, bool null, int32_t index_type) {
    if (count > 0)
        target.move(list);
    else if (null)
        target.set_null();
    else
        store_index_count(target, index_type, -1);
}

}  // namespace

// Packs eight elements to a byte, the first in bit 0: 3, 0, 9, 0, 0, 0, 0, 0 gives 0x05 and adds 2
// to the count. The output moves by f / 8 but the input pointer does not, as it already stands at
// the part's first element. Parts must begin at multiples of 8, or two of them would write the
// same byte.
template <class T>
void where_pack(const kernel_args* k) {
    using V = typename T::value;
    const int64_t c = k->count, f = k->first;
    const V* x = static_cast<const V*>(k->a);
    uint8_t* bits = static_cast<uint8_t*>(k->b) + f / 8;
    int64_t nonzero = 0;
    int64_t g = 0;
    for (; 8 * g + 7 < c; ++g) {
        const V* e = x + 8 * g;
        const uint8_t byte = uint8_t(is_nonzero(e[0]) | is_nonzero(e[1]) << 1 | is_nonzero(e[2]) << 2 |
                                     is_nonzero(e[3]) << 3 | is_nonzero(e[4]) << 4 | is_nonzero(e[5]) << 5 |
                                     is_nonzero(e[6]) << 6 | is_nonzero(e[7]) << 7);
        bits[g] = byte;
        nonzero += bit_count_table[byte];
    }
    // The last one to seven elements. The unused high bits stay 0, which emit relies on when it
    // lists the set bits.
    if (8 * g < c) {
        uint8_t byte = 0;
        for (int64_t j = 0; 8 * g + j < c; ++j) byte = uint8_t(byte | (is_nonzero(x[8 * g + j]) << j));
        bits[g] = byte;
        nonzero += bit_count_table[byte];
    }
    s_where_part& r = own_record(k);
    r.start = f;
    r.nonzero = nonzero;
    r.zero = c - nonzero;
}

void where_emit_long(const kernel_args* k) { emit<int32_t>(k); }
void where_emit_long64(const kernel_args* k) { emit<int64_t>(k); }

bool complex_is_nonzero(const void* element) { return is_nonzero(*static_cast<const s_complex*>(element)); }
bool dcomplex_is_nonzero(const void* element) { return is_nonzero(*static_cast<const s_dcomplex*>(element)); }

#define TL_WHERE_ROW(T) where_kernel_row{&where_pack<T>, &where_emit_long, &where_emit_long64}
// Indexed by type code, so the order of the rows is fixed. The emitters are the same in every
// filled row because the bits no longer depend on the element type. Rows 13 and 16 hold null
// kernels and must not be dispatched to.
const std::array<where_kernel_row, 17> where_kernels = {
    TL_WHERE_ROW(u1),       TL_WHERE_ROW(i1),         TL_WHERE_ROW(u2), TL_WHERE_ROW(i2),
    TL_WHERE_ROW(u4),       TL_WHERE_ROW(i4),         TL_WHERE_ROW(f4), TL_WHERE_ROW(f8),
    TL_WHERE_ROW(u8),       TL_WHERE_ROW(i8),         TL_WHERE_ROW(c4), TL_WHERE_ROW(c8),
    TL_WHERE_ROW(text_tag), where_kernel_row{},       TL_WHERE_ROW(handle_tag), TL_WHERE_ROW(handle_tag),
    where_kernel_row{}};
#undef TL_WHERE_ROW

void sf_where(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_WHERE");
    c_data& a = *arg.args[0];
    require_defined(a.flags, 1);
    if (a.type() == STRUCT) raise_error_arg(E_INVTYPE, 1);
    const int64_t n = a.n_elements();
    const bool null = keyword_is_set(keyword_slot(arg, KW_NULL));
    const bool no_thread = keyword_is_set(keyword_slot(arg, KW_TPOOL_NOTHREAD));
    c_data* complement = keyword_slot(arg, KW_COMPLEMENT);
    // A complement that is the result cell itself is dropped, since the list of nonzero subscripts
    // stored last would replace it.
    if (complement == arg.result) complement = nullptr;
    const int32_t index_type =
        n > 2147483647 || keyword_is_set(keyword_slot(arg, KW_L64)) ? LONG64 : LONG;
    const bool want_zeros = complement != nullptr;

    s_where_outcome out;
    if (n <= where_single_pass_limit) {
        if (index_type == LONG)
            where_single<int32_t>(arg, a, n, want_zeros, index_type, out);
        else
            where_single<int64_t>(arg, a, n, want_zeros, index_type, out);
    } else {
        where_two_passes(arg, a, n, want_zeros, no_thread, index_type, out);
    }

    // Nothing is stored until the scan is over and the lists sit in cells of their own, so an
    // output variable may also be the input array.
    if (complement) store_list(*complement, out.zeros.cell, out.zero, null, index_type);
    if (arg.n_args == 2 && arg_is_other_variable(arg.args[1], arg.result))
        store_index_count(*arg.args[1], index_type, out.nonzero);
    c_data* n_complement = keyword_slot(arg, KW_NCOMPLEMENT);
    if (n_complement && arg_is_other_variable(n_complement, arg.result))
        store_index_count(*n_complement, index_type, out.zero);
    store_list(*arg.result, out.ones.cell, out.nonzero, null, index_type);
}

}  // namespace tl
