/*
 * Sums or multiplies the elements of an array: as a whole, along one dimension, or as running
 * results. reduce_routine serves both routines and takes their differences from an
 * s_reduction_kind; it settles the result type and the type summed in, then chooses a path. Whole
 * arrays are folded into s_reduce_acc records, one per worker, which are merged afterwards. Work
 * along a dimension sees the array as outer blocks of extent rows of inner elements and picks a
 * kernel by source type and accumulation column. The number of elements used travels beside the
 * result to the SIZE keyword.
 */
#include "arrays/total.h"

#include "arrays/conversions.h"
#include "arrays/line_jobs.h"
#include "arrays/reduction_arith.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tl {

using namespace reduction;

const char* const kw_total[] = {"cumulative",     "double",         "integer",        "nan", "preserve_type",
                                "size",           "tpool_max_elts", "tpool_min_elts", "tpool_nothread", nullptr};

namespace {

// Each value is the position of its name in kw_total; positions 6 and 7 have no constant because
// they are not read here.
enum : int32_t {
    KW_CUMULATIVE = 0,
    KW_DOUBLE = 1,
    KW_INTEGER = 2,
    KW_NAN = 3,
    KW_PRESERVE_TYPE = 4,
    KW_SIZE = 5,
    KW_TPOOL_NOTHREAD = 8,
};

template <class A>
A load_acc(const s_reduce_acc& acc) {
    // One record serves each accumulation type: integers travel as unsigned 64-bit values, reals
    // as doubles, and complex values add the separate imaginary part. store_acc must write the
    // member that this reads.
    if constexpr (is_complex_value<A>)
        return A{acc.value.f8, acc.imaginary};
    else if constexpr (std::is_integral_v<A>)
        return A(acc.value.u8);
    else
        return A(acc.value.f8);
}

template <class A>
void store_acc(s_reduce_acc& acc, const A& v) {
    if constexpr (is_complex_value<A>) {
        acc.value.f8 = v.re;
        acc.imaginary = v.im;
    } else if constexpr (std::is_integral_v<A>) {
        // Signed values keep their bits through the unsigned member and come back unchanged when
        // converted to int64_t.
        acc.value.u8 = uint64_t(v);
    } else {
        acc.value.f8 = double(v);
    }
}

// One run folded into its record: groups of four, then the remainder one by one; with the NaN
// flag element by element, non-finite elements skipped and the others counted.
template <class T, class A, class Op>
void reduce_run(const kernel_args* k) {
    using V = typename T::value;
    const int64_t n = k->count;
    const V* x = static_cast<const V*>(k->a);
    auto& acc = *static_cast<s_reduce_acc*>(k->b);
    // The result slot of the kernel arguments carries the NaN flag in; the output goes to the
    // record instead.
    const int32_t nan = *static_cast<const int32_t*>(k->result);
    A local = Op::template identity<A>();
    if (nan) {
        int64_t used = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (!is_finite_value(x[i])) continue;
            local = Op::apply(local, to_acc<A>(x[i]));
            ++used;
        }
        // The count is kept under the NaN flag alone; without it the caller uses the element
        // count.
        acc.count += used;
    } else {
        // Ten elements make two groups of four and two single steps. The grouping fixes the order
        // of floating-point rounding, so changing it can change the last digits of a result.
        int64_t i = 0;
        for (; i + 3 < n; i += 4) {
            const A group = Op::apply(Op::apply(Op::apply(to_acc<A>(x[i]), to_acc<A>(x[i + 1])), to_acc<A>(x[i + 2])),
                                      to_acc<A>(x[i + 3]));
            local = Op::apply(local, group);
        }
        for (; i < n; ++i) local = Op::apply(local, to_acc<A>(x[i]));
    }
    // The record's earlier value is folded in rather than overwritten, so one worker can take
    // several chunks into the same record. It must therefore hold the identity before the first
    // call.
    store_acc(acc, Op::apply(local, load_acc<A>(acc)));
}

