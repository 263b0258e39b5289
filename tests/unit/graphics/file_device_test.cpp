/*
 * Drives the PostScript, PDF and SVG devices against real files and reads the bytes back, after
 * checking the helpers that clip images, pick row bytes and escape text. A device gets its
 * file_name before the first call that writes, since the file is opened on demand, and the output
 * is read only once the document is closed. Finished files also go to external programs that must
 * accept them. One parameterized suite ends the session instead of closing the device and expects
 * the open document to be completed.
 */
#include "graphics/file_device.h"

#include "core/error.h"
#include "graphics/color_table.h"
#include "graphics/device_pdf.h"
#include "graphics/device_ps.h"
#include "graphics/device_svg.h"
#include "graphics/device_selection.h"
#include "graphics/font.h"
#include "session/started_session_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tl::test {
namespace {

TEST(ClipImageSpan, VisiblePartKeepsItsUnclippedPlaceAndSize) {
    struct s_case {
        int32_t position, device, image, display;
        s_image_span expected;
    };
    // Expected values are position, first, count and display: position and display in device
    // units, first and count in image pixels. Only whole pixels are dropped. In the case cut on
    // both sides a pixel is 80 / 10 = 8 units wide and units 20 to 50 are visible; they touch
    // pixels 2 to 6, so 5 pixels remain and their display size is 40, more than the device's 30.
    const s_case cases[] = {
        {10, 100, 20, 20, {10, 0, 20, 20}},     // inside
        {-5, 100, 20, 20, {0, 5, 15, 15}},      // cut on the left, one display unit a pixel
        {90, 100, 20, 20, {90, 0, 10, 10}},     // cut on the right
        {-10, 100, 10, 40, {0, 2, 8, 32}},      // scaled by 4: 10 units are 2 pixels
        {-20, 30, 10, 80, {0, 2, 5, 40}},       // cut on both sides
        {100, 100, 10, 10, {100, 0, 0, 0}},     // wholly outside
        {-10, 100, 10, 10, {-10, 0, 0, 0}},     // ends at the edge
    };
    for (const s_case& c : cases) {
        const s_image_span s = clip_image_span(c.position, c.device, c.image, c.display);
        // A count of 0 already says that there is nothing to draw, so the other fields are left
        // unchecked.
        if (c.expected.count == 0) {
            EXPECT_EQ(s.count, 0) << c.position;
            continue;
        }
        EXPECT_EQ(s.position, c.expected.position) << c.position << " " << c.display;
        EXPECT_EQ(s.first, c.expected.first) << c.position << " " << c.display;
        EXPECT_EQ(s.count, c.expected.count) << c.position << " " << c.display;
        EXPECT_EQ(s.display, c.expected.display) << c.position << " " << c.display;
    }
}

TEST(ImageRowBytes, EveryInterleaveGivesRedGreenBluePerPixel) {
    // Two pixels wide, two rows; pixel (c, r) has red 10r + c, green 100 + that, blue 200 + that.
    auto red = [](int c, int r) { return uint8_t(10 * r + c); };
    // The same image in three layouts: channels together for each pixel, channels in turn within
    // each row, and one whole plane after another. Asking for one pixel at column 1 of row 1 must
    // give 11, 111, 211 from all three.
    std::vector<uint8_t> by_pixel, by_row, by_plane;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            for (int ch = 0; ch < 3; ++ch) by_pixel.push_back(uint8_t(red(c, r) + 100 * ch));
    for (int r = 0; r < 2; ++r)
        for (int ch = 0; ch < 3; ++ch)
            for (int c = 0; c < 2; ++c) by_row.push_back(uint8_t(red(c, r) + 100 * ch));
    for (int ch = 0; ch < 3; ++ch)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) by_plane.push_back(uint8_t(red(c, r) + 100 * ch));
    const std::vector<uint8_t> row1_from_column1 = {11, 111, 211};
    std::vector<uint8_t> out;
    for (auto [interleave, data] : {std::pair{1, &by_pixel}, std::pair{2, &by_row}, std::pair{3, &by_plane}}) {
        // The last two members are the first column and the number of columns, and the argument
        // after the braces is the row.
        image_row_bytes({data->data(), 2, 2, interleave, 0, 1, 1}, 1, out);
        EXPECT_EQ(out, row1_from_column1) << interleave;
    }
    const uint8_t grey[4] = {1, 2, 3, 4};
    // With the fifth member set to 1 the bytes pass through as grey, one a pixel; with 0, as in
    // the call further down, each byte is an index that yields three colour bytes.
    image_row_bytes({grey, 2, 2, 0, 1, 0, 2}, 1, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{3, 4}));
    // Indexed colour goes through the colour table (the grey ramp after start-up).
    color_table_init();
    image_row_bytes({grey, 2, 2, 0, 0, 1, 1}, 0, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{2, 2, 2}));
}

