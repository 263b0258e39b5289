/*
 * Checks reading, selecting, measuring and drawing fonts with the font files generated in the
 * build tree. Decoding is tested directly on bytes, whole and damaged, while selection goes
 * through a device whose font_selector picks the family of fonts and adds what it loads to a list
 * shared by the whole process. The fixture therefore empties that list around each test and points
 * the session's install_dir at the build tree, where selection looks for the files.
 */
#include "graphics/font.h"

#include "core/error.h"
#include "graphics/device.h"
#include "session/session.h"
#include "graphics/null_device_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace tl::test {
namespace {

// Keeps the line recording of its base, so that strokes can be checked without a real output, and
// takes on a definite device kind.
class c_line_device final : public c_line_recorder {
public:
    c_line_device() { kind = DEVICE_Z; }
};

// The build tree is the installation: its resources/fonts hold the generated files.
std::string build_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// A file that cannot be opened gives an empty vector and no error of its own; the decode that
// follows has to report it.
std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FontTest : public ::testing::Test {
protected:
    c_session session;
    c_line_device device;
    void SetUp() override {
        // Fonts left by an earlier test would upset the counts and the checks for an empty list.
        free_font_list();
        session.install_dir.assign_cstr(build_dir().c_str());
    }
    void TearDown() override { free_font_list(); }
    int count_named(const std::string& name) {
        int n = 0;
        for (c_font* f : font_list()) n += f->name == name;
        return n;
    }
};

TEST_F(FontTest, GeneratedStrokeFontHasPrintableAsciiWithMovesFirst) {
    c_font_hershey font;
    ASSERT_TRUE(font.decode(file_bytes(build_dir() + "/resources/fonts/hershey/font3.hf")));
    // Codes 32 to 126 make 95 glyphs, stored in order, so the glyph at index i has code 32 + i.
    EXPECT_EQ(font.glyph_count, 95);
    EXPECT_GT(font.design_height, 0);
    for (const s_hershey_glyph& g : font.glyphs) {
        EXPECT_EQ(g.code, &g - font.glyphs.data() + 32);
        // A glyph without strokes has no first point to look at. For the others a nonzero third
        // value marks a move, so that no stroke starts from a place left over from the glyph
        // before.
        if (g.points) {
            EXPECT_NE(g.first_point[2], 0) << "glyph " << g.code;
        }
    }
    EXPECT_GT(font.cap_height(), 0);
    EXPECT_EQ(font.glyphs[font.map['H']].descent, 0);  // baseline at 0
}

TEST_F(FontTest, MetricsKernTablesAndAmounts) {
    c_font_device font;
    ASSERT_TRUE(font.decode(file_bytes(build_dir() + "/resources/fonts/postscript/Helvetica.fm")));
    EXPECT_TRUE(font.has_kerning());
    EXPECT_DOUBLE_EQ(font.kerning('A', 'V'), -0.071);
    EXPECT_DOUBLE_EQ(font.kerning('H', 'H'), 0.0);
    EXPECT_GT(font.nl, 0);
    font.select_encoding(1);
    EXPECT_EQ(font.encoding, 1);
    // The amount for a pair must not change with the encoding, although the character maps do.
    EXPECT_DOUBLE_EQ(font.kerning('A', 'V'), -0.071);
    EXPECT_GE(font.current_map[0xC9], 0);  // Eacute in the Latin 1 map only
    font.select_encoding(0);
    EXPECT_EQ(font.current_map[0xC9], -1);

    // The upper two bytes are the character codes of A and V. 0x32 is 50: in the lowest byte it
    // counts as positive, one byte higher as negative.
    EXPECT_EQ(kern_pair_amount(0x41560032u), 50.0);
    EXPECT_EQ(kern_pair_amount(0x41563200u), -50.0);
}

TEST_F(FontTest, SymbolFontHasOnlyTheStandardMap) {
    c_font_device font;
    ASSERT_TRUE(font.decode(file_bytes(build_dir() + "/resources/fonts/postscript/Symbol.fm")));
    EXPECT_EQ(font.nl, 0);
    // With nl at 0 there is no second map to switch to, so the request is passed over without an
    // error and the encoding stays 0.
    font.select_encoding(1);
    EXPECT_EQ(font.encoding, 0);
}

TEST_F(FontTest, SelectionLoadsEachFontOnce) {
    // The selector -1 stands for stroke fonts, 0 for the device's own fonts and 1 for Truetype
    // fonts, which are refused.
    device.font_selector = -1;
    select_font_by_index(device, 3, 0);
    select_font_by_index(device, 3, 0);
    EXPECT_EQ(count_named("font3"), 1);
    EXPECT_EQ(device.font->kind, -1);

    device.font_selector = 0;
    select_font_by_index(device, 3, 0);
    select_font_by_index(device, 3, 0);
    EXPECT_EQ(count_named("Helvetica"), 1);
    EXPECT_EQ(device.font->standard_index, 4);
    select_font_by_index(device, 20, 0);  // no standard font: font 3's
    EXPECT_EQ(device.font->name, "Helvetica");
    // Five successful selections leave just two entries, font3 and Helvetica, since a font already
    // in the list is used again.
    EXPECT_EQ(font_list().size(), 2u);

    device.font_selector = 1;
    try {
        select_font_by_index(device, 3, 0);
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOTIMP);
        EXPECT_STREQ(e.text, "Truetype fonts");
    }
}

