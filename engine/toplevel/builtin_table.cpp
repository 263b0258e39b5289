#include "toplevel/builtin_table.h"

#include "session/session.h"

// The implementations and keyword lists of every topic.
#include "arrays/array_indices.h"
#include "arrays/array_maker_routines.h"
#include "arrays/bytscl.h"
#include "arrays/conversions.h"
#include "arrays/correlate.h"
#include "arrays/griddata.h"
#include "arrays/histogram.h"
#include "arrays/index_generator_routines.h"
#include "arrays/interpol.h"
#include "arrays/make_array_routines.h"
#include "arrays/matrix_maker_routines.h"
#include "arrays/matrix_power.h"
#include "arrays/median.h"
#include "arrays/min_max.h"
#include "arrays/moment.h"
#include "arrays/norm_cond.h"
#include "arrays/replicate_routines.h"
#include "arrays/rref.h"
#include "arrays/sort.h"
#include "arrays/spline.h"
#include "arrays/total.h"
#include "arrays/value_locate.h"
#include "arrays/where.h"
#include "arrays/reform_reverse.h"
#include "arrays/transpose.h"
#include "arrays/shift_rotate.h"
#include "arrays/uniq.h"
#include "arrays/rebin.h"
#include "arrays/interpolate.h"
#include "arrays/smooth.h"
#include "arrays/label_region.h"
#include "arrays/morphology.h"
#include "arrays/congrid_bilinear.h"
#include "arrays/rot_warp.h"
#include "exec/error_handling_routines.h"
#include "formats/hdf_data.h"
#include "formats/hdf_files.h"
#include "formats/hdf_frame.h"
#include "formats/ncdf_attributes.h"
#include "formats/ncdf_files.h"
#include "formats/ncdf_variables.h"
#include "exec/execution_control_routines.h"
#include "exec/execution_routines.h"
#include "graphics/axis.h"
#include "graphics/color_routines.h"
#include "graphics/contour.h"
#include "graphics/cursor.h"
#include "graphics/coordinate_routines.h"
#include "graphics/device_procedure.h"
#include "graphics/device_routines.h"
#include "graphics/error_bars.h"
#include "graphics/image_routines.h"
#include "graphics/polygon_fill.h"
#include "graphics/shade_surf.h"
#include "graphics/surface.h"
#include "graphics/triangulation.h"
#include "graphics/screen_routines.h"
#include "graphics/plot.h"
#include "graphics/plot_symbol.h"
#include "graphics/plots.h"
#include "graphics/window_routines.h"
#include "exec/error_handling_routines.h"
#include "exec/execution_control_routines.h"
#include "exec/execution_routines.h"
#include "graphics/xyouts.h"
#include "image/color_convert.h"
#include "image/color_quan.h"
#include "image/convol.h"
#include "image/edge_filters.h"
#include "image/fft.h"
#include "image/hanning.h"
#include "image/image_routines.h"
#include "image/poly_2d.h"
#include "formats/cdf_attributes.h"
#include "formats/cdf_epochs.h"
#include "formats/cdf_files.h"
#include "formats/cdf_settings.h"
#include "formats/cdf_variables.h"
#include "io/assoc_routines.h"
#include "io/file_change_routines.h"
#include "io/file_query_routines.h"
#include "io/file_search_routines.h"
#include "io/input_routines.h"
#include "io/path_routines.h"
#include "io/print_routines.h"
#include "io/read_ascii_routines.h"
#include "io/unit_routines.h"
#include "numerics/array_equal.h"
#include "numerics/check_math.h"
#include "numerics/constrained_least_squares.h"
#include "numerics/distributions.h"
#include "numerics/finite.h"
#include "numerics/fz_roots.h"
#include "numerics/int_tabulated.h"
#include "numerics/linear_cholesky.h"
#include "numerics/linear_lu.h"
#include "numerics/linear_tridiagonal.h"
#include "numerics/machar.h"
#include "numerics/math_routines.h"
#include "numerics/nonsymmetric_eigen.h"
#include "numerics/ode_steps.h"
#include "numerics/poly.h"
#include "numerics/random_routines.h"
#include "numerics/singular_value.h"
#include "numerics/solver_routines.h"
#include "numerics/symmetric_eigen.h"
#include "numerics/transcendental_routines.h"
#include "objects/container_routines.h"
#include "objects/container_walks.h"
#include "objects/handle_routines.h"
#include "objects/hash_methods.h"
#include "objects/heap_routines.h"
#include "objects/list_sort.h"
#include "objects/list_to_array.h"
#include "objects/object_defaults.h"
#include "objects/timer_class.h"
#include "objects/url_class.h"
#include "objects/vuv_container.h"
#include "objects/xml_dom_document.h"
#include "objects/xml_dom_nodes.h"
#include "objects/xml_dom_traversal.h"
#include "objects/xml_sax_class.h"
#include "session/engine_modules.h"
#include "system/app_user_dir_routines.h"
#include "system/breakpoint_routine.h"
#include "system/byte_order_routines.h"
#include "system/directory_routines.h"
#include "system/environment_routines.h"
#include "system/help_routine.h"
#include "system/json_routines.h"
#include "system/message_routines.h"
#include "system/native_call_routines.h"
#include "system/parse_url_routines.h"
#include "system/process_control_routines.h"
#include "system/profiler_routines.h"
#include "system/routine_info_routines.h"
#include "system/routine_resolution_routines.h"
#include "system/scope_routines.h"
#include "system/session_record_routines.h"
#include "system/shared_memory_routines.h"
#include "system/spawn_routine.h"
#include "system/stregex_routine.h"
#include "system/string_function.h"
#include "system/string_routines.h"
#include "system/struct_routines.h"
#include "system/stub_routines.h"
#include "system/system_info_routines.h"
#include "system/system_variable_routines.h"
#include "system/time_routines.h"
#include "system/token_split.h"
#include "system/value_query_routines.h"
#include "system/vuv_forwarder_methods.h"
#include "system/vuv_integer_methods.h"
#include "system/vuv_string_methods.h"
#include "system/vuv_string_pattern_methods.h"
#include "system/vuv_variable_methods.h"
#include "widgets/routines/widget_routines.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tl {

