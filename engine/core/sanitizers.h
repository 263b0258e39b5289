// Whether the build runs under AddressSanitizer, for code that must let it see what it checks
// (memory mapped outside the allocator, ranges holding the only pointers to blocks). GCC defines
// __SANITIZE_ADDRESS__; clang answers __has_feature(address_sanitizer) instead.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TL_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TL_ADDRESS_SANITIZER
#define TL_ADDRESS_SANITIZER 0
#endif
