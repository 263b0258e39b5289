/*
 * Answers queries about screens from the table held by the Qt side. GET_SCREEN_SIZE and INIT load
 * the library and start the application; the other methods go through screens(), which looks only
 * at an already loaded library and so starts nothing. A count of 0 from those methods therefore
 * means that no screens are known yet.
 */
#include "graphics/screen_routines.h"

#include "core/data_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/qt_seam.h"

namespace tl {

const char* const kw_get_screen_size[] = {"resolution", nullptr};
const char* const kw_getrectangles[] = {"exclude_taskbar", nullptr};

namespace {

// The table as it is now: empty before the application's first start.
const s_screen_info* screens(int32_t& count, int32_t& primary) {
    // These zeros are the answer when the library is not loaded, so callers may leave their
    // variables uninitialised.
    count = 0;
    primary = 0;
    const s_qt_entry* qt = loaded_qt_entry();
    return qt ? qt->screen_table(count, primary) : nullptr;
}

}  // namespace

void sf_get_screen_size(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_GET_SCREEN_SIZE");
    const s_screen_info& screen = primary_screen_info();
    // The resolution is written back only when the caller passed a variable to receive it.
    if (c_data* r = arg.keywords && arg.n_keywords > 0 ? arg.keywords[0] : nullptr; arg_is_variable(r)) {
        c_data cell;
        cell.make_vector(DOUBLE, 2, false);
        auto* d = static_cast<double*>(cell.address());
        d[0] = d[1] = 0.02666666666666667;
        r->move(cell);
    }
    c_data size;
    size.make_vector(LONG, 2, false);
    auto* v = static_cast<int32_t*>(size.address());
    // The available size, not the full width and height of the screen.
    v[0] = screen.available_width;
    v[1] = screen.available_height;
    arg.result->move(size);
}

void sf_rivivuvuroruruzar_init(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_RIVIVUVURORURUZAR::INIT");
    qt_entry().start_application(0);
    arg.result->set_long(1);
}

void sf_rivivuvuroruruzar_getnumberofmonitors(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_RIVIVUVURORURUZAR::GETNUMBEROFMONITORS");
    int32_t count, primary;
    screens(count, primary);
    arg.result->set_long(count);
}

void sf_rivivuvuroruruzar_getprimarymonitorindex(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_RIVIVUVURORURUZAR::GETPRIMARYMONITORINDEX");
    int32_t count, primary;
    screens(count, primary);
    arg.result->set_long(primary);
}

void sf_rivivuvuroruruzar_isextendeddesktop(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_RIVIVUVURORURUZAR::ISEXTENDEDDESKTOP");
    int32_t count, primary;
    screens(count, primary);
    arg.result->set_int(count > 1 ? 1 : 0);
}

void sf_rivivuvuroruruzar_getrectangles(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_RIVIVUVURORURUZAR::GETRECTANGLES");
    int32_t count, primary;
    // table is null while the library is not loaded; count is then 0 and the loop below never
    // reads it.
    const s_screen_info* table = screens(count, primary);
    const bool available = keyword_is_set(routine_args::keyword(arg, 0));
    c_data out;
    out.make_matrix(LONG, 4, count, false);
    auto* v = static_cast<int32_t*>(out.address());
    for (int32_t i = 0; i < count; ++i) {
        const s_screen_info& r = table[i];
        const int32_t values[4] = {available ? r.available_x : r.x, available ? r.available_y : r.y,
                                   available ? r.available_width : r.width, available ? r.available_height : r.height};
        // Four values per screen, one screen after another: the width (k = 2) of screen 1 lands in
        // element 4 * 1 + 2 = 6.
        for (int32_t k = 0; k < 4; ++k) v[4 * i + k] = values[k];
    }
    arg.result->move(out);
}

}  // namespace tl