TEST(TextStringLiteral, EscapesParenthesesBackslashAndHighBytesAndDropsMissingGlyphs) {
    c_font_device font;
    // An identity map makes each character from 32 up present, so the -1 set for '~' is the only
    // gap and the only character that may vanish.
    for (int c = 32; c < 256; ++c) font.standard_map[c] = c;
    font.standard_map['~'] = -1;
    struct s_case {
        const char* text;
        const char* literal;
    };
    // Escapes are a backslash and three octal digits: '(' is 40, written 050, and 0xe9 is 233,
    // written 351.
    const s_case cases[] = {
        {"(a)", "(\\050a\\051)"},
        {"a\\b", "(a\\134b)"},
        {"x~y", "(xy)"},
        {"\xe9\xff", "(\\351\\377)"},
        {"", "()"},
    };
    for (const s_case& c : cases) EXPECT_EQ(text_string_literal(font, c.text), c.literal) << c.text;
}

// Devices writing into the scratch folder of a started session.
class FileDeviceTest : public StartedSessionTest {
protected:
    std::string read_output(const std::string& name) { return read_file(scratch_.at(name)); }
    // Splits at line feeds and strips one carriage return from each line. Text ending in a line
    // feed gives no extra empty line, which the exact line counts and indices in the tests depend
    // on.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string l = text.substr(at, end - at);
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
            at = end + 1;
        }
        return lines;
    }
    // A checking program run on a written file: exit status 0 and nothing on standard error.
    void expect_accepted(const std::string& command) {
        const std::string errors = scratch_.at("check.err");
        // The command runs through the shell, so the checking program has to be installed; if it
        // is not, the exit status is not 0 and the test fails.
        EXPECT_EQ(std::system((command + " > /dev/null 2> " + errors).c_str()), 0) << command;
        EXPECT_EQ(read_file(errors), "") << command;
    }
    static size_t count(const std::string& text, const std::string& piece) {
        size_t n = 0;
        // The search resumes one character further on, so overlapping occurrences count too: "aaa"
        // holds "aa" twice.
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }
};

TEST_F(FileDeviceTest, PostScriptImageAnnouncesItsHexLinesAndClipsToTheVisiblePart) {
    c_device_ps ps(&s());
    ps.file_name = scratch_.at("image.ps");
    std::vector<uint8_t> rgb(3 * 10 * 2, 0x5a);
    rgb[0] = 0xab;
    ps.draw_image(0, 100, 200, 1000, 200, 10, 2, 1, 0, 0, 0, rgb.data());
    // A grey image partly left of the page: 40 units are 4 of its 10 pixels.
    std::vector<uint8_t> grey(10 * 3, 7);
    ps.draw_image(0, -40, 0, 100, 30, 10, 3, 0, 0, 0, 0, grey.data());
    // The tenth argument picks a channel, which this device refuses. The error must come before
    // any output, or the count of %%EndData below would be 3.
    EXPECT_THROW(ps.draw_image(0, 0, 0, 10, 10, 10, 2, 0, 0, 1, 0, grey.data()), c_error);
    ps.close_document();
    const std::string text = read_output("image.ps");
    const std::vector<std::string> l = lines_of(text);
    auto find = [&](const std::string& start) {
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].rfind(start, 0) == 0) return i;
        return l.size();
    };
    // The announced number covers the operator line as well as the rows of pixels: 1 + 2 = 3 for
    // the colour image and 1 + 3 = 4 for the grey one.
    const size_t colour = find("%%BeginData: 3 Hex Lines");
    ASSERT_LT(colour, l.size()) << text;
    EXPECT_EQ(l[colour + 1], "false 3 colorimage");
    // A row of 10 colour pixels is 30 bytes, so AB is followed by 29 times 5A.
    std::string row = "AB";
    for (int i = 0; i < 29; ++i) row += "5A";
    EXPECT_EQ(l[colour + 2], row);
    EXPECT_EQ(l[colour + 4], "%%EndData");
    EXPECT_EQ(l[colour - 2], "100 200 translate 1000 200 scale 10 2 8 [ 10 0 0 2 0 0 ]");
    const size_t grey_at = find("%%BeginData: 4 Hex Lines");
    ASSERT_LT(grey_at, l.size()) << text;
    // At 10 units a pixel the 40 units left of the page drop 4 columns. The remaining 6 pixels
    // cover 60 units and the origin moves to 0.
    EXPECT_EQ(l[grey_at - 2], "0 0 translate 60 30 scale 6 3 8 [ 6 0 0 3 0 0 ]");
    EXPECT_EQ(l[grey_at + 1], "image");
    EXPECT_EQ(l[grey_at + 2], "070707070707");
    EXPECT_EQ(count(text, "%%EndData"), 2u);  // the channel error wrote nothing
    expect_accepted("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + scratch_.at("image.ps"));
}