template <class T>
using floating_acc = std::conditional_t<is_complex_tag<T>, s_dcomplex, double>;

// Running results over `outer` blocks of `extent` lines of `inner` elements: element (o, t, i)
// lies at (o x extent + t) x inner + i, and each line runs along t.
template <class S, class A, class Op>
void running_lines(const void* source, void* target, int64_t outer, int64_t inner, int64_t extent, int32_t nan,
                   int64_t* count) {
    using V = typename S::value;
    using R = typename A::value;
    const V* x = static_cast<const V*>(source);
    R* y = static_cast<R*>(target);
    // Integer elements have no non-finite values, so the flag is dropped for them and the faster
    // loops apply.
    const bool skip = nan && !std::is_integral_v<V>;
    int64_t used = 0;
    if (inner == 1 && !skip) {
        // Contiguous lines without the NaN rule: the plain running loop.
        for (int64_t o = 0; o < outer; ++o) {
            const V* line = x + o * extent;
            R* out = y + o * extent;
            // The first element is read without a test, so extent must be at least 1. The running
            // value has the result's own type and is rounded to it at every step.
            R previous = to_acc<R>(line[0]);
            out[0] = previous;
            for (int64_t t = 1; t < extent; ++t) {
                previous = Op::apply(to_acc<R>(line[t]), previous);
                out[t] = previous;
            }
        }
        *count += outer * extent;
        return;
    }
    for (int64_t o = 0; o < outer; ++o) {
        const int64_t base = o * extent * inner;
        for (int64_t i = 0; i < inner; ++i) {
            const V& first = x[base + i];
            if (skip && !is_finite_value(first)) {
                // A skipped first element leaves the identity, so a later element of that line
                // starts from a neutral value.
                y[base + i] = Op::template identity<R>();
            } else {
                y[base + i] = to_acc<R>(first);
                ++used;
            }
        }
        // Goes row by row, so memory is read in storage order even though each line runs across
        // the rows.
        for (int64_t t = 1; t < extent; ++t) {
            const int64_t at = base + t * inner;
            for (int64_t i = 0; i < inner; ++i) {
                const V& e = x[at + i];
                // The previous result is read back from the target one row up, which is why no
                // separate accumulators are needed.
                const R& previous = y[at - inner + i];
                if (skip && !is_finite_value(e)) {
                    // A skipped element repeats the result before it: under the NaN rule a running
                    // total of {NaN, 2, Inf, 3} gives 0, 2, 2, 5 with two elements counted.
                    y[at + i] = previous;
                } else {
                    y[at + i] = Op::apply(to_acc<R>(e), previous);
                    ++used;
                }
            }
        }
    }
    *count += skip ? used : outer * inner * extent;
}

