/*
 * Keeps the unit records in one block and reaches them through pointers indexed by LUN + 2, so two
 * LUNs can share a record. create() must come first, then open_standard() and after it
 * apply_columns(), which follows the pointers. Lookups by LUN use the pointers too, while closing
 * and destroying walk the block itself and so meet a shared record once.
 */
#include "io/unit_table.h"

#include "core/error.h"
#include "core/memory.h"
#include "io/console_port.h"

namespace tl {

c_lun_table* global_lun_table = nullptr;


void c_lun_table::create() {
    if (records_) return;
    records_ = mem_alloc<file_unit>(lun_count);
    for (int32_t i = 0; i < lun_count; ++i) {
        unit_init(records_[i]);
        records_[i].lun = lun_first + i;
        table_[i] = &records_[i];
    }
}

void c_lun_table::open_standard(int32_t mode, const char* output_path) {
    const bool window = mode == CONSOLE_MODE_WINDOW;
    const int32_t out_kind = window ? UK_WINDOW_OUT : UK_CONSOLE_OUT;
    const int32_t in_kind = window ? UK_WINDOW_IN : UK_CONSOLE_IN;
    file_unit& err = records_[-2 - lun_first];
    file_unit& out = records_[-1 - lun_first];
    if (output_path && *output_path) {
        unit_open(err, output_path, UK_FILE_WRITE, 0);
        // From here output to either LUN moves the same column and width; the record made for LUN
        // -1 is not opened here.
        table_[-1 - lun_first] = &err;
    } else {
        unit_open_standard(err, out_kind);
        unit_open_standard(out, out_kind);
    }
    unit_open_standard(records_[0 - lun_first], in_kind);
}

void c_lun_table::apply_columns(int32_t columns) {
    if (columns <= 0) return;
    for (int32_t lun : {-2, -1}) {
        file_unit& u = *entry(lun);
        u.width = columns;
        u.wrap_width = columns;
    }
}

file_unit& c_lun_table::by_lun(int32_t lun) {
    // The pointers are null until create() has run, so that case raises E_RANGE as well. LUN 100
    // reads slot 100 - (-2) = 102.
    if (lun < lun_first || lun > lun_last || !records_) raise_error(E_RANGE);
    return *table_[lun - lun_first];
}

int32_t c_lun_table::get_free_lun() {
    for (int32_t lun = lun_free_first; lun <= lun_last; ++lun) {
        file_unit& u = *table_[lun - lun_first];
        if (u.free && !u.reserved) {
            // Cleared before the unit is opened, so a second call in between gets another LUN.
            u.free = 0;
            return lun;
        }
    }
    raise_error(E_UNITFREE);
}

void c_lun_table::close_all() noexcept {
    if (!records_) return;
    for (int32_t i = 0; i < lun_count; ++i) {
        file_unit& u = records_[i];
        if (!u.open || unit_kind_is_console(u.kind)) continue;
        try {
            unit_close(u);
        } catch (const c_error&) {
            unit_reset(u);  // the process is ending: nothing more can be done for this file
        }
    }
    console_flush_all();
}

void c_lun_table::destroy() noexcept {
    if (!records_) return;
    close_all();
    for (int32_t i = 0; i < lun_count; ++i) {
        records_[i].open = 0;  // console streams belong to the process
        unit_destroy(records_[i]);
        table_[i] = nullptr;
    }
    mem_free(records_);
    records_ = nullptr;
}

}  // namespace tl