// Inside a path a connected segment goes on without a move (one subpath keeps its dashes); a gap
// or a newly begun path moves.
TEST_F(FileDeviceTest, PostScriptPathsMoveOnlyWhereASegmentDoesNotGoOn) {
    c_device_ps ps(&s());
    ps.file_name = scratch_.at("path.ps");
    ps.path_begin();
    // Coordinates are written as whole numbers with the fraction dropped: 10.7 comes out as 10.
    ps.draw_line(0, 0, 0, 10.7, 10, 0);
    ps.draw_line(10.7, 10, 0, 20, 0, 0);
    // A nested begin writes no second N, but the next segment moves even though it starts where
    // the last one ended, hence "20 0 L 20 0 M" in the expected text. The two path_end calls yield
    // a single S.
    ps.path_begin();
    ps.draw_line(20, 0, 0, 30, 5, 0);
    ps.draw_line(30, 5, 0, 40, 0, 0);
    ps.draw_line(0, 0, 0, 1, 1, 0);
    ps.path_end();
    ps.path_end();
    ps.draw_line(5, 5, 0, 6, 6, 0);
    ps.set_linestyle(2);
    ps.set_linestyle(9);
    // A width of 2 is written as 50, that is 25 a unit, yet 0.01 comes out as 25 and not as 0.25:
    // thin lines are raised to a least width.
    ps.set_thickness(0.01);
    ps.set_thickness(2);
    ps.close_document();
    const std::string text = read_output("path.ps");
    EXPECT_NE(text.find("N 0 0 M 10 10 L 20 0 L 20 0 M 30 5 L 40 0 L 0 0 M 1 1 L S  N 5 5 M 6 6 L S \r\n"
                        " [250 150] 0 setdash 25 setlinewidth 50 setlinewidth "),
              std::string::npos)
        << text;
}

TEST_F(FileDeviceTest, PdfCrossReferenceEntriesPointAtTheirObjectsAndLengthCountsTheStream) {
    c_device_pdf pdf(&s());
    pdf.file_name = scratch_.at("a.pdf");
    for (int page = 0; page < 2; ++page) {
        // Each erase starts a page. With -1 no background is painted, so the count of filled page
        // rectangles further down is 1 for the two pages.
        pdf.erase_color = page == 0 ? -1 : 255;
        pdf.erase();
        pdf.set_color(0, -1);
        pdf.draw_line(0, 0, 0, 1000, 1000, 0);
        // The first row given, 0 and 64, is the bottom one. The file must hold 80FF (128 and 255)
        // before 0040.
        const uint8_t grey[4] = {0, 64, 128, 255};
        pdf.draw_image(0, 100, 100, 200, 200, 2, 2, 0, 0, 0, 0, grey);
    }
    pdf.close_document();
    const std::string text = read_output("a.pdf");
    const size_t xref = text.rfind("\r\nxref\r\n");
    ASSERT_NE(xref, std::string::npos);
    const size_t startxref = text.rfind("startxref\r\n");
    // The search text starts with CR LF, so the word xref stands 2 bytes after the match. The 11
    // skips "startxref" and its line end.
    EXPECT_EQ(std::strtoll(text.c_str() + startxref + 11, nullptr, 10), int64_t(xref + 2));
    const size_t subsection = xref + 8;
    // Nine entries: number 0, the head of the free list, and objects 1 to 8.
    EXPECT_EQ(text.substr(subsection, 6), "0 9\r\n0");
    const size_t first_entry = text.find("\r\n", subsection) + 2;
    EXPECT_EQ(text.substr(first_entry, 20), "0000000000 65535 f\r\n");
    for (int n = 1; n < 9; ++n) {
        // An entry takes exactly 20 bytes, 10 + 1 + 5 + 1 + 1 and CR LF, which is why entry n can
        // be found by multiplication.
        const std::string entry = text.substr(first_entry + 20 * size_t(n), 20);
        ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << n;
        const size_t offset = size_t(std::strtoll(entry.c_str(), nullptr, 10));
        EXPECT_EQ(text.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj") << n;
    }
    // Every stream's /Length object holds the bytes between "stream" CR LF and "endstream".
    for (int base : {3, 6}) {
        // Each page takes three objects in a row: the page at base, its stream at base + 1 and the
        // stream's length at base + 2. The length is looked for after the stream's end.
        const size_t start = text.find(std::to_string(base + 1) + " 0 obj << /Length ");
        const size_t data = text.find("stream\r\n", start) + 8;
        const size_t end = text.find("endstream", data);
        const std::string object = std::to_string(base + 2) + " 0 obj ";
        const size_t length = text.find(object, end) + object.size();
        EXPECT_EQ(std::strtoll(text.c_str() + length, nullptr, 10), int64_t(end - data)) << base;
    }
    EXPECT_NE(text.find("/Count 2 /MediaBox [ 0 0 504 360]"), std::string::npos);
    EXPECT_NE(text.find(" /Kids [ 3 0 R 6 0 R ] >> endobj"), std::string::npos);
    EXPECT_EQ(count(text, "0 0 17780 12700 re f "), 1u);  // the red erase of the second page
    // The image's top row comes first.
    EXPECT_NE(text.find("BI /Width 2 /Height 2 /BitsPerComponent 8 \r\n/ColorSpace /DeviceGray \r\n"
                        " /Filter [ /ASCIIHexDecode ] ID\r\n80FF\r\n0040\r\nEI Q\r\n"),
              std::string::npos)
        << text;
    expect_accepted("qpdf --check " + scratch_.at("a.pdf"));
    expect_accepted("pdftoppm -r 10 -png " + scratch_.at("a.pdf") + " " + scratch_.at("page"));
}

TEST_F(FileDeviceTest, FailedOpenFreesTheUnitAndTheNextDrawingTriesAgain) {
    c_device_ps ps(&s());
    ps.file_name = scratch_.at("missing/dir/a.ps");
    // Forty failures are more than the 29 units requested at the end of the test, so a unit lost
    // on each failure would show up there.
    for (int i = 0; i < 40; ++i) EXPECT_THROW(ps.set_thickness(1), c_error);
    EXPECT_FALSE(ps.has_output());
    // An empty name is reported with a code of its own, and the device accepts the new name after
    // the failures before it.
    ps.file_name = "";
    try {
        ps.set_thickness(1);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, IO_EMPTY);
    }
    for (int i = 0; i < 29; ++i) EXPECT_GE(s().get_free_lun(), 100);
}

