/*
 * Reads single keys, edits the !CPU system variable together with the host's vector feature bits,
 * and answers a few graphics preferences. The key reader and the screen query are process-wide
 * function pointers set through the two setters. With neither a console window nor a reader a key
 * read gives an empty string, and without a query a height or width preference raises an error.
 * The CPU routine refuses clashing keywords, then resets, restores or adjusts !CPU, and calls
 * apply_cpu_settings last, once the variable holds its new values.
 */
#include "system/system_info_routines.h"

#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/processor_settings.h"
#include "exec/routine_args.h"
#include "host/host_detect.h"
#include "io/console_port.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "session/system_variables.h"
#include "system/system_args.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace tl {

using routine_args::keyword;

// A name's index here is its slot in e_cpu_slot, so a keyword added to one has to go at the same
// place in the other.
const char* const kw_cpu[] = {"cuda_enable",    "reset",          "restore",       "tpool_max_elts",
                              "tpool_min_elts", "tpool_nthreads", "vector_enable", nullptr};

namespace {

screen_size_query installed_screen_query = nullptr;
console_key_reader installed_key_reader = nullptr;

enum e_cpu_slot : int32_t { CPU_CUDA = 0, CPU_RESET, CPU_RESTORE, CPU_MAX_ELTS, CPU_MIN_ELTS, CPU_NTHREADS, CPU_VECTOR };
// Field indices of !CPU, in an order of their own: the minimum comes before the maximum here but
// after it among the keyword slots.
enum e_cpu_tag : uint32_t { TAG_HW_VECTOR = 0, TAG_VECTOR_ENABLE, TAG_HW_NCPU, TAG_NTHREADS, TAG_MIN_ELTS, TAG_MAX_ELTS };

// Checked before the limit of HW_NCPU: with 8 processors a request for 16 is cut to 8 with a
// warning, while 129 raises E_SIZE.
constexpr int32_t max_pool_threads = 128;

void store_long_tag(c_data& cpu, uint32_t tag, int32_t v) {
    c_data value;
    value.set_long(v);
    store_tag(cpu, tag, value);
}

void store_long64_tag(c_data& cpu, uint32_t tag, int64_t v) {
    c_data value;
    value.set_long64(v);
    store_tag(cpu, tag, value);
}

int32_t long_tag(c_data& cpu, uint32_t tag) {
    c_data value;
    get_tag(cpu, tag, value);
    const int64_t v = to_i8(value);
    value.release();
    return int32_t(v);
}

// A keyword passed as an undefined variable counts as not given.
bool defined(const c_data* v) { return v && v->is_defined(); }

}  // namespace

void set_screen_size_query(screen_size_query query) { installed_screen_query = query; }
void set_console_key_reader(console_key_reader reader) { installed_key_reader = reader; }

void sf_get_kbrd(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_GET_KBRD");
    const int32_t wait = arg.n_args > 0 ? to_i4_strict(*arg.args[0], 1) : 1;
    int32_t code = 0;
    if (console_window && console_window->get_key)
        code = console_window->get_key(wait != 0);
    else if (installed_key_reader)
        code = installed_key_reader(wait != 0);
    // Zero and negative codes both mean no key, so the caller sees an empty string instead of a
    // one-character text.
    if (code <= 0) {
        arg.result->set_empty_string();
        return;
    }
    const char c = char(code);
    arg.result->set_string(&c, 1);
}

