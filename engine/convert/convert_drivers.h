// The entry points through which values are converted between type codes: one element, a
// contiguous run, runs reached through element address lists, and the typed forms that also
// know sub-kinds and structure descriptors.
//
// Pairs: numbers and STRING (codes 0 .. 12) convert among themselves by the element rules,
// numbers become text by their default formats and text is read as a number (unreadable text
// gives 0); POINTER to POINTER and OBJREF to OBJREF assign handles with reference counts; every
// other pair is refused with IO_INVCONV "FROM -> TO" before anything is written.
#pragma once

#include <cstdint>

namespace tl {

class c_struct_desc;

// One element. The undefined code on either side raises E_UNDEF (no argument). A STRING target
// must be a constructed string object; its text is replaced (E_OOM may pass through).
void convert_element(int32_t from, const void* source, int32_t to, void* target);

// count contiguous elements in ascending order. The undefined code is refused like any other
// pair (IO_INVCONV), also for count 0. STRING targets must be constructed string objects,
// handle targets valid or null handles. Complete when the call returns.
void convert_elements(int64_t count, int32_t from, const void* source, int32_t to, void* target);

// Runs through element address lists (count 8-byte addresses): gathered sources into a
// contiguous target, a contiguous source scattered to listed targets, or lists on both sides.
// Beside the pairs of convert_elements, STRUCT to STRUCT copies instances deeply (E_DIFFST for
// descriptors of different layouts, before anything is copied). Sub-kinds do not matter here.
void convert_elements_gather(int64_t count, int32_t from, uint32_t from_subkind, c_struct_desc* from_desc,
                             const void* sources, int32_t to, uint32_t to_subkind, c_struct_desc* to_desc,
                             void* target);
void convert_elements_scatter(int64_t count, int32_t from, uint32_t from_subkind, c_struct_desc* from_desc,
                              const void* source, int32_t to, uint32_t to_subkind, c_struct_desc* to_desc,
                              void* targets);
void convert_elements_gather_scatter(int64_t count, int32_t from, uint32_t from_subkind,
                                     c_struct_desc* from_desc, const void* sources, int32_t to,
                                     uint32_t to_subkind, c_struct_desc* to_desc, void* targets);

// Full type descriptions: a BYTE target of the boolean sub-kind takes truth bytes, a STRUCT
// pair is copied instance by instance, everything else goes through convert_element(s).
void convert_element_typed(int32_t from, uint32_t from_subkind, c_struct_desc* from_desc, int32_t to,
                           uint32_t to_subkind, c_struct_desc* to_desc, const void* source, void* target);
void convert_elements_typed(int64_t count, int32_t from, uint32_t from_subkind, c_struct_desc* from_desc,
                            int32_t to, uint32_t to_subkind, c_struct_desc* to_desc, const void* source,
                            void* target);

// Runs up to this many elements are converted by one direct kernel call; longer ones are
// submitted to the worker pool as one job.
inline constexpr int64_t conversion_direct_limit = 9999;

}  // namespace tl
