// The forwarding methods of VUV_NUMBER and VUV_VARIABLE: each is registered, names only keywords
// its target has, and answers what its target answers (value or error), or E_NOTIMP naming the
// target while the target is not built.
#include "session/started_session_test.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/engine_string.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "compiler/program_units.h"
#include "session/session.h"
#include "system/vuv_forwarder_methods.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tl::test {
namespace {

// Same type, shape and elements (plain types by their bytes, strings by their texts).
bool same_value(c_data& a, c_data& b) {
    if (a.type() != b.type() || a.is_array() != b.is_array() || a.n_elements() != b.n_elements()) return false;
    if (!a.is_defined()) return !b.is_defined();
    if (a.type() == STRING) {
        const auto* x = static_cast<const c_string<32>*>(a.address());
        const auto* y = static_cast<const c_string<32>*>(b.address());
        for (int64_t i = 0; i < a.n_elements(); ++i)
            if (std::string(x[i].text(), x[i].length()) != std::string(y[i].text(), y[i].length())) return false;
        return true;
    }
    if (!type_has(a.type(), TYPE_PLAIN)) return true;
    return std::memcmp(a.address(), b.address(), size_t(a.n_elements() * type_size(a.type()))) == 0;
}

class ForwarderMethods : public StartedSessionTest {
protected:
    c_syscall* builtin(const std::string& name) {
        const int32_t index = s().functions.find(intern(name.c_str()));
        return index < 0 ? nullptr : s().system_function(index);
    }

    // The routine on min_args copies of the sample value; the error code it raised, 0 for none.
    int32_t call(c_syscall& routine, c_data& result) {
        c_data* args[2] = {&sample, &sample};
        c_arg frame;
        frame.init();
        frame.n_args = int32_t(routine.min_args);
        frame.args = args;
        frame.result = &result;
        frame.heap = s().heap;
        frame.session = &s();
        frame.machine = s().executor;
        frame.routine = &routine;
        try {
            routine.entry()(frame);
        } catch (const c_error& e) {
            last_text = error_message_text(e, nullptr);
            return e.code;
        }
        return 0;
    }

    void SetUp() override {
        StartedSessionTest::SetUp();
        sample.make_vector(DOUBLE, 3, false);
        auto* p = static_cast<double*>(sample.address());
        p[0] = 1.5;
        p[1] = -2.5;
        p[2] = 3.0;
    }
    void TearDown() override {
        sample.undef();
        StartedSessionTest::TearDown();
    }

    c_data sample;
    std::string last_text;
};

TEST_F(ForwarderMethods, EachAnswersAsItsTargetOrNamesIt) {
    ASSERT_GT(forwarder_count, 0);
    for (int i = 0; i < forwarder_count; ++i) {
        const s_forwarder& row = forwarder_table[i];
        SCOPED_TRACE(row.method);
        c_syscall* method = builtin(row.method);
        ASSERT_NE(method, nullptr);
        EXPECT_NE(method->call_flags & CALL_STATIC, 0u);
        c_syscall* target = builtin(row.target);
        c_data by_method, by_target;
        const int32_t method_error = call(*method, by_method);
        if (!target) {
            EXPECT_EQ(method_error, E_NOTIMP);
            EXPECT_NE(last_text.find(row.target), std::string::npos) << last_text;
            continue;
        }
        // Every keyword the method hands on is one of the target's.
        for (const char* const* k = row.keywords; k && *k; ++k) {
            std::string upper = *k;
            for (char& c : upper) c = char(c - 32 * (c >= 'a' && c <= 'z'));
            bool found = false;
            for (const char* t : target->keywords) found = found || upper == t;
            EXPECT_TRUE(found) << upper;
        }
        const int32_t target_error = call(*target, by_target);
        EXPECT_EQ(method_error, target_error);
        if (method_error == 0) {
            EXPECT_TRUE(same_value(by_method, by_target));
        }
        by_method.undef();
        by_target.undef();
    }
}

}  // namespace
}  // namespace tl::test
