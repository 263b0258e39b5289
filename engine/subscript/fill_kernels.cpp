// One value into a contiguous or strided run of elements: scalar stores through one range, and
// every other place that fills elements with one value (array makers, in-place replication).
#include "subscript/element_mover.h"
#include "subscript/mover_body.h"

namespace tl {

void fill_elements(const gather_args& g) { mover::run<mover::e_dir::broadcast, RUN_CONTIGUOUS, RUN_NONE>(g); }

void fill_elements_strided(const gather_args& g) { mover::run<mover::e_dir::broadcast, RUN_STRIDED, RUN_NONE>(g); }

}  // namespace tl