// One result per line: the line's elements in order of t, from the identity. The kernel takes
// units of the line job (line_jobs.h): groups of contiguous lines folded side by side, each
// line's chain of operations kept in order, or blocks of side-by-side lines folded a row at a
// time, so the vector loop runs across the lines and never reorders one line.
template <class S, class A, class Op>
void reduce_lines(const kernel_args* k) {
    using V = typename S::value;
    using R = typename A::value;
    // The job travels through the kernel's extra pointer, and first and count select units of
    // work, not elements.
    const s_line_job& job = *reinterpret_cast<const s_line_job*>(k->extra);
    const V* x = static_cast<const V*>(job.source);
    R* y = static_cast<R*>(job.target);
    const int64_t inner = job.inner, extent = job.extent;
    const bool skip = job.nan && !std::is_integral_v<V>;
    int64_t used = 0;
    const int64_t u_end = k->first + k->count;
    if (inner == 1) {
        const int64_t lines = job.outer;
        for (int64_t u = k->first; u < u_end; ++u) {
            // A unit here is a group of line_group whole lines; the last group may be shorter.
            const int64_t o0 = u * line_group;
            const int64_t g = lines - o0 < line_group ? lines - o0 : line_group;
            if (g == line_group && !skip) {
                // Each line has its own accumulator, so the inner loop works on independent values
                // and can be vectorised without reordering a line.
                R acc[line_group];
                for (int64_t j = 0; j < line_group; ++j) acc[j] = Op::template identity<R>();
                const V* base = x + o0 * extent;
                for (int64_t t = 0; t < extent; ++t)
                    for (int64_t j = 0; j < line_group; ++j)
                        acc[j] = Op::apply(acc[j], to_acc<R>(base[j * extent + t]));
                for (int64_t j = 0; j < line_group; ++j) y[o0 + j] = acc[j];
                continue;
            }
            // Short last groups and work under the NaN rule go line by line, with the same order
            // of operations within a line.
            for (int64_t j = 0; j < g; ++j) {
                const V* line = x + (o0 + j) * extent;
                R acc = Op::template identity<R>();
                for (int64_t t = 0; t < extent; ++t) {
                    if (skip && !is_finite_value(line[t])) continue;
                    acc = Op::apply(acc, to_acc<R>(line[t]));
                    ++used;
                }
                y[o0 + j] = acc;
            }
        }
    } else {
        // Rounded up, so a partial block at the end of a row is a unit too.
        const int64_t blocks = (inner + line_block - 1) / line_block;
        // Neighbouring blocks of one part are folded together, up to eight, so each row is read
        // in longer contiguous runs.
        for (int64_t u = k->first, nb = 1; u < u_end; u += nb) {
            // Units are numbered through the blocks of the first outer block, then those of the
            // next. With 3 blocks, unit 7 is block 1 of outer block 2.
            const int64_t o = u / blocks, b0 = u % blocks;
            // A merged run may cross neither the end of this worker's share nor the end of the
            // outer block, where the target is no longer contiguous.
            nb = std::min({u_end - u, blocks - b0, int64_t(8)});
            const int64_t i0 = b0 * line_block;
            // The last block of a row may be narrower than line_block, so the length is cut at
            // inner.
            const int64_t len = std::min(nb * line_block, inner - i0);
            R* out = y + o * inner + i0;
            // The target itself serves as the accumulator, so its elements need the identity
            // before the first row.
            for (int64_t i = 0; i < len; ++i) out[i] = Op::template identity<R>();
            const V* rows = x + o * extent * inner + i0;
            if (!skip) {
                // Four rows a pass: more reads in flight, each element still folded in row order.
                int64_t t = 0;
                for (; t + 3 < extent; t += 4) {
                    const V* r0 = rows + t * inner;
                    const V* r1 = r0 + inner;
                    const V* r2 = r1 + inner;
                    const V* r3 = r2 + inner;
                    for (int64_t i = 0; i < len; ++i)
                        out[i] = Op::apply(
                            Op::apply(Op::apply(Op::apply(out[i], to_acc<R>(r0[i])), to_acc<R>(r1[i])), to_acc<R>(r2[i])),
                            to_acc<R>(r3[i]));
                }
                // Takes the up to three rows left over from the passes of four; with 10 rows these
                // are rows 8 and 9.
                for (; t < extent; ++t) {
                    const V* line = rows + t * inner;
                    for (int64_t i = 0; i < len; ++i) out[i] = Op::apply(out[i], to_acc<R>(line[i]));
                }
                continue;
            }
            // With the NaN rule each element is tested by itself, so a result whose elements are
            // all skipped stays at the identity.
            for (int64_t t = 0; t < extent; ++t) {
                const V* line = rows + t * inner;
                for (int64_t i = 0; i < len; ++i) {
                    if (!is_finite_value(line[i])) continue;
                    out[i] = Op::apply(out[i], to_acc<R>(line[i]));
                    ++used;
                }
            }
        }
    }
    // Each worker adds to its own entry, so the counts need no lock. A call without a worker uses
    // entry 0.
    if (skip) job.counts[k->worker ? k->worker->index : 0] += used;
}

using lines_fn = void (*)(const void*, void*, int64_t, int64_t, int64_t, int32_t, int64_t*);

