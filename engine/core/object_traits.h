// How the containers construct, copy into and release elements that own storage.
// An element type specialises object_traits beside its own definition.
#pragma once

#include "core/engine_string.h"

#include <cstring>
#include <new>

namespace tl {

// Plain elements: zero is the empty value, assignment copies, nothing to release.
template <typename T>
struct object_traits {
    static void construct(T* p) { new (p) T(); }
    static void assign(T& dst, const T& src) { dst = src; }
    static void release(T&) {}
};

// Strings: all zero is the empty string; copies go through assign_string so one block never
// gets two owners.
template <uint32_t N>
struct object_traits<c_string<N>> {
    static void construct(c_string<N>* p) { std::memset(static_cast<void*>(p), 0, sizeof *p); }
    static void assign(c_string<N>& dst, const c_string<N>& src) { dst.assign_string(src); }
    static void release(c_string<N>& s) { s.release(); }
};

}  // namespace tl
