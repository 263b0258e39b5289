// The argument cells of the image routines, shared by COLOR_QUAN and the image-file side (which
// is a library of its own).
#include "image/image_files.h"

#include "core/data_cell.h"
#include "core/scoped_cell.h"

#include <cstring>

namespace tl {

c_data& image_value(c_data* cell) { return cell->is_ref() && cell->target ? *cell->target : *cell; }

bool image_output_ok(const c_data* cell) { return arg_is_variable(cell); }

void set_byte_vector(c_data& out, int64_t n, const uint8_t* bytes) {
    s_scoped_cell built_owner;
    c_data& built = built_owner.cell;
    built.make_vector(BYTE, n, true);
    std::memcpy(built.value.block.data, bytes, size_t(n));
    out.move(built);
}

}  // namespace tl