namespace {

#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    routine_record{name, kind, min_args, max_args, keywords, implementation, operator_id, attributes},

// One line per topic; each .def lists its routines.
const routine_record listed_routines[] = {
#include "arrays/array_indices.def"
#include "arrays/array_maker_routines.def"
#include "arrays/bytscl.def"
#include "arrays/conversions.def"
#include "arrays/correlate.def"
#include "arrays/griddata.def"
#include "arrays/histogram.def"
#include "arrays/index_generator_routines.def"
#include "arrays/interpol.def"
#include "arrays/make_array_routines.def"
#include "arrays/matrix_maker_routines.def"
#include "arrays/matrix_power.def"
#include "arrays/median.def"
#include "arrays/min_max.def"
#include "arrays/moment.def"
#include "arrays/norm_cond.def"
#include "arrays/replicate_routines.def"
#include "arrays/rref.def"
#include "arrays/sort.def"
#include "arrays/spline.def"
#include "arrays/total.def"
#include "arrays/value_locate.def"
#include "arrays/where.def"
#include "arrays/reform_reverse.def"
#include "arrays/transpose.def"
#include "arrays/shift_rotate.def"
#include "arrays/uniq.def"
#include "arrays/rebin.def"
#include "arrays/interpolate.def"
#include "arrays/smooth.def"
#include "arrays/label_region.def"
#include "arrays/morphology.def"
#include "arrays/congrid_bilinear.def"
#include "arrays/rot_warp.def"
#include "exec/error_handling_routines.def"
#include "exec/execution_control_routines.def"
#include "exec/execution_routines.def"
#include "graphics/axis.def"
#include "graphics/color_routines.def"
#include "graphics/contour.def"
#include "graphics/cursor.def"
#include "graphics/coordinate_routines.def"
#include "graphics/device_procedure.def"
#include "graphics/device_routines.def"
#include "graphics/error_bars.def"
#include "graphics/image_routines.def"
#include "graphics/polygon_fill.def"
#include "graphics/shade_surf.def"
#include "graphics/surface.def"
#include "graphics/triangulation.def"
#include "graphics/screen_routines.def"
#include "graphics/plot.def"
#include "graphics/plot_symbol.def"
#include "graphics/plots.def"
#include "graphics/window_routines.def"
#include "exec/error_handling_routines.def"
#include "exec/execution_control_routines.def"
#include "exec/execution_routines.def"
#include "graphics/xyouts.def"
#include "image/color_convert.def"
#include "image/color_quan.def"
#include "image/convol.def"
#include "image/edge_filters.def"
#include "image/fft.def"
#include "image/hanning.def"
#include "image/poly_2d.def"
#include "widgets/routines/widget_routines.def"
#include "io/assoc_routines.def"
#include "io/file_change_routines.def"
#include "io/file_query_routines.def"
#include "io/file_search_routines.def"
#include "io/input_routines.def"
#include "io/path_routines.def"
#include "io/print_routines.def"
#include "io/read_ascii_routines.def"
#include "io/unit_routines.def"
#include "numerics/constrained_least_squares.def"
#include "numerics/distributions.def"
#include "numerics/linear_cholesky.def"
#include "numerics/linear_lu.def"
#include "numerics/linear_tridiagonal.def"
#include "numerics/math_routines.def"
#include "numerics/nonsymmetric_eigen.def"
#include "numerics/numeric_routines.def"
#include "numerics/random_routines.def"
#include "numerics/singular_value.def"
#include "numerics/solver_routines.def"
#include "numerics/symmetric_eigen.def"
#include "numerics/transcendental_routines.def"
#include "objects/container_methods.def"
#include "objects/container_routines.def"
#include "objects/handle_routines.def"
#include "objects/heap_routines.def"
#include "objects/object_defaults.def"
#include "objects/timer_class.def"
#include "objects/vuv_container.def"
#include "system/message_routines.def"
#include "system/stub_routines.def"
#include "system/value_query_routines.def"
#include "system/app_user_dir_routines.def"
#include "system/breakpoint_routine.def"
#include "system/byte_order_routines.def"
#include "system/directory_routines.def"
#include "system/environment_routines.def"
#include "system/help_routine.def"
#include "system/json_routines.def"
#include "system/process_control_routines.def"
#include "system/profiler_routines.def"
#include "system/routine_info_routines.def"
#include "system/routine_resolution_routines.def"
#include "system/scope_routines.def"
#include "system/session_record_routines.def"
#include "system/shared_memory_routines.def"
#include "system/spawn_routine.def"
#include "system/stregex_routine.def"
#include "system/string_function.def"
#include "system/string_routines.def"
#include "system/struct_routines.def"
#include "system/system_info_routines.def"
#include "system/system_variable_routines.def"
#include "system/time_routines.def"
#include "system/token_split.def"
#include "system/vuv_forwarder_methods.def"
#include "system/vuv_integer_methods.def"
#include "system/vuv_string_methods.def"
#include "system/vuv_string_pattern_methods.def"
#include "system/vuv_variable_methods.def"
};

#undef TL_ROUTINE

// The sides loaded on first use: each record forwards to the routine of the same place in the
// side's entry table (its .def files in the same order), so every slot is the record's position.
#define TL_FORWARD_ROUTINE(module, first, name, kind, min_args, max_args, keywords, operator_id, attributes) \
    routine_record{name, kind, min_args, max_args, keywords, module_forward<module, __COUNTER__ - (first)>, \
                   operator_id, attributes},

constexpr int32_t ncdf_first = __COUNTER__ + 1;
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    TL_FORWARD_ROUTINE(MODULE_NCDF, ncdf_first, name, kind, min_args, max_args, keywords, operator_id, \
                       attributes)
const routine_record ncdf_routines[] = {
#include "formats/ncdf_module.def"
};
#undef TL_ROUTINE

constexpr int32_t url_first = __COUNTER__ + 1;
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    TL_FORWARD_ROUTINE(MODULE_URL, url_first, name, kind, min_args, max_args, keywords, operator_id, \
                       attributes)
const routine_record url_routines[] = {
#include "system/url_module.def"
};
#undef TL_ROUTINE

constexpr int32_t xml_first = __COUNTER__ + 1;
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    TL_FORWARD_ROUTINE(MODULE_XML, xml_first, name, kind, min_args, max_args, keywords, operator_id, \
                       attributes)
const routine_record xml_routines[] = {
#include "objects/xml_module.def"
};
#undef TL_ROUTINE

constexpr int32_t image_first = __COUNTER__ + 1;
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    TL_FORWARD_ROUTINE(MODULE_IMAGE_FILES, image_first, name, kind, min_args, max_args, keywords, operator_id, \
                       attributes)
const routine_record image_routines[] = {
#include "image/image_module.def"
};
#undef TL_ROUTINE

constexpr int32_t hdf_first = __COUNTER__ + 1;
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    TL_FORWARD_ROUTINE(MODULE_HDF, hdf_first, name, kind, min_args, max_args, keywords, operator_id, \
                       attributes)
const routine_record hdf_routines[] = {
#include "formats/hdf_module.def"
};
#undef TL_ROUTINE

constexpr int32_t cdf_first = __COUNTER__ + 1;
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    TL_FORWARD_ROUTINE(MODULE_CDF, cdf_first, name, kind, min_args, max_args, keywords, operator_id, \
                       attributes)
const routine_record cdf_routines[] = {
#include "formats/cdf_module.def"
};
#undef TL_ROUTINE

constexpr int32_t ode_first = __COUNTER__ + 1;
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    TL_FORWARD_ROUTINE(MODULE_ODE, ode_first, name, kind, min_args, max_args, keywords, operator_id, \
                       attributes)
const routine_record ode_routines[] = {
#include "numerics/ode_module.def"
};
#undef TL_ROUTINE

constexpr int32_t native_first = __COUNTER__ + 1;
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) \
    TL_FORWARD_ROUTINE(MODULE_NATIVE, native_first, name, kind, min_args, max_args, keywords, operator_id, \
                       attributes)