// Accumulation types by column: FLOAT, DOUBLE, LONG64, ULONG64, COMPLEX, DCOMPLEX.
int32_t acc_column(int32_t type) {
    // The numbers must follow the order of the entries in lines_row; any type not named lands in
    // the DCOMPLEX column.
    switch (type) {
        case FLOAT: return 0;
        case DOUBLE: return 1;
        case LONG64: return 2;
        case ULONG64: return 3;
        case COMPLEX: return 4;
        default: return 5;
    }
}

// The running functions take plain arguments and the folding ones the pool's kernel arguments, so
// the table's cell type depends on the flag.
template <bool Running>
using lines_cell = std::conditional_t<Running, lines_fn, element_kernel>;

template <class S, class A, class Op, bool Running>
constexpr lines_cell<Running> lines_entry() {
    // Real and complex types are not mixed: such pairs stay null and must not be looked up.
    // reduce_routine converts complex data before it sums in an integer type.
    if constexpr (is_complex_tag<S> != is_complex_tag<A>)
        return nullptr;
    else if constexpr (Running)
        return &running_lines<S, A, Op>;
    else
        return &reduce_lines<S, A, Op>;
}

template <class S, class Op, bool Running>
constexpr std::array<lines_cell<Running>, 6> lines_row() {
    return {lines_entry<S, f4, Op, Running>(), lines_entry<S, f8, Op, Running>(), lines_entry<S, i8, Op, Running>(),
            lines_entry<S, u8, Op, Running>(), lines_entry<S, c4, Op, Running>(), lines_entry<S, c8, Op, Running>()};
}

template <class Op, bool Running>
constexpr std::array<std::array<lines_cell<Running>, 6>, 12> lines_table() {
    // The rows are indexed directly with the source's type code, so their order must be that of
    // the codes.
    return {lines_row<u1, Op, Running>(), lines_row<i1, Op, Running>(), lines_row<u2, Op, Running>(),
            lines_row<i2, Op, Running>(), lines_row<u4, Op, Running>(), lines_row<i4, Op, Running>(),
            lines_row<f4, Op, Running>(), lines_row<f8, Op, Running>(), lines_row<u8, Op, Running>(),
            lines_row<i8, Op, Running>(), lines_row<c4, Op, Running>(), lines_row<c8, Op, Running>()};
}

template <class Op>
struct s_reduction {
    static constexpr auto along = lines_table<Op, false>();
    static constexpr auto running = lines_table<Op, true>();
};

// What one routine differs in.
struct s_reduction_kind {
    // The routine name used for the call's name scope.
    const char* name;
    bool product;
    // The first two tables hold the whole-array kernels by source type, for floating and for
    // integer accumulation. The other two are indexed by source type and then by acc_column.
    const type_kernel_table* floating;
    const type_kernel_table* integer;
    const std::array<std::array<element_kernel, 6>, 12>* along;
    const std::array<std::array<lines_fn, 6>, 12>* running;
};

// TOTAL's results without keywords; PRODUCT's are DOUBLE and DCOMPLEX.
constexpr int32_t total_default_types[12] = {FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT,
                                             FLOAT, DOUBLE, DOUBLE, DOUBLE, COMPLEX, DCOMPLEX};