void sp_cpu(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_CPU");
    c_machine& m = routine_args::machine_of(arg);
    if (!arg.session) raise_error(E_INTERN);
    c_data& cpu = system_variables(*arg.session).sysvar("!CPU");
    const bool reset = routine_args::flag(arg, CPU_RESET);
    c_data* restore = keyword(arg, CPU_RESTORE);
    c_data* max_elts = keyword(arg, CPU_MAX_ELTS);
    c_data* min_elts = keyword(arg, CPU_MIN_ELTS);
    c_data* nthreads = keyword(arg, CPU_NTHREADS);
    c_data* vector = keyword(arg, CPU_VECTOR);
    const bool settings = defined(max_elts) || defined(min_elts) || defined(nthreads) || defined(vector);
    // RESET, RESTORE and the group of four settings exclude one another, but the settings may be
    // combined freely.
    if (int(reset) + int(defined(restore)) + int(settings) > 1) {
        // The error names the first setting given in slot order; with RESET and RESTORE both
        // present it names those two instead.
        int32_t setting = CPU_MAX_ELTS;
        for (int32_t slot : {CPU_MAX_ELTS, CPU_MIN_ELTS, CPU_NTHREADS, CPU_VECTOR})
            if (defined(keyword(arg, slot))) {
                setting = slot;
                break;
            }
        if (reset) routine_args::raise_keyword_clash(arg, CPU_RESET, defined(restore) ? CPU_RESTORE : setting);
        routine_args::raise_keyword_clash(arg, CPU_RESTORE, setting);
    }
    s_host_info* host = host_info();
    const uint32_t feature_mask = host->features & HOST_VECTOR_MASK;
    if (reset) {
        host->features_in_use = (host->features_in_use & ~HOST_VECTOR_MASK) | feature_mask;
        store_long_tag(cpu, TAG_HW_VECTOR, feature_mask != 0);
        store_long_tag(cpu, TAG_VECTOR_ENABLE, feature_mask != 0);
        store_long_tag(cpu, TAG_HW_NCPU, host->processor_count);
        store_long_tag(cpu, TAG_NTHREADS, host->processor_count);
        store_long64_tag(cpu, TAG_MIN_ELTS, 100000);
        store_long64_tag(cpu, TAG_MAX_ELTS, 0);
    } else if (defined(restore)) {
        const int32_t slot = -(CPU_RESTORE + 1);
        // The descriptors are compared by address, so a structure with equal fields but another
        // descriptor is refused.
        if (restore->type() != STRUCT || restore->desc() != cpu.desc()) raise_error_arg(E_INVTYPE, slot);
        // The move takes from a copy, so the caller's variable keeps its value.
        c_data copy;
        copy.assign(*restore);
        cpu.move(copy);
    } else if (settings) {
        if (defined(nthreads)) {
            int64_t n = to_i8_strict(*nthreads, -(CPU_NTHREADS + 1));
            if (n < 1 || n > max_pool_threads) raise_error(E_SIZE);
            const int32_t hw = long_tag(cpu, TAG_HW_NCPU);
            if (n > hw) {
                m.warn("Too many threads, reducing to !CPU.HW_NCPU threads.");
                n = hw;
            }
            store_long_tag(cpu, TAG_NTHREADS, int32_t(n));
        }
        if (defined(max_elts)) {
            const int64_t n = to_i8_strict(*max_elts, -(CPU_MAX_ELTS + 1));
            if (n < 0) raise_error(E_SIZE);
            store_long64_tag(cpu, TAG_MAX_ELTS, n);
        }
        if (defined(min_elts)) {
            const int64_t n = to_i8_strict(*min_elts, -(CPU_MIN_ELTS + 1));
            if (n < 0) raise_error(E_SIZE);
            store_long64_tag(cpu, TAG_MIN_ELTS, n);
        }
        if (defined(vector)) {
            const bool on = keyword_is_set(vector);
            uint32_t enabled = host->features_in_use;
            // Enabling adds the bits the hardware reports and no others; the next line then
            // confines the change to the vector bits, leaving the other features in use as they
            // were.
            enabled = on ? (enabled | feature_mask) : (enabled & ~feature_mask);
            host->features_in_use = (host->features_in_use & ~HOST_VECTOR_MASK) | (enabled & HOST_VECTOR_MASK);
            store_long_tag(cpu, TAG_VECTOR_ENABLE, on ? 1 : 0);
        }
    }
    // Reached with no keywords too, which applies !CPU as it stands.
    apply_cpu_settings(m);
}

void sf_pref_get(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_PREF_GET");
    if (arg.n_args < 1) raise_error_text(E_NOTIMP, "list of all preferences");
    std::string pref = single_string(*arg.args[0], 1);
    for (char& c : pref)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    static const char* const fixed_one[] = {"VUV_GR_X_RETAIN", "VUV_GR_WIN_RETAIN", "VUV_GR_X_QSCREEN",
                                            "VUV_GR_WIN_QSCREEN"};
    for (const char* n : fixed_one)
        if (pref == n) {
            arg.result->set_long(1);
            return;
        }
    const bool height = pref == "VUV_GR_X_HEIGHT" || pref == "VUV_GR_WIN_HEIGHT";
    const bool width = pref == "VUV_GR_X_WIDTH" || pref == "VUV_GR_WIN_WIDTH";
    if (!height && !width) raise_error_text(E_NOTIMP, pref.c_str());
    int32_t w = 0, h = 0;
    if (!installed_screen_query || !installed_screen_query(w, h)) raise_error_text(E_NOTIMP, "screen size");
    // The preference is half the screen in that direction, rounded down for odd sizes: a 1920 by
    // 1080 screen gives a width of 960 and a height of 540.
    arg.result->set_long((height ? h : w) / 2);
}

}  // namespace tl