const routine_record native_routines[] = {
#include "system/native_module.def"
};
#undef TL_ROUTINE

const std::span<const routine_record> module_routine_lists[] = {ncdf_routines, url_routines, xml_routines,
                                                                image_routines, hdf_routines, cdf_routines,
                                                                ode_routines, native_routines};

bool name_before(const routine_record& a, const routine_record& b) {
    return std::strcmp(a.name, b.name) < 0;  // strcmp orders by unsigned bytes
}

}  // namespace

std::span<const routine_record> builtin_routine_list() {
    static const std::vector<routine_record> all = [] {
        std::vector<routine_record> list(std::begin(listed_routines), std::end(listed_routines));
        for (std::span<const routine_record> side : module_routine_lists)
            list.insert(list.end(), side.begin(), side.end());
        return list;
    }();
    return all;
}

const routine_record* builtin_routine_table() {
    // The .def files are each in order but interleave, so the merged table is sorted here once.
    static const std::vector<routine_record> table = [] {
        const std::span<const routine_record> list = builtin_routine_list();
        std::vector<routine_record> t(list.begin(), list.end());
        std::stable_sort(t.begin(), t.end(), name_before);
        t.push_back(routine_record{nullptr, 0, 0, 0, nullptr, nullptr, routine_no_operator, 0});
        return t;
    }();
    return table.data();
}

bool routine_table_in_order(const routine_record* table) {
    for (const routine_record* r = table; r->name && r[1].name; ++r)
        if (std::strcmp(r->name, r[1].name) > 0) return false;
    return true;
}

void register_routine_table(c_session& session, const routine_record* table) {
    for (const routine_record* r = table; r->name; ++r) {
        if (r->kind == 2) session.register_function(*r);
        else if (r->kind == 1) session.register_procedure(*r);
    }
}

void register_builtin_routines(c_session& session) { register_routine_table(session, builtin_routine_table()); }

}  // namespace tl
