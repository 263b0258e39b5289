// The exclusive-keyword helpers of a built-in's argument frame: which keyword is chosen, and the
// pair a clash names.
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"

#include <gtest/gtest.h>

#include <string>

namespace tl::test {
namespace {

// A frame of five keyword slots; slot 4 was given by reference to a set variable.
struct s_keyword_frame {
    c_data on, off, null, ref_to_on;
    c_data* slots[5] = {&off, nullptr, &on, &null, &ref_to_on};
    const char* names[5] = {"ALPHA", "beta", "GAMMA", "DELTA", "EPSILON"};
    c_arg arg;

    // arg points at this object's own slots and names, and the slots point at its own cells, so a
    // frame has to be used where it was built; a copy would still refer to the first one.
    s_keyword_frame() {
        on.set_long(1);
        off.set_long(0);
        null.set_null();
        ref_to_on.set_ref(&on);
        arg.init();
        arg.n_keywords = 5;
        arg.keywords = slots;
        arg.keyword_names = names;
    }
};

// Returns the error's text so that callers compare it whole. A call that raises nothing records a
// failure and yields an empty string, and the test goes on.
template <class F>
std::string clash_text(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_KEYCOMB);
        return e.text;
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

// The answer is 0 for neither, 1 for the first, 2 for the second. Slot 1 is absent and slot 3
// holds !NULL, so {1, 3} gives 0; slot 4 counts as set through its reference.
TEST(RoutineArgsTest, ExclusivePairAnswersWhichIsSet) {
    s_keyword_frame f;
    const struct {
        int32_t first, second, expected;
    } cases[] = {{1, 3, 0}, {2, 0, 1}, {0, 2, 2}, {3, 1, 0}, {4, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(routine_args::exclusive_keyword_pair(f.arg, c.first, c.second), c.expected) << c.first << c.second;
}

// An absent slot, a zero and !NULL all count as not set, so the lists without slot 2 give -1.
TEST(RoutineArgsTest, ExclusiveListAnswersPositionOrSlot) {
    s_keyword_frame f;
    EXPECT_EQ(routine_args::exclusive_keyword(f.arg, {0, 1, 2, 3}), 2);
    EXPECT_EQ(routine_args::exclusive_keyword(f.arg, {0, 1, 3}), -1);
    EXPECT_EQ(routine_args::exclusive_keyword_slot(f.arg, {3, 0, 2}), 2);
    EXPECT_EQ(routine_args::exclusive_keyword_slot(f.arg, {0, 1}), -1);
}

TEST(RoutineArgsTest, ClashesNameBothKeywordsInCheckingOrder) {
    s_keyword_frame f;
    f.slots[1] = &f.on;
    EXPECT_EQ(clash_text([&] { routine_args::exclusive_keyword_pair(f.arg, 2, 1); }), "GAMMA and BETA");
    // Slots 1, 2 and 4 are all set here; the text names the first two in list order and leaves out
    // EPSILON.
    EXPECT_EQ(clash_text([&] { routine_args::exclusive_keyword(f.arg, {0, 1, 2, 4}); }), "BETA and GAMMA");
    EXPECT_EQ(clash_text([&] { routine_args::exclusive_keyword_slot(f.arg, {4, 2}); }), "EPSILON and GAMMA");
    EXPECT_EQ(clash_text([&] { raise_keyword_clash("nan", "Infinity"); }), "NAN and INFINITY");
    EXPECT_EQ(clash_text([&] { raise_keyword_argument_clash("julian", "a time argument"); }),
              "JULIAN and a time argument");
}

// Without names the slots are numbered from one: slot 2 becomes KEYWORD 3.
TEST(RoutineArgsTest, FrameWithoutNamesStillNamesTheSlots) {
    s_keyword_frame f;
    f.arg.keyword_names = nullptr;
    EXPECT_EQ(clash_text([&] { routine_args::exclusive_keyword_pair(f.arg, 2, 4); }), "KEYWORD 3 and KEYWORD 5");
}

}  // namespace
}  // namespace tl::test
