// FILE_MOVE and FILE_COPY never touch a target that is the source under another name (a hard
// link, which the language cannot make itself).
#include "session/started_session_test.h"

#include "host/host_files.h"
#include "toplevel/command_loop.h"

#include <gtest/gtest.h>

#include <string>

namespace tl::test {
namespace {

class SameFileTest : public StartedSessionTest {
protected:
    const char* startup_text() const override { return nullptr; }
    // The text runs line by line, and an error in one line does not keep the following lines from
    // running; the test relies on that to collect four errors and a final print from one call.
    void run(const std::string& text) { read_eval_loop(s(), text, LOOP_INPUT_TEXT); }
};

TEST_F(SameFileTest, HardLinkedTargetsAreLeftAlone) {
    ASSERT_TRUE(scratch_.enter());
    scratch_.write_file("x", "data\n");
    // After both links are made, x, h and d/x are three names for the same data, so damage through
    // one name would show in all.
    make_hard_link(scratch_.at("x").c_str(), scratch_.at("h").c_str());
    scratch_.make_dir("d");
    make_hard_link(scratch_.at("x").c_str(), scratch_.at("d/x").c_str());
    // The first four commands must be refused, and the two with /allow_same raise no error that
    // the test looks for.
    run("file_move, 'x', 'h', /overwrite\n"
        "file_copy, 'x', 'h', /overwrite\n"
        "file_copy, 'x', 'd'\n"
        "file_move, 'x', 'd', /overwrite\n"
        "file_move, 'x', 'h', /allow_same\n"
        "file_copy, 'x', 'd', /allow_same\n"
        "print, file_lines(['x', 'h', 'd/x'])\n");
    const std::string out = output();
    EXPECT_NE(out.find("% Error: FILE_MOVE: can not overwrite: h"), std::string::npos) << out;
    EXPECT_NE(out.find("% Error: FILE_COPY: can not overwrite: h"), std::string::npos) << out;
    // With a directory as target the message names d as typed, not the file d/x inside it.
    EXPECT_NE(out.find("% Error: FILE_COPY: can not overwrite: d"), std::string::npos) << out;
    EXPECT_NE(out.find("% Error: FILE_MOVE: can not overwrite: d"), std::string::npos) << out;
    // One line counted under each name shows that no link was removed or emptied.
    EXPECT_NE(out.find("                     1                     1                     1"), std::string::npos)
        << out;
    EXPECT_EQ(read_file(scratch_.at("x")), "data\n");
}

}  // namespace
}  // namespace tl::test
