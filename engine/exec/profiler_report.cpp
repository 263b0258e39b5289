#include "exec/profiler_report.h"

#include "compiler/program_units.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "host/host_time.h"
#include "io/file_unit.h"
#include "io/unit_kind.h"
#include "io/unit_text_out.h"
#include "session/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace tl {

namespace {

s_profile_entry entry_of(const c_prog& u, const char* name, int32_t system) {
    s_profile_entry e;
    e.count = u.calls;
    e.time_ticks = u.total_ticks;
    e.self_ticks = u.self_ticks;
    e.system = system;
    e.name = name ? name : "";
    return e;
}

// The unit whose counters the executor updates: a compiled routine's newest version.
const c_prog* counted_unit(c_prog* u) {
    if (u->compiled) return static_cast<c_module*>(u)->current();
    return u;
}

void collect(const c_slot_table& table, bool compiled, std::vector<s_profile_entry>& out) {
    for (int32_t i = 0; i < table.size(); ++i) {
        c_prog* slot = table.at(i);
        if (!slot || (slot->compiled != 0) != compiled) continue;
        const c_prog* u = counted_unit(slot);
        if (u->calls != 0) out.push_back(entry_of(*u, slot->name, compiled ? 0 : 1));
    }
}

void write_text(file_unit& out, const char* text) { unit_write_text(out, text, std::strlen(text), true); }

// Tags NAME, COUNT, ONLY_TIME, TIME and SYSTEM, one element per row.
void store_rows(const std::vector<s_profile_entry>& entries, size_t rows, c_data& data) {
    static const struct {
        const char* name;
        int32_t type;
    } tags[] = {{"NAME", STRING}, {"COUNT", LONG}, {"ONLY_TIME", DOUBLE}, {"TIME", DOUBLE}, {"SYSTEM", BYTE}};
    c_struct_desc* desc = c_struct_desc::create_anonymous();
    try {
        desc->reserve_tags(uint32_t(std::size(tags)));
        for (const auto& t : tags) {
            c_data value;
            if (t.type == STRING)
                value.set_empty_string();
            else
                value.set_scalar_zero(t.type);
            desc->add_named_tag(global_symbols->intern_cstr(t.name, true), value);
            value.release();
        }
        desc->finish();
    } catch (...) {
        c_struct_desc::destroy(desc);
        throw;
    }
    data.set_struct_array(desc, int64_t(rows));
    const int64_t o_name = desc->tag_view(0).offset, o_count = desc->tag_view(1).offset;
    const int64_t o_self = desc->tag_view(2).offset, o_time = desc->tag_view(3).offset;
    const int64_t o_system = desc->tag_view(4).offset;
    auto* base = static_cast<uint8_t*>(data.address());
    for (size_t i = 0; i < rows; ++i) {
        const s_profile_entry& e = entries[i];
        uint8_t* instance = base + int64_t(i) * desc->length();
        reinterpret_cast<c_string<32>*>(instance + o_name)->assign_cstr(e.name);
        const int32_t count = int32_t(e.count);
        std::memcpy(instance + o_count, &count, sizeof count);
        std::memcpy(instance + o_self, &e.self, sizeof e.self);
        std::memcpy(instance + o_time, &e.time, sizeof e.time);
        instance[o_system] = uint8_t(e.system);
    }
}

// The unit the report is written on, closed when the report is done.
struct s_report_file {
    file_unit unit;
    s_report_file(const char* filename) {
        unit_init(unit);
        unit.lun = private_lun;
        try {
            unit_open(unit, filename, UK_FILE_WRITE, 0);
        } catch (...) {
            unit_destroy(unit);
            throw;
        }
    }
    ~s_report_file() {
        if (unit.open) unit_close(unit);
        unit_destroy(unit);
    }
    s_report_file(const s_report_file&) = delete;
    s_report_file& operator=(const s_report_file&) = delete;
};

}  // namespace

std::vector<s_profile_entry> profiler_entries(c_machine& m) {
    std::vector<s_profile_entry> entries;
    c_session* s = m.session;
    if (!s) return entries;
    collect(s->functions, false, entries);
    collect(s->procedures, false, entries);
    if (s->main_module && s->main_module->calls != 0) entries.push_back(entry_of(*s->main_module, "$MAIN$", 0));
    collect(s->functions, true, entries);
    collect(s->procedures, true, entries);
    return entries;
}

void profiler_table(std::vector<s_profile_entry>& entries, file_unit& out, char sort, int64_t top, c_data* data,
                    double seconds_per_tick) {
    if (entries.empty()) {
        if (data) data->set_int(0);
        return;
    }
    uint64_t total_calls = 0;
    double total_self = 0, largest_time = 0;
    for (s_profile_entry& e : entries) {
        e.time = double(e.time_ticks) * seconds_per_tick;
        e.self = double(e.self_ticks) * seconds_per_tick;
        e.time_per_call = e.time / double(e.count);
        e.self_per_call = e.self / double(e.count);
        total_calls += e.count;
        total_self += e.self;
        largest_time = std::max(largest_time, e.time);
    }
    auto by = [sort](const s_profile_entry& a, const s_profile_entry& b) {
        if (sort == PROFILE_SORT_TIME) return a.time > b.time;
        if (sort == PROFILE_SORT_NAME) return std::strcmp(a.name, b.name) < 0;
        return a.self > b.self;
    };
    std::stable_sort(entries.begin(), entries.end(), by);
    const size_t rows = top > 0 ? std::min(size_t(top), entries.size()) : entries.size();

    if (data) {
        store_rows(entries, rows, *data);
        return;
    }

    int32_t width = 4;
    for (uint64_t limit = 10; limit < total_calls; limit *= 10) ++width;
    width = std::max(width, 6);
    const bool by_time = sort == PROFILE_SORT_TIME;
    char line[512];
    std::snprintf(line, sizeof line, "%6s%*s%11s%11s%11s%11s  name", by_time ? "time %" : "self %", width, "count",
                  "time (s)", "s/call", "self (s)", "s/call");
    unit_write_line_cstr(out, line);
    for (size_t i = 0; i < rows; ++i) {
        const s_profile_entry& e = entries[i];
        const double base = by_time ? largest_time : total_self;
        double percent = base > 0 ? 100.0 * (by_time ? e.time : e.self) / base : 0.0;
        if (percent < 0.01) percent = 0;
        std::snprintf(line, sizeof line, "%6.2f%*llu%#11.3g%#11.3g%#11.3g%#11.3g  ", percent, width,
                      static_cast<unsigned long long>(e.count), e.time, e.time_per_call, e.self, e.self_per_call);
        write_text(out, line);
        unit_write_line_cstr(out, e.name);
    }
}

void profiler_report(c_machine& m, int32_t /*kind*/, char sort, int64_t top, const char* /*pathname*/, c_data* data,
                     const char* filename) {
    std::vector<s_profile_entry> entries = profiler_entries(m);
    const double factor = clock_state().seconds_per_tick;
    if (filename && *filename) {
        s_report_file file(filename);
        profiler_table(entries, file.unit, sort, top, data, factor);
        return;
    }
    file_unit* out = machine_hooks.unit_by_lun(m.session, -1);
    if (!out) out = m.out_unit;
    if (!out) raise_error_text(E_INTERN, "no output unit");
    profiler_table(entries, *out, sort, top, data, factor);
}

}  // namespace tl