// The whole array folded into one record, split over the pool when long.
s_reduce_acc reduce_whole(c_arg& arg, const s_reduction_kind& kind, const c_data& source, bool integer_acc,
                          int32_t nan, bool no_thread) {
    const int32_t type = source.type();
    const int64_t n = source.n_elements();
    const element_kernel kernel = (integer_acc ? *kind.integer : *kind.floating)[size_t(type)];
    // Zeroing gives the identity of a sum, a zero imaginary part and an empty count.
    s_reduce_acc start{};
    // A product starts from 1, written to the member that the chosen kernels read; the bits of an
    // integer 1 are not those of 1.0.
    if (kind.product) {
        if (integer_acc)
            start.value.u8 = 1;
        else
            start.value.f8 = 1.0;
    }
    int32_t parts = 1;
    int64_t chunk = n;
    // Arrays of up to 9999 elements stay on the calling thread; from 10000 on the plan decides the
    // number of parts and the chunk size.
    if (n > 9999 && !no_thread) tpool_plan(TPOOL_PLAN_TOTAL + type, n, &parts, &chunk);
    c_tpool* pool = parts > 1 ? &frame_pool(arg) : nullptr;
    if (pool && parts > pool->worker_count()) parts = pool->worker_count();
    // Every part needs a scratch block for its record. If one is lacking, the whole array is
    // folded on this thread.
    if (pool && parts > 1)
        for (int32_t k = 0; k < parts; ++k)
            if (!pool->workers[k].scratch_blocks[0]) parts = 1;
    if (parts <= 1) {
        kernel_args k{};
        k.count = n;
        k.a = const_cast<void*>(source.address());
        k.b = &start;
        k.result = &nan;
        kernel(&k);
        return start;
    }
    // Each worker gets its own record, preset to the identity, because the kernel folds into what
    // it finds there.
    for (int32_t k = 0; k < parts; ++k) std::memcpy(pool->workers[k].scratch_blocks[0], &start, sizeof start);
    s_kernel_step step{};
    step.base_a = const_cast<void*>(source.address());
    step.stride_a = type_size(type);
    // The source and the flag are taken from their base addresses, while the record is scratch
    // block 0, the same block that is preset above and merged below.
    step.scratch_a = tpool_no_scratch;
    step.scratch_b = 0;
    step.base_result = &nan;
    step.scratch_result = tpool_no_scratch;
    step.kernel = kernel;
    s_worker_job job{};
    job.count = n;
    job.chunk = chunk;
    job.element_size = 8;
    job.step_count = 1;
    job.parts = parts;
    job.steps = &step;
    // The step, the flag and the job live in this stack frame and the records are read next, so
    // the workers must have finished when the call returns.
    tpool_submit(*pool, job);
    s_reduce_acc total;
    std::memcpy(&total, pool->workers[0].scratch_blocks[0], sizeof total);
    // The records are merged in worker order. Integer results do not depend on the number of
    // parts, but floating ones may differ in the last digits, since the rounding falls elsewhere.
    for (int32_t k = 1; k < parts; ++k) {
        s_reduce_acc part;
        std::memcpy(&part, pool->workers[k].scratch_blocks[0], sizeof part);
        if (integer_acc) {
            // Unsigned arithmetic wraps modulo 2^64, so signed overflow is no concern here.
            total.value.u8 = kind.product ? part.value.u8 * total.value.u8 : total.value.u8 + part.value.u8;
        } else if (kind.product) {
            const s_dcomplex p = complex_mul(s_dcomplex{part.value.f8, part.imaginary},
                                             s_dcomplex{total.value.f8, total.imaginary});
            total.value.f8 = p.re;
            total.imaginary = p.im;
        } else {
            total.value.f8 += part.value.f8;
            total.imaginary += part.imaginary;
        }
        total.count += part.count;
    }
    return total;
}

void store_whole_result(const s_reduce_acc& acc, int32_t type, c_data& out) {
    // A FLOAT or COMPLEX result is rounded here for the first time, having been summed in double
    // precision.
    switch (type) {
        case FLOAT: out.set_float(float(acc.value.f8)); break;
        case DOUBLE: out.set_double(acc.value.f8); break;
        case LONG64: out.set_long64(int64_t(acc.value.u8)); break;
        case ULONG64: out.set_ulong64(acc.value.u8); break;
        case COMPLEX: out.set_complex(float(acc.value.f8), float(acc.imaginary)); break;
        default: out.set_dcomplex(acc.value.f8, acc.imaginary); break;
    }
}

