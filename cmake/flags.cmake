# Flags for our own targets. Results must be reproducible to the last bit:
# no fast-math, no fused multiply-add contraction.
set(TL_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
if(TL_WERROR)
  list(APPEND TL_WARNING_FLAGS -Werror)
endif()
# Calls inside the engine library go straight to their target (no interposition through the PLT).
set(TL_CODE_FLAGS -ffp-contract=off -fno-fast-math -fno-strict-aliasing -fno-semantic-interposition)
# GCC 12 reports -Wrestrict overlaps inside std::string's own concatenation once it is inlined at
# -O3 (fixed in GCC 13); the sizes it names (2^63 bytes at offset -3) cannot occur.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TL_WARNING_FLAGS -Wno-restrict)
endif()

if(TL_FUZZ)
  # Everything gets the fuzzer's coverage hooks; only the targets link its driver.
  # clang stops the table folds of the kernels at 256 levels without -fbracket-depth.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -fbracket-depth=4096)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TL_SANITIZE)
  # float-cast-overflow is not part of GCC's "undefined": a floating value out of an integer's
  # range converted with a plain cast must be reported too.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The element kernels' loops are vectorised at every optimisation level, with run-time checks
# where a result may overlap an operand; element-wise loops are never reassociated, so the bits
# stay those of the scalar loop.
# (The fuzz build's clang has no such switch and vectorises by its own rules.)
# Nothing reads errno after a math call (math errors are the floating-point flags), so SQRT and
# the roundings compile to their instructions, which give the same bits and raise the same flags.
set(TL_KERNEL_FLAGS -fno-math-errno)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND TL_KERNEL_FLAGS -fvect-cost-model=dynamic)
endif()
# Engine folders whose sources hold element loops: operator kernels, array routines (conversions,
# reductions, statistics), element-wise math and special functions, signal and image routines.
set(TL_KERNEL_FOLDERS ops arrays numerics image)

function(tl_target_flags target)
  target_compile_options(${target} PRIVATE ${TL_WARNING_FLAGS} ${TL_CODE_FLAGS})
endfunction()
