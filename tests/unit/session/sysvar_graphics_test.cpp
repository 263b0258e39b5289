/*
 * Checks the graphics system variables as they stand right after definition: the named colours,
 * the device and mouse structures, the plot settings and the three axes. The fixture calls
 * define() after the base SetUp, so each test starts from newly defined values. The tests look at
 * two levels: the structure descriptor gives tag names, counts, types and dimensions, and the tag
 * helpers read single elements by variable and tag name. The axis test also compares raw storage,
 * using the offsets of the descriptor the axes share.
 */
#include "session/graphics_sysvars.h"

#include "session/sysvar_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace tl::test {
namespace {

struct GraphicsSysvars : SysvarFixture {
    void SetUp() override {
        SysvarFixture::SetUp();
        define();
    }
    // Elements 0, 1 and 2 are red, green and blue; ALICE_BLUE, for example, comes back as 240,
    // 248, 255.
    std::array<int, 3> color(const char* tag) {
        return {tag_element<uint8_t>("!COLOR", tag, 0), tag_element<uint8_t>("!COLOR", tag, 1),
                tag_element<uint8_t>("!COLOR", tag, 2)};
    }
};

TEST_F(GraphicsSysvars, NamedColours) {
    const c_data& v = var("!COLOR");
    ASSERT_EQ(v.type(), STRUCT);
    EXPECT_STREQ(v.desc()->name.text(), "!COLOR");
    // The mask picks the protection bits out of the flags. !COLOR is read-only, whereas the other
    // variables tested here carry sysvar_fixed.
    EXPECT_EQ(v.flags & c_data::MISC_MASK, sysvar_read_only);
    ASSERT_EQ(v.desc()->n_tags, 147u);
    EXPECT_STREQ(v.desc()->tag_name(0), "ALICE_BLUE");
    EXPECT_STREQ(v.desc()->tag_name(146), "YELLOW_GREEN");
    for (uint32_t i = 0; i < 147; ++i) {
        const c_data& t = v.desc()->tag_template(i);
        EXPECT_EQ(t.type(), BYTE);
        EXPECT_EQ(t.n_elements(), 3);
        // The colour table stores each name's length beside its text, and the two must agree. A
        // renamed colour needs its length changed too.
        EXPECT_EQ(std::strlen(named_colors()[i].name), named_colors()[i].length);
    }
    const struct {
        const char* tag;
        std::array<int, 3> rgb;
    } cases[] = {
        {"ALICE_BLUE", {240, 248, 255}}, {"CORNFLOWER", {100, 149, 237}}, {"LIGHT_GOLDENROD", {250, 250, 210}},
        {"YELLOW_GREEN", {154, 205, 50}}, {"WHITE", {255, 255, 255}},     {"BLACK", {0, 0, 0}},
        {"GRAY", {128, 128, 128}},        {"GREEN", {0, 128, 0}},         {"REBECCA_PURPLE", {}},
    };
    for (const auto& c : cases) {
        // A negative index means there is no such tag. The check inside lets just REBECCA_PURPLE
        // be missing; any other absent name fails here instead of being skipped unnoticed.
        if (v.desc()->tag_index_text(c.tag) < 0) {
            EXPECT_STREQ(c.tag, "REBECCA_PURPLE");  // not one of the 147
            continue;
        }
        EXPECT_EQ(color(c.tag), c.rgb) << c.tag;
    }
    // Both spellings are tags of their own, so a change to one colour must be made to the other as
    // well.
    EXPECT_EQ(color("DARK_GREY"), color("DARK_GRAY"));
    EXPECT_EQ(color("SLATE_GREY"), color("SLATE_GRAY"));
}

// The table checks the shape and protection of four variables; the zero check that follows is for
// !D.
TEST_F(GraphicsSysvars, DeviceAndMouseStartAtZero) {
    const struct {
        const char* var;
        const char* struct_name;
        uint32_t n_tags;
    } cases[] = {{"!D", "!DEVICE", 18}, {"!MOUSE", "!MOUSE", 4}, {"!P", "!PLT", 22}, {"!X", "!AXIS", 22}};
    for (const auto& c : cases) {
        const c_data& v = var(c.var);
        ASSERT_EQ(v.type(), STRUCT) << c.var;
        EXPECT_STREQ(v.desc()->name.text(), c.struct_name);
        EXPECT_EQ(v.desc()->n_tags, c.n_tags) << c.var;
        EXPECT_EQ(v.flags & c_data::MISC_MASK, sysvar_fixed) << c.var;
    }
    const c_data& d = var("!D");
    const auto* bytes = static_cast<const uint8_t*>(d.address());
    // Walks the whole structure byte by byte, so a tag given a default other than zero fails here
    // even if no line names it.
    for (int64_t i = 0; i < d.desc()->length(); ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(tag_template("!D", "SCALE_FACTOR").type(), DOUBLE);
    EXPECT_EQ(tag_template("!D", "X_PX_CM").type(), FLOAT);
    EXPECT_EQ(tag_template("!D", "ZOOM").n_elements(), 2);
    EXPECT_EQ(tag_string("!D", "NAME"), "");
}

TEST_F(GraphicsSysvars, PlotSettings) {
    EXPECT_EQ(tag_element<int32_t>("!P", "COLOR"), 16777215);
    EXPECT_EQ(tag_element<int32_t>("!P", "FONT"), -1);
    EXPECT_EQ(tag_element<float>("!P", "THICK"), 1.0f);
    // The f suffix matters: 0.02 as a double is not equal to the float nearest to it, so an exact
    // comparison would fail.
    EXPECT_EQ(tag_element<float>("!P", "TICKLEN"), 0.02f);
    EXPECT_EQ(tag_element<int32_t>("!P", "BACKGROUND"), 0);
    EXPECT_EQ(tag_template("!P", "CLIP").n_elements(), 6);
    EXPECT_EQ(tag_template("!P", "MULTI").n_elements(), 5);
    EXPECT_EQ(tag_template("!P", "POSITION").type(), FLOAT);
    const c_data& t = tag_template("!P", "T");
    ASSERT_TRUE(t.is_array());
    EXPECT_EQ(t.type(), DOUBLE);
    ASSERT_EQ(t.dims->n_dims, 2u);
    EXPECT_EQ(t.dims->data[0], 4);
    EXPECT_EQ(t.dims->data[1], 4);
    // T starts as the 4 by 4 identity matrix. In flat order the diagonal is at 0, 5, 10 and 15,
    // because one row and one column further is 4 + 1 elements.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tag_element<double>("!P", "T", i), i % 5 == 0 ? 1.0 : 0.0) << i;
    // With 22 tags, index 21 is the last one, so this also pins the end of the tag order.
    EXPECT_STREQ(var("!P").desc()->tag_name(21), "CHANNEL");
}

TEST_F(GraphicsSysvars, AxesDifferOnlyInMargin) {
    const struct {
        const char* axis;
        float margin[2];
    } cases[] = {{"!X", {10.0f, 3.0f}}, {"!Y", {4.0f, 2.0f}}, {"!Z", {4.0f, 2.0f}}};
    const c_data& x = var("!X");
    for (const auto& c : cases) {
        const c_data& a = var(c.axis);
        // The axes must share one descriptor, not just equal ones. The comparison further down
        // relies on it when it applies offsets taken from !X's descriptor to the storage of !Y and
        // !Z.
        EXPECT_EQ(a.desc(), x.desc()) << c.axis;
        EXPECT_EQ(a.flags & c_data::MISC_MASK, sysvar_fixed) << c.axis;
        EXPECT_EQ(a.storage_kind(), uint32_t(STORAGE_SYSVAR));
        EXPECT_EQ(tag_element<float>(c.axis, "MARGIN", 0), c.margin[0]) << c.axis;
        EXPECT_EQ(tag_element<float>(c.axis, "MARGIN", 1), c.margin[1]) << c.axis;
        EXPECT_EQ(tag_element<double>(c.axis, "S", 0), 0.0);
        EXPECT_EQ(tag_element<double>(c.axis, "S", 1), 1.0);
        EXPECT_EQ(tag_element<double>(c.axis, "TICKINTERVAL"), 0.0);
        EXPECT_EQ(tag_string(c.axis, "TICKNAME", 59), "");
        // Every other tag equals !X's.
        const c_struct_desc& d = *x.desc();
        for (uint32_t t = 0; t < d.n_tags; ++t) {
            // MARGIN is the one tag meant to differ: 10 and 3 for !X, but 4 and 2 for !Y and !Z,
            // as checked above.
            if (std::strcmp(d.tag_name(t), "MARGIN") == 0) continue;
            const s_tag_view view = d.tag_view(t);
            const auto* left = static_cast<const uint8_t*>(a.address()) + view.offset;
            const auto* right = static_cast<const uint8_t*>(x.address()) + view.offset;
            for (int64_t i = 0; i < view.count; ++i) {
                // Strings are compared by their text through equals, and the cast makes + i
                // advance by whole string objects. Other types are compared as raw bytes, where
                // element i starts at i * element_size.
                if (view.type == STRING) {
                    const auto* l = reinterpret_cast<const c_string<32>*>(left) + i;
                    const auto* r = reinterpret_cast<const c_string<32>*>(right) + i;
                    EXPECT_TRUE(l->equals(*r)) << c.axis << "." << d.tag_name(t);
                } else {
                    EXPECT_EQ(std::memcmp(left + i * view.element_size, right + i * view.element_size,
                                          size_t(view.element_size)), 0)
                        << c.axis << "." << d.tag_name(t);
                }
            }
        }
    }
    EXPECT_EQ(tag_template("!X", "TICKV").n_elements(), 60);
    EXPECT_EQ(tag_template("!X", "TICKNAME").type(), STRING);
    EXPECT_EQ(tag_template("!X", "TICKUNITS").n_elements(), 10);
}

}  // namespace
}  // namespace tl::test
