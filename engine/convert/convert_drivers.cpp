/*
 * Picks the routine for a pair of type codes and runs it on one element, a contiguous run or
 * address lists. Single elements use a compile-time table that also holds the handle assignments;
 * runs try the plain kernels first and give handles and structures their own loops. Long
 * contiguous runs of basic types go to the worker pool as one job. The typed forms take out truth
 * bytes and structures, then pass the rest on. A pair that no branch accepts raises an error.
 */
#include "convert/convert_drivers.h"

#include <cstddef>
#include <utility>

#include "convert/conv_table.h"
#include "convert/conversion_error.h"
#include "convert/conversion_pool.h"
#include "convert/handle_assign.h"
#include "convert/struct_copy.h"
#include "convert/truth_values.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/tpool.h"
#include "core/type_table.h"

namespace tl {
namespace {

using element_converter = void (*)(const void* source, void* target);

// STRUCT pairs get null as well, since a converter takes two addresses and has no room for the
// descriptors.
template <int F, int T>
constexpr element_converter converter_entry() {
    if constexpr (F < basic_type_count && T < basic_type_count)
        return &conv_element<typename tag_of_code<F>::type, typename tag_of_code<T>::type>;
    else if constexpr (F == POINTER && T == POINTER)
        return &assign_pointer_handle;
    else if constexpr (F == OBJREF && T == OBJREF)
        return &assign_object_handle;
    else
        return nullptr;  // refused
}

struct s_converter_table {
    element_converter entry[type_code_count * type_code_count];
};

// Entry from * 17 + to.
template <size_t... I>
constexpr s_converter_table build_converters(std::index_sequence<I...>) {
    // INT to DOUBLE is entry 3 * 17 + 7 = 58, and 58 / 17 = 3 and 58 % 17 = 7 give the pair back.
    s_converter_table t{};
    ((t.entry[I] = converter_entry<int(I / type_code_count), int(I % type_code_count)>()), ...);
    return t;
}

constexpr s_converter_table element_converters =
    build_converters(std::make_index_sequence<type_code_count * type_code_count>{});

// Must hold before a code indexes the conversion tables, which check no range themselves.
bool is_type_code(int32_t type) { return type >= 0 && type < type_code_count; }

// POINTER to OBJREF is no handle pair and ends in the refusal, although both are handles.
bool is_handle_pair(int32_t from, int32_t to) { return from == to && (from == POINTER || from == OBJREF); }

// Only for pairs of basic types: the codes index type_table and conv_table unchecked, and the
// kernel must not be null. The job points to step on this stack frame, so the run has to be
// complete when tpool_submit returns.
void submit_contiguous(int64_t count, int32_t from, const void* source, int32_t to, void* target) {
    s_kernel_step step{};
    step.base_a = const_cast<void*>(source);
    step.base_b = target;
    step.base_result = nullptr;
    step.stride_a = type_table[from].size;
    step.stride_b = type_table[to].size;
    step.stride_result = 0;
    step.scratch_a = tpool_no_scratch;
    step.scratch_b = tpool_no_scratch;
    step.scratch_result = tpool_no_scratch;
    // conv_kernel unpacks its argument block into the same conv_plain call that short runs make
    // directly, so both paths give equal results.
    step.kernel = conv_table[from][to][conv_contiguous];
    step.extra = 0;
    s_worker_job job{};
    job.count = count;
    job.chunk = 0;
    job.element_size = 16;
    job.step_count = 1;
    job.parts = 0;  // one part: the calling thread converts the whole run in one kernel call
    job.steps = &step;
    tpool_submit(conversion_pool(), job);
}

// With Listed, base is an array of addresses and size is ignored; otherwise element k lies k *
// size bytes after base.
template <bool Listed>
const void* source_at(const void* base, int64_t k, int64_t size) {
    if constexpr (Listed)
        return static_cast<const void* const*>(base)[k];
    else
        return static_cast<const unsigned char*>(base) + k * size;
}
template <bool Listed>
void* target_at(void* base, int64_t k, int64_t size) {
    if constexpr (Listed)
        return static_cast<void* const*>(base)[k];
    else
        return static_cast<unsigned char*>(base) + k * size;
}

// The shared body of the gathered and scattered forms.
template <e_conv_variant V>
void convert_listed(int64_t count, int32_t from, c_struct_desc* from_desc, const void* source, int32_t to,
                    c_struct_desc* to_desc, void* target) {
    // The variant is a bit mask: conv_gather_scatter is 3 = 1 | 2 and sets both flags, conv_gather
    // is 1 and sets only this one.
    constexpr bool gathered = (V & conv_gather) != 0;
    constexpr bool scattered = (V & conv_scatter) != 0;
    if (is_type_code(from) && is_type_code(to)) {
        // A null cell is no error yet: structure and handle pairs go on to the branches below.
        if (conv_plain_kernel plain = conv_plain_table[V][from][to]) {
            plain(count, source, target);
            return;
        }
    }
    // If either descriptor is null, the pair falls through to the refusal at the end.
    if (from == STRUCT && to == STRUCT && from_desc && to_desc) {
        // Checked once ahead of the loop, so different layouts raise even for count 0. A shared
        // descriptor needs no comparison.
        if (from_desc != to_desc) from_desc->require_same(*to_desc);
        // One length serves both sides because the layouts are known to agree here.
        const int64_t length = from_desc->length();
        for (int64_t k = 0; k < count; ++k)
            from_desc->copy_instance(source_at<gathered>(source, k, length), target_at<scattered>(target, k, length));
        return;
    }
    if (is_handle_pair(from, to)) {
        const element_converter assign = from == POINTER ? &assign_pointer_handle : &assign_object_handle;
        for (int64_t k = 0; k < count; ++k)
            assign(source_at<gathered>(source, k, sizeof(s_heap_handle)),
                   target_at<scattered>(target, k, sizeof(s_heap_handle)));
        return;
    }
    // Reached without looking at count, so an empty run of a bad pair is refused too.
    raise_refused_conversion(from, to);
}

}  // namespace

void convert_element(int32_t from, const void* source, int32_t to, void* target) {
    // Codes outside 0 .. 16 raise E_UNDEF like the undefined code, while the run forms report both
    // as IO_INVCONV.
    if (!is_type_code(from) || !is_type_code(to) || from == UNDEFINED || to == UNDEFINED) raise_error(E_UNDEF);
    const element_converter convert = element_converters.entry[from * type_code_count + to];
    // STRUCT to STRUCT is refused here too; convert_element_typed takes such pairs out before
    // calling.
    if (!convert) raise_refused_conversion(from, to);
    convert(source, target);
}

void convert_elements(int64_t count, int32_t from, const void* source, int32_t to, void* target) {
    if (is_type_code(from) && is_type_code(to)) {
        if (conv_plain_kernel plain = conv_plain_table[conv_contiguous][from][to]) {
            // 9999 elements still run directly, 10000 go to the pool. A count of 0 or less takes
            // the direct path, where the kernel does nothing.
            if (count <= conversion_direct_limit)
                plain(count, source, target);
            else
                submit_contiguous(count, from, source, to, target);
            return;
        }
        if (is_handle_pair(from, to)) {
            const element_converter assign = from == POINTER ? &assign_pointer_handle : &assign_object_handle;
            const auto* s = static_cast<const unsigned char*>(source);
            auto* t = static_cast<unsigned char*>(target);
            // Handle runs stay on the calling thread whatever their length.
            for (int64_t k = 0; k < count; ++k)
                assign(s + k * int64_t(sizeof(s_heap_handle)), t + k * int64_t(sizeof(s_heap_handle)));
            return;
        }
    }
    raise_refused_conversion(from, to);
}

void convert_elements_gather(int64_t count, int32_t from, uint32_t, c_struct_desc* from_desc, const void* sources,
                             int32_t to, uint32_t, c_struct_desc* to_desc, void* target) {
    convert_listed<conv_gather>(count, from, from_desc, sources, to, to_desc, target);
}

void convert_elements_scatter(int64_t count, int32_t from, uint32_t, c_struct_desc* from_desc, const void* source,
                              int32_t to, uint32_t, c_struct_desc* to_desc, void* targets) {
    convert_listed<conv_scatter>(count, from, from_desc, source, to, to_desc, targets);
}

void convert_elements_gather_scatter(int64_t count, int32_t from, uint32_t, c_struct_desc* from_desc,
                                     const void* sources, int32_t to, uint32_t, c_struct_desc* to_desc,
                                     void* targets) {
    convert_listed<conv_gather_scatter>(count, from, from_desc, sources, to, to_desc, targets);
}

namespace {

// The BYTE sub-kinds whose bit 1 is set carry truth bytes.
bool is_boolean_target(int32_t to, uint32_t to_subkind) { return to == BYTE && (to_subkind & 2) != 0; }

}  // namespace

void convert_element_typed(int32_t from, uint32_t, c_struct_desc* from_desc, int32_t to, uint32_t to_subkind,
                           c_struct_desc* to_desc, const void* source, void* target) {
    // Tested before the type pair, so even BYTE to BYTE becomes truth bytes. Sub-kinds 2 and 3
    // have the bit, 4 (binary 100) does not. A source code out of range is passed on as UNDEFINED.
    if (is_boolean_target(to, to_subkind))
        elements_to_boolean(1, is_type_code(from) ? uint32_t(from) : uint32_t(UNDEFINED), source,
                            static_cast<uint8_t*>(target));
    else if (from == STRUCT && to == STRUCT)
        copy_struct_elements(1, from_desc, source, to_desc, target);
    else
        convert_element(from, source, to, target);
}

void convert_elements_typed(int64_t count, int32_t from, uint32_t, c_struct_desc* from_desc, int32_t to,
                            uint32_t to_subkind, c_struct_desc* to_desc, const void* source, void* target) {
    // Same order of tests as for one element. STRUCT pairs must leave before convert_elements,
    // which has no descriptors and would refuse them.
    if (is_boolean_target(to, to_subkind))
        elements_to_boolean(count, is_type_code(from) ? uint32_t(from) : uint32_t(UNDEFINED), source,
                            static_cast<uint8_t*>(target));
    else if (from == STRUCT && to == STRUCT)
        copy_struct_elements(count, from_desc, source, to_desc, target);
    else
        convert_elements(count, from, source, to, target);
}

}  // namespace tl
