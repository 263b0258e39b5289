// The machine and the screen: GET_KBRD, CPU (the thread-pool and vector settings of !CPU) and
// PREF_GET (the graphics preferences that have fixed or screen-derived values).
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_cpu[];  // CUDA_ENABLE, RESET, RESTORE, TPOOL_MAX_ELTS, TPOOL_MIN_ELTS,
                                    // TPOOL_NTHREADS, VECTOR_ENABLE

// The primary screen's size in pixels, installed by the windowing layer (which starts Qt,
// offscreen without a display). False when it cannot tell.
using screen_size_query = bool (*)(int32_t& width, int32_t& height);
void set_screen_size_query(screen_size_query query);

// GET_KBRD's key source in console mode, installed by the console input: the key's code, or -1
// when none came (nothing typed and wait false, the end of the input, Ctrl+C).
using console_key_reader = int32_t (*)(bool wait);
void set_console_key_reader(console_key_reader reader);

void sf_get_kbrd(c_arg& arg);
void sp_cpu(c_arg& arg);
void sf_pref_get(c_arg& arg);

}  // namespace tl