void reduce_routine(c_arg& arg, const s_reduction_kind& kind) {
    c_routine_name_scope guard(arg, kind.name);
    c_data& data = *arg.args[0];
    require_defined(data.flags, 1);
    check_numeric(data, 1);
    s_scoped_cell local;
    c_data* source = &data;
    if (!data.is_array()) {
        set_array_from_scalar(local.cell, data);
        source = &local.cell;
    }
    const uint32_t m = source->dims->n_dims;
    uint32_t dimension = 0;
    if (arg.n_args >= 2) {
        const int32_t d = to_i4_strict(*arg.args[1], 2);
        // The unsigned comparison also rejects negative numbers: -1 becomes 4294967295. Zero
        // passes and means the whole array.
        if (uint32_t(d) > m) raise_error_arg(E_RANGE, 2);
        // Along the single dimension of a vector the result is the same as for the whole, so it
        // takes the whole-array path and gives a scalar.
        dimension = m == 1 ? 0 : uint32_t(d);
    }

    const bool cumulative = keyword_is_set(keyword_slot(arg, KW_CUMULATIVE));
    int32_t double_flag = -1;
    keyword_flag(keyword_slot(arg, KW_DOUBLE), double_flag);
    // Three states: 0 when the keyword is absent, 1 when true, -1 when given as zero.
    const int32_t double_state = double_flag < 0 ? 0 : (double_flag ? 1 : -1);
    const bool integer = keyword_is_set(keyword_slot(arg, KW_INTEGER));
    const bool preserve = keyword_is_set(keyword_slot(arg, KW_PRESERVE_TYPE));
    const bool no_thread = keyword_is_set(keyword_slot(arg, KW_TPOOL_NOTHREAD));
    c_data* size_out = keyword_slot(arg, KW_SIZE);
    const int32_t input_type = data.type();
    // Decided on the type as passed, before any conversion; integer input never needs the rule.
    const int32_t nan = keyword_is_set(keyword_slot(arg, KW_NAN)) && !type_is_integer(input_type) ? 1 : 0;

    // Result type V and the type summed in; they differ only for PRESERVE_TYPE on integers.
    int32_t result_type;
    int32_t acc_type;
    s_scoped_cell converted;
    // Tested first, so it overrides both INTEGER and DOUBLE.
    if (preserve) {
        result_type = input_type;
        // Narrow integers are summed in 64 bits and converted once at the end, so intermediate
        // sums of small types do not overflow.
        acc_type = type_is_integer(input_type) ? (input_type == ULONG64 ? ULONG64 : LONG64) : input_type;
    } else if (integer) {
        // The tables have no kernel from complex to integer, so the data is first converted
        // through the language's own LONG64 function, in a call frame that shares this one's heap,
        // session and machine.
        if (input_type == COMPLEX || input_type == DCOMPLEX) {
            c_data* convert_args[1] = {source};
            c_arg frame;
            frame.init();
            frame.n_args = 1;
            frame.args = convert_args;
            frame.result = &converted.cell;
            frame.heap = arg.heap;
            frame.session = arg.session;
            frame.machine = arg.machine;
            sf_long64(frame);
            source = &converted.cell;
        }
        result_type = acc_type = input_type == ULONG64 ? ULONG64 : LONG64;
    } else {
        // The comparison relies on the two complex types having the highest codes among the
        // numeric types.
        const int32_t fallback = kind.product ? (input_type >= COMPLEX ? DCOMPLEX : DOUBLE)
                                              : total_default_types[input_type];
        result_type = acc_type = float_result_type(fallback, double_state);
    }
    // Read again because the conversion above may have replaced the source; from here on the
    // kernels are picked by this type and not by the input's.
    const int32_t source_type = source->type();
    const bool integer_acc = acc_type == LONG64 || acc_type == ULONG64;

    s_scoped_cell result;
    int64_t used = 0;
    if (dimension == 0 && !cumulative) {
        const s_reduce_acc acc = reduce_whole(arg, kind, *source, integer_acc, nan, no_thread);
        used = nan ? acc.count : source->n_elements();
        store_whole_result(acc, acc_type, result.cell);
    } else {
        const c_dims& d = *source->dims;
        // These values treat the whole array as a single line, which is what a running result
        // without a dimension needs.
        int64_t outer = 1, inner = 1, extent = d.count;
        if (dimension != 0) {
            // Dimensions count from 1 in the language. For a 4 x 3 x 2 array and dimension 2,
            // extent is 3, inner is 4 and outer is 24 / 12 = 2.
            const uint32_t r = dimension - 1;
            extent = d.extent(r);
            inner = d.stride(r);
            outer = d.count / (inner * extent);
        }
        const size_t column = size_t(acc_column(acc_type));
        // Each running value depends on the one before it, and this path runs on the calling
        // thread without the pool. The result keeps the shape of the source.
        if (cumulative) {
            result.cell.make_array(acc_type, d, true);  // every element is written
            (*kind.running)[size_t(source_type)][column](source->address(), result.cell.address(), outer, inner,
                                                           extent, nan, &used);
        } else {
            // The reduced dimension is dropped: 4 x 3 x 2 along dimension 2 gives 4 x 2. A
            // dimension can be nonzero only for arrays of two or more dimensions, so at least one
            // extent remains.
            std::vector<int64_t> kept;
            kept.reserve(m - 1);
            for (uint32_t i = 0; i < m; ++i)
                if (i != dimension - 1) kept.push_back(d.extent(i));
            result.cell.make_array_extents(acc_type, m - 1, kept.data(), false);
            s_line_job job{source->address(), result.cell.address(), outer, inner, extent, nan, nullptr};
            const int64_t skipped_rule = run_line_job(&frame_pool(arg), (*kind.along)[size_t(source_type)][column],
                                                      job, !no_thread);
            // The kernels count elements only when the source is not an integer type. After a
            // complex source was converted to LONG64 the flag may still be set, and the full
            // element count applies.
            used = nan && !type_is_integer(source_type) ? skipped_rule : outer * inner * extent;
        }
    }
    // Written after the kernels have read the source to the end. The test keeps SIZE from writing
    // to the cell that receives the result.
    if (size_out && arg_is_other_variable(size_out, arg.result)) size_out->set_long64(used);
    // The types differ only when narrow integers keep their type, so other results are moved
    // without a conversion.
    if (result_type != acc_type) {
        s_scoped_cell narrowed;
        convert_to_type(result.cell, result_type, narrowed.cell);
        arg.result->move(narrowed.cell);
    } else {
        arg.result->move(result.cell);
    }
}

}  // namespace

