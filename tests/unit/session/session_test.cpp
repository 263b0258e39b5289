// The session object and its services: tables as made, the process-wide pointers, units by
// LUN, GET_LUN's allocation, COLUMNS, common blocks, breakpoints and structure queries.
#include "session/session_test_util.h"

#include "core/struct_desc.h"
#include "io/unit_table.h"
#include "session/system_variables.h"

#include <cstdint>

namespace tl::test {
namespace {

// A plain TEST, because the session's construction and destruction are themselves under test. The
// name table is installed before the session is made and put back after it is gone, the same order
// the SessionTest fixture keeps.
TEST(SessionObject, MadeAndDestroyedWithItsTables) {
    c_symbol_table* saved = global_symbols;
    install_global_symbols(session_test_symbols());
    {
        // Lives in an inner scope so that the checks after it see the state the destructor leaves:
        // the process-wide session and unit pointers must be null again.
        c_session s;
        EXPECT_EQ(global_session, &s);
        EXPECT_EQ(global_lun_table, &s.units);
        EXPECT_EQ(&struct_registry(), &s.structures);
        EXPECT_EQ(s.functions.names.bucket_count(), 4096u);
        EXPECT_EQ(s.procedures.names.bucket_count(), 2048u);
        EXPECT_EQ(s.structures.names.bucket_count(), 2048u);
        EXPECT_EQ(s.structures.texts.bucket_count(), 2048u);
        EXPECT_EQ(s.structures.next_anonymous_id, uint64_t(INT64_MAX));
        EXPECT_EQ(s.segment_table.size, 32u);
        EXPECT_EQ(s.last_columns, -1);
        EXPECT_EQ(s.path_cache_enabled, 1);
        EXPECT_EQ(s.current_window, -1);
        EXPECT_EQ(s.unit_minus2, s.units.entry(-2));
        EXPECT_EQ(s.unit_minus1, s.units.entry(-1));
        // The seams stand empty and are skipped.
        s.delete_all_devices();
        s.delete_all_windows();
        s.destroy_all_widgets();
        s.device_select(nullptr);
        s.data_file_hooks(1);
    }
    EXPECT_EQ(global_session, nullptr);
    EXPECT_EQ(global_lun_table, nullptr);
    install_global_symbols(saved);
}

TEST_F(SessionTest, SourceFilesAreNumberedInOrderOfRegistration) {
    EXPECT_EQ(s().register_source_file("<NULL>"), 0u);
    EXPECT_EQ(s().register_source_file("/x/a.pro"), 1u);
    // Registering a name again returns its old number, 0, and does not take a new one.
    EXPECT_EQ(s().register_source_file("<NULL>"), 0u);
    EXPECT_EQ(s().source_marks.data[1], 2u);
    EXPECT_STREQ(s().source_file_name(1), "/x/a.pro");
}

// Both ends are included, which makes 131 units. error_code_of returns 0 when nothing is raised,
// so a code of 0 in the table means success.
TEST_F(SessionTest, UnitsByLunWithinMinusTwoTo128) {
    const struct {
        int32_t lun;
        int32_t code;
    } cases[] = {{-2, 0}, {-1, 0}, {0, 0}, {128, 0}, {-3, E_RANGE}, {129, E_RANGE}, {INT32_MIN, E_RANGE}};
    for (const auto& c : cases) {
        file_unit* u = nullptr;
        EXPECT_EQ(error_code_of([&] { u = s().unit_by_lun(c.lun); }), c.code) << c.lun;
        // When the call raises, u is still null, so the unit is looked at for the accepted numbers
        // alone.
        if (c.code == 0) {
            EXPECT_EQ(u->lun, c.lun);
        }
    }
}

// The range holds 29 units, handed out in ascending order. No unit is opened between the calls, so
// get_free_lun itself has to mark each one as taken; otherwise it would return 100 again.
TEST_F(SessionTest, GetLunHandsOutUnits100To128ThenFails) {
    for (int32_t lun = 100; lun <= 128; ++lun) EXPECT_EQ(s().get_free_lun(), lun);
    EXPECT_EQ(error_code_of([&] { s().get_free_lun(); }), E_UNITFREE);
    s().unit_by_lun(100)->free = 1;  // FREE_LUN
    EXPECT_EQ(s().get_free_lun(), 100);
}

// The steps build on each other: 100 is applied first, and the refused values after it must leave
// that width standing. Text with trailing characters is refused whole, so 80x does not become 80.
TEST_F(SessionTest, ColumnsAppliesOnlyNewPositiveDecimalValues) {
    c_env_guard env;
    const struct {
        const char* value;  // null: unset
        int32_t width;      // expected width of units -2 and -1 afterwards
    } steps[] = {{"100", 100}, {"0", 100}, {"-5", 100}, {"80x", 100}, {"", 100}, {nullptr, 100}, {"72", 72}};
    for (const auto& step : steps) {
        if (step.value) env.set("COLUMNS", step.value);
        else env.unset("COLUMNS");
        s().apply_columns();
        EXPECT_EQ(s().unit_by_lun(-2)->width, step.width) << (step.value ? step.value : "unset");
        EXPECT_EQ(s().unit_by_lun(-1)->wrap_width, step.width);
    }
    // This is the last value that was applied. It starts at -1 in a new session, so the first 100
    // counts as new.
    EXPECT_EQ(s().last_columns, 72);
    // The same value again changes nothing, even after a unit's width was changed elsewhere.
    s().unit_by_lun(-1)->width = 10;
    s().apply_columns();
    EXPECT_EQ(s().unit_by_lun(-1)->width, 10);
}

// A block's segment is 15 plus its creation index. Asking for a known name returns the same
// record, while find_common answers null for an unknown name and creates nothing.
TEST_F(SessionTest, CommonBlocksTakeSegmentsFrom15) {
    s_common_record* a = s().common_block(intern("ALPHA"));
    s_common_record* b = s().common_block(intern("BETA"));
    EXPECT_EQ(a->segment, 15);
    EXPECT_EQ(b->segment, 16);
    EXPECT_EQ(s().common_block(intern("ALPHA")), a);
    EXPECT_EQ(s().find_common(intern("GAMMA")), nullptr);
    EXPECT_EQ(a->definer, global_empty_name);
    add_common_variable(s(), *a, intern("R"));
    add_common_variable(s(), *a, intern("G"));
    EXPECT_EQ(a->store.size(), 2u);
    // Run code reaches the variables through the segment table, so its entry must point at the
    // store's current array after both additions.
    EXPECT_EQ(s().segment_table.data[15], a->store.variables.data);
    EXPECT_EQ(s().segment_table.data[15][1].storage_kind(), uint32_t(STORAGE_COMMON));
}

// The table starts with 32 entries, enough for segments up to 31, that is for the first 17 blocks.
// C19 gets 15 + 19 = 34, so the table must have 35 entries once that block has a variable.
TEST_F(SessionTest, SegmentTableGrowsForHighCommonNumbers) {
    for (int i = 0; i < 20; ++i) s().common_block(intern(("C" + std::to_string(i)).c_str()));
    s_common_record* last = s().find_common(intern("C19"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->segment, 34);
    add_common_variable(s(), *last, intern("X"));
    EXPECT_EQ(s().segment_table.size, 35u);
    EXPECT_EQ(s().segment_table.data[34], last->store.variables.data);
}

TEST_F(SessionTest, BreakpointRecordsAreReused) {
    s().set_breakpoint(1, 10, 1, 0, 1, "");
    // The same source and line as the call before, so the record is updated in place: its count
    // becomes 3, once is set and the condition is replaced.
    s().set_breakpoint(1, 10, 3, 1, 1, "N GT 2");
    ASSERT_EQ(s().breakpoints.size, 1u);
    EXPECT_EQ(s().breakpoints[0].after, 3);
    EXPECT_EQ(s().breakpoints[0].once, 1);
    EXPECT_TRUE(s().breakpoints[0].condition.equals_cstr("N GT 2"));
    s().set_breakpoint(1, 20, 1, 0, 1, nullptr);
    ASSERT_EQ(s().breakpoints.size, 2u);
    // Clearing marks the record inactive but leaves it in the table, so the indices of later
    // breakpoints do not shift. The next new breakpoint takes slot 0, and the size stays 2.
    s().clear_breakpoint(0);
    EXPECT_EQ(s().breakpoints[0].active, 0);
    s().set_breakpoint(2, 5, 1, 0, 1, "");
    EXPECT_EQ(s().breakpoints.size, 2u);
    EXPECT_EQ(s().breakpoints[0].source_id, 2);
    EXPECT_EQ(s().breakpoints[0].active, 1);
    s().enable_breakpoints(1, 20, 0);
    EXPECT_EQ(s().breakpoints[1].enabled, 0);
    s().enable_breakpoint(7, 1);  // beyond the table: ignored
    s().clear_breakpoint(-1);
    s().clear_breakpoints(1, 20);
    EXPECT_EQ(s().breakpoints[1].active, 0);
}

TEST_F(SessionTest, StructureNamesAnswerFunctionQueriesWithMinusOne) {
    const s_tag_def tags[] = {tag_of("X", LONG)};
    c_struct_desc* d = define_struct_tags(s().structures, "POINT", tags, 0);
    ASSERT_NE(d, nullptr);
    // -1 tells a structure name apart from 0, the answer for a name that is not known at all. The
    // procedure lookup makes no such distinction.
    EXPECT_EQ(s().find_function(intern("POINT")), -1);
    EXPECT_EQ(s().find_procedure(intern("POINT")), 0);
    EXPECT_EQ(s().find_function(intern("NOSUCHNAME")), 0);
    int64_t value = 99;
    // A successful query leaves value alone, hence the 99 put in beforehand. The name is matched
    // with its case, so point is refused, and after the refused queries value is -1.
    EXPECT_TRUE(s().struct_is_a(uint32_t(d->id), "POINT", value));
    EXPECT_EQ(value, 99);
    EXPECT_FALSE(s().struct_is_a(uint32_t(d->id), "point", value));
    EXPECT_FALSE(s().superclass_offset(uint32_t(d->id), 0, value));
    EXPECT_EQ(value, -1);
}

TEST_F(SessionTest, PrintErrorWritesOneLineOnUnitMinus2) {
    c_error e(E_UNITFREE);
    s().print_error(e);
    // output flushes the unit before reading its file; without that the line could still be in the
    // buffer.
    EXPECT_EQ(output(-2), "% Error: no free unit is available\n");
}

TEST_F(SessionTest, LibrariesAreLoadedOnceAndFailuresRecordNothing) {
    const char* libm = global_symbols->intern_cstr("libm.so.6");
    void* handle = s().library(libm);
    ASSERT_NE(handle, nullptr);
    // The second request must return the stored handle without adding a record. A load that fails
    // raises E_SHLIB and leaves the table at one entry.
    EXPECT_EQ(s().library(libm), handle);
    EXPECT_EQ(s().library_handles.size, 1u);
    EXPECT_EQ(error_code_of([&] { s().library(global_symbols->intern_cstr("/nonexistent/libx.so")); }), E_SHLIB);
    EXPECT_EQ(s().library_handles.size, 1u);
    s().clear_libraries();
    EXPECT_EQ(s().library_handles.size, 0u);
}

TEST_F(SessionTest, ArgumentTextIsEmptyWithoutOptions) { EXPECT_EQ(s().argument_text(), ""); }

}  // namespace
}  // namespace tl::test
