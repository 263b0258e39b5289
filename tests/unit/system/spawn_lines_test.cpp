/*
 * Checks how captured text is cut into lines: a final newline opens no extra line and carriage
 * returns vanish, so "\rx\r\n\n" gives "x" and one empty line.
 */
#include "system/spawn_routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl {
namespace {

TEST(CapturedLines, LineEndsAndCarriageReturns) {
    struct s_case {
        std::string text;
        std::vector<std::string> lines;
    };
    const s_case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\rx\r\n\n", {"x", ""}},
        {"only", {"only"}},
    };
    for (const s_case& c : cases) EXPECT_EQ(captured_lines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace tl
