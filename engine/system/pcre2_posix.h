// PCRE2's POSIX interface, included once (its header has no guard). Never the C library's
// regex.h: its flag values differ and the names collide.
#pragma once

#include <pcre2posix.h>