// ---- the whole-array kernels and their tables ----

template <class T>
void total_kernel(const kernel_args* k) {
    reduce_run<T, floating_acc<T>, op_sum>(k);
}
template <class T>
void total_int_kernel(const kernel_args* k) {
    // Signed and unsigned sources share unsigned accumulation, since two's complement addition and
    // multiplication give the same low 64 bits for both. store_whole_result restores the sign.
    reduce_run<T, uint64_t, op_sum>(k);
}
template <class T>
void product_kernel(const kernel_args* k) {
    reduce_run<T, floating_acc<T>, op_product>(k);
}
template <class T>
void product_int_kernel(const kernel_args* k) {
    reduce_run<T, uint64_t, op_product>(k);
}

// The ten real types in the order of their type codes; the two complex kernels follow separately
// where they exist.
#define TL_REAL_ROW(kernel) \
    kernel<u1>, kernel<i1>, kernel<u2>, kernel<i2>, kernel<u4>, kernel<i4>, kernel<f4>, kernel<f8>, kernel<u8>, kernel<i8>

const type_kernel_table total_kernels = {TL_REAL_ROW(total_kernel), total_kernel<c4>, total_kernel<c8>};
// No complex entries: complex data summed in an integer type has been converted to LONG64 before
// the lookup.
const type_kernel_table total_int_kernels = {TL_REAL_ROW(total_int_kernel)};
const type_kernel_table product_kernels = {TL_REAL_ROW(product_kernel), product_kernel<c4>, product_kernel<c8>};
const type_kernel_table product_int_kernels = {TL_REAL_ROW(product_int_kernel)};