TEST_F(FontTest, MissingOrBrokenFileAddsNoFont) {
    device.font_selector = -1;
    try {
        select_font_by_name(device, "font99", 0);
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
        EXPECT_EQ(std::string(e.text), "font file not found: " + build_dir() + "/resources/fonts/hershey/font99.hf");
    }
    // The font joins the list only after a successful load, so a failure leaves nothing behind
    // that a later selection could find by name.
    EXPECT_TRUE(font_list().empty());

    std::vector<uint8_t> good = file_bytes(build_dir() + "/resources/fonts/hershey/font3.hf");
    // A file that cannot be decoded is named too.
    const std::filesystem::path install = std::filesystem::path(::testing::TempDir()) / ("tl_font_install_" + std::to_string(::getpid()));
    // The process number in the folder's name keeps test runs at the same time apart.
    std::filesystem::create_directories(install / "resources/fonts/hershey");
    {
        std::ofstream out(install / "resources/fonts/hershey/font3.hf", std::ios::binary);
        // Half the file is enough to open and read it, so the error must come from decoding and
        // carry the other message.
        out.write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size() / 2));
    }
    session.install_dir.assign_cstr(install.c_str());
    try {
        select_font_by_name(device, "font3", 0);
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
        EXPECT_EQ(std::string(e.text), "bad font file: " + install.string() + "/resources/fonts/hershey/font3.hf");
    }
    EXPECT_TRUE(font_list().empty());
    std::filesystem::remove_all(install);
    session.install_dir.assign_cstr(build_dir().c_str());
    c_font_hershey font;
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    EXPECT_FALSE(font.decode(shorter));
    std::vector<uint8_t> more_points = good;
    more_points[6] = static_cast<uint8_t>(more_points[6] + 1);  // point total beyond the glyphs
    EXPECT_FALSE(font.decode(more_points));
    // Only the first 30 glyphs: no 'H', no 'y'.
    std::vector<uint8_t> few = good;
    // Bytes 4 and 5 hold the glyph count, low byte first. Thirty glyphs cover codes 32 to 61,
    // while 'H' is 72 and 'y' is 121.
    few[4] = 30;
    few[5] = 0;
    EXPECT_FALSE(font.decode(few));
    // A refused file must leave the font without glyphs, not half filled.
    EXPECT_EQ(font.glyph_count, 0);

    std::vector<uint8_t> metrics = file_bytes(build_dir() + "/resources/fonts/postscript/Helvetica.fm");
    c_font_device device_font;
    EXPECT_FALSE(device_font.decode(std::vector<uint8_t>(metrics.begin(), metrics.begin() + 40)));
}

TEST_F(FontTest, MeasureAndDraw) {
    device.font_selector = -1;
    select_font_by_index(device, 3, 0);
    // The cast holds because the selector -1 has just loaded a stroke font.
    const c_font_hershey& font = static_cast<const c_font_hershey&>(*device.font);
    double box[4] = {0, 0, 0, 0};
    double advance = font.measure("a", 0, 0, 1, box);
    const s_hershey_glyph& a = font.glyphs[font.map['a']];
    EXPECT_EQ(advance, a.a + a.b + a.c);
    // The box reaches down at least as far as the tail of 'y', even though the text is only "a",
    // so its lower edge does not hang on the letters used.
    EXPECT_LE(box[1], -font.glyphs[font.map['y']].descent);

    // A character the map lacks adds nothing.
    double box2[4] = {0, 0, 0, 0};
    EXPECT_EQ(font.measure("a\x01\xff", 0, 0, 1, box2), advance);
    double origin[3] = {10, 20, 0};
    font.draw(device, 0, "\x01", origin, 0, 0, 1, 2, 0, 0, 1);
    EXPECT_TRUE(device.lines.empty());

    // "-" is one horizontal stroke, rotated by 90 degrees it is vertical.
    font.draw(device, 0, "-", origin, 90, 0, 1, 2, 0, 0, 2);
    ASSERT_EQ(device.lines.size(), 1u);
    // Equal x at both ends means a vertical stroke; the tolerance is there because the cosine of
    // 90 degrees is not exactly 0 in floating point.
    EXPECT_NEAR(device.lines[0][0], device.lines[0][2], 1e-9);
    EXPECT_NE(device.lines[0][1], device.lines[0][3]);
}

TEST_F(FontTest, DeviceFontKeywords) {
    device.kind = DEVICE_PS;
    // The values are bits and can be combined: bold with oblique is 129. Narrow with bold, and
    // PALATINO, both end at index 4, the plain Helvetica.
    const int bold = 1, narrow = 64, oblique = 128;
    struct s_case {
        const char* keyword;
        int value;
        int index;
    } cases[] = {{"HELVETICA", bold | oblique, 7}, {"TIMES", 0, 0},      {"HELVETICA", narrow, 14},
                 {"HELVETICA", narrow | bold, 4},  {"COURIER", oblique, 10}, {"PALATINO", 0, 4},
                 {"SYMBOL", 0, 12}};
    for (const s_case& c : cases) {
        EXPECT_TRUE(device_font_keyword(device, c.keyword, c.value));
        EXPECT_EQ(device.font_standard_index, c.index) << c.keyword;
        EXPECT_EQ(device.font->name, standard_font_names[c.index]);
        // A font keyword also switches the device to its own fonts.
        EXPECT_EQ(device.font_selector, 0);
    }
    // BOLD only modifies a font, so as a keyword by itself it is not recognised here.
    EXPECT_FALSE(device_font_keyword(device, "BOLD", 1));
}

}  // namespace
}  // namespace tl::test