// The current device's document is finished when the session ends (the system variables are
// already gone by then).
class SessionEndTest : public FileDeviceTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(SessionEndTest, FinishesTheOpenDocument) {
    const auto [name, last] = GetParam();
    device_select(s(), name, false);
    c_device& d = current_device(s());
    d.file_name = scratch_.at("end.file");
    d.begin_job();
    d.draw_line(0, 0, 0, 100, 100, 0);
    // Ending the job leaves the document open, so the trailer expected below can come only from
    // the end of the session.
    d.end_job();
    destroy_session();
    const std::string text = read_output("end.file");
    // Guards the subtraction in the next check, which would wrap around for a text shorter than
    // the trailer.
    ASSERT_GE(text.size(), std::string(last).size()) << name;
    EXPECT_EQ(text.substr(text.size() - std::string(last).size()), last) << name;
}

INSTANTIATE_TEST_SUITE_P(FileDevices, SessionEndTest,
                         ::testing::Values(std::pair{"PS", "%%EOF\r\n"}, std::pair{"PDF", "%%EOF\r\n"},
                                           std::pair{"SVG", "</svg>\r\n"}));

TEST_F(FileDeviceTest, SvgLinesFlipYAndImagesAndOtherPolygonsAreRefused) {
    c_device_svg svg(&s());
    svg.reset();
    svg.file_name = scratch_.at("a.svg");
    svg.begin_job();
    // The page is 360 units high and y becomes 359 - y, so 0 is written as 359 and 359 as 0. In
    // the polygon 10.7 is cut to 10 and written as 349.
    svg.draw_line(0, 0, 0, 503, 359, 0);
    const double x[4] = {10, 20, 20, 10}, y[4] = {0, 0, 10.7, 10.7}, z[4] = {};
    svg.fill_quad(x, y, z);
    try {
        // The null data is never reached, because the refusal has to come before any pixel is
        // read.
        svg.draw_image(0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0, nullptr);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOTIMP);
    }
    EXPECT_THROW(svg.fill_polygon(3, x, y, z), c_error);
    EXPECT_THROW(svg.erase(), c_error);
    svg.close_document();
    const std::vector<std::string> l = lines_of(read_output("a.svg"));
    // The refused calls must leave no trace: 12 lines of heading, the line, the polygon and two
    // closing tags make 16.
    ASSERT_EQ(l.size(), 16u);
    EXPECT_EQ(l[12], "  <line x1=\"0\" y1=\"359\" x2=\"503\" y2=\"0\"/>");
    EXPECT_EQ(l[13], "  <polygon points=\"10,359 20,359 20,349 10,349\" />");
    EXPECT_EQ(l[14], "</g>");
    EXPECT_EQ(l[15], "</svg>");
    expect_accepted("xmllint --noout " + scratch_.at("a.svg"));
}

}  // namespace
}  // namespace tl::test