#undef TL_REAL_ROW

template <class S, class A>
void cumulative_total(int64_t n, const void* source, void* target, int32_t nan, int64_t* count) {
    // One outer block with one element per row makes the array a single line. n must be at least
    // 1, and the number of elements used is added to *count, so the caller sets it beforehand.
    running_lines<S, A, op_sum>(source, target, 1, 1, n, nan, count);
}
template <class S, class A>
void cumulative_product(int64_t n, const void* source, void* target, int32_t nan, int64_t* count) {
    running_lines<S, A, op_product>(source, target, 1, 1, n, nan, count);
}

// The two templates are defined in a source file, so other units can link only to the combinations
// instantiated below.
#define TL_CUMULATIVE_PAIRS(S)                                                   \
    template void cumulative_total<S, f4>(int64_t, const void*, void*, int32_t, int64_t*);   \
    template void cumulative_total<S, f8>(int64_t, const void*, void*, int32_t, int64_t*);   \
    template void cumulative_total<S, i8>(int64_t, const void*, void*, int32_t, int64_t*);   \
    template void cumulative_product<S, f4>(int64_t, const void*, void*, int32_t, int64_t*); \
    template void cumulative_product<S, f8>(int64_t, const void*, void*, int32_t, int64_t*); \
    template void cumulative_product<S, i8>(int64_t, const void*, void*, int32_t, int64_t*);
TL_CUMULATIVE_PAIRS(u1)
TL_CUMULATIVE_PAIRS(i1)
TL_CUMULATIVE_PAIRS(u2)
TL_CUMULATIVE_PAIRS(i2)
TL_CUMULATIVE_PAIRS(u4)
TL_CUMULATIVE_PAIRS(i4)
TL_CUMULATIVE_PAIRS(f4)
TL_CUMULATIVE_PAIRS(f8)
TL_CUMULATIVE_PAIRS(i8)
#undef TL_CUMULATIVE_PAIRS
template void cumulative_total<u8, f4>(int64_t, const void*, void*, int32_t, int64_t*);
template void cumulative_total<u8, f8>(int64_t, const void*, void*, int32_t, int64_t*);
// ULONG64 sources accumulate in their own type, where the other real sources use LONG64.
template void cumulative_total<u8, u8>(int64_t, const void*, void*, int32_t, int64_t*);
template void cumulative_product<u8, f4>(int64_t, const void*, void*, int32_t, int64_t*);
template void cumulative_product<u8, f8>(int64_t, const void*, void*, int32_t, int64_t*);
template void cumulative_product<u8, u8>(int64_t, const void*, void*, int32_t, int64_t*);
#define TL_COMPLEX_PAIRS(S, A)                                                   \
    template void cumulative_total<S, A>(int64_t, const void*, void*, int32_t, int64_t*); \
    template void cumulative_product<S, A>(int64_t, const void*, void*, int32_t, int64_t*);
// Complex sources pair with complex results alone, in either precision.
TL_COMPLEX_PAIRS(c4, c4)
TL_COMPLEX_PAIRS(c4, c8)
TL_COMPLEX_PAIRS(c8, c4)
TL_COMPLEX_PAIRS(c8, c8)
#undef TL_COMPLEX_PAIRS

namespace {

// Pointing at the tables here is what pulls in the line kernels for each operation; a further
// reduction would need its own operation, whole-array tables and an entry like these.
const s_reduction_kind total_kind{"SF_TOTAL", false, &total_kernels, &total_int_kernels,
                                  &s_reduction<op_sum>::along, &s_reduction<op_sum>::running};
const s_reduction_kind product_kind{"SF_PRODUCT", true, &product_kernels, &product_int_kernels,
                                    &s_reduction<op_product>::along, &s_reduction<op_product>::running};

}  // namespace

void sf_total(c_arg& arg) { reduce_routine(arg, total_kind); }
void sf_product(c_arg& arg) { reduce_routine(arg, product_kind); }

}  // namespace tl
