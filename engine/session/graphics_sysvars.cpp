/*
 * Builds the graphics system variables from constant tables. Each tag table fixes the order, types
 * and sizes of one structure's tags, with starting values where they are given, and the functions
 * at the end turn the tables into protected variables. !COLOR is assembled step by step from the
 * colour table: its structure gets its tags, is published and laid out, and only then receives
 * values. !X is built from the axis table, !Y and !Z are copied from it, and the margins, which
 * differ between axes, are written last.
 */
#include "session/graphics_sysvars.h"

#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "session/system_variables.h"

#include <cstring>

namespace tl {

namespace {

// The colour keywords of the web's colour names (cornflowerblue shortened to CORNFLOWER,
// lightgoldenrodyellow to LIGHT_GOLDENROD), red, green and blue.
constexpr s_named_color color_table[] = {
    {"ALICE_BLUE", 10, {240, 248, 255}},
    {"ANTIQUE_WHITE", 13, {250, 235, 215}},
    {"AQUA", 4, {0, 255, 255}},
    {"AQUAMARINE", 10, {127, 255, 212}},
    {"AZURE", 5, {240, 255, 255}},
    {"BEIGE", 5, {245, 245, 220}},
    {"BISQUE", 6, {255, 228, 196}},
    {"BLACK", 5, {0, 0, 0}},
    {"BLANCHED_ALMOND", 15, {255, 235, 205}},
    {"BLUE", 4, {0, 0, 255}},
    {"BLUE_VIOLET", 11, {138, 43, 226}},
    {"BROWN", 5, {165, 42, 42}},
    {"BURLYWOOD", 9, {222, 184, 135}},
    {"CADET_BLUE", 10, {95, 158, 160}},
    {"CHARTREUSE", 10, {127, 255, 0}},
    {"CHOCOLATE", 9, {210, 105, 30}},
    {"CORAL", 5, {255, 127, 80}},
    {"CORNFLOWER", 10, {100, 149, 237}},
    {"CORNSILK", 8, {255, 248, 220}},
    {"CRIMSON", 7, {220, 20, 60}},
    {"CYAN", 4, {0, 255, 255}},
    {"DARK_BLUE", 9, {0, 0, 139}},
    {"DARK_CYAN", 9, {0, 139, 139}},
    {"DARK_GOLDENROD", 14, {184, 134, 11}},
    {"DARK_GRAY", 9, {169, 169, 169}},
    {"DARK_GREEN", 10, {0, 100, 0}},
    {"DARK_GREY", 9, {169, 169, 169}},
    {"DARK_KHAKI", 10, {189, 183, 107}},
    {"DARK_MAGENTA", 12, {139, 0, 139}},
    {"DARK_OLIVE_GREEN", 16, {85, 107, 47}},
    {"DARK_ORANGE", 11, {255, 140, 0}},
    {"DARK_ORCHID", 11, {153, 50, 204}},
    {"DARK_RED", 8, {139, 0, 0}},
    {"DARK_SALMON", 11, {233, 150, 122}},
    {"DARK_SEA_GREEN", 14, {143, 188, 143}},
    {"DARK_SLATE_BLUE", 15, {72, 61, 139}},
    {"DARK_SLATE_GRAY", 15, {47, 79, 79}},
    {"DARK_SLATE_GREY", 15, {47, 79, 79}},
    {"DARK_TURQUOISE", 14, {0, 206, 209}},
    {"DARK_VIOLET", 11, {148, 0, 211}},
    {"DEEP_PINK", 9, {255, 20, 147}},
    {"DEEP_SKY_BLUE", 13, {0, 191, 255}},
    {"DIM_GRAY", 8, {105, 105, 105}},
    {"DIM_GREY", 8, {105, 105, 105}},
    {"DODGER_BLUE", 11, {30, 144, 255}},
    {"FIREBRICK", 9, {178, 34, 34}},
    {"FLORAL_WHITE", 12, {255, 250, 240}},
    {"FOREST_GREEN", 12, {34, 139, 34}},
    {"FUCHSIA", 7, {255, 0, 255}},
    {"GAINSBORO", 9, {220, 220, 220}},
    {"GHOST_WHITE", 11, {248, 248, 255}},
    {"GOLD", 4, {255, 215, 0}},
    {"GOLDENROD", 9, {218, 165, 32}},
    {"GRAY", 4, {128, 128, 128}},
    {"GREEN", 5, {0, 128, 0}},
    {"GREEN_YELLOW", 12, {173, 255, 47}},
    {"GREY", 4, {128, 128, 128}},
    {"HONEYDEW", 8, {240, 255, 240}},
    {"HOT_PINK", 8, {255, 105, 180}},
    {"INDIAN_RED", 10, {205, 92, 92}},
    {"INDIGO", 6, {75, 0, 130}},
    {"IVORY", 5, {255, 255, 240}},
    {"KHAKI", 5, {240, 230, 140}},
    {"LAVENDER", 8, {230, 230, 250}},
    {"LAVENDER_BLUSH", 14, {255, 240, 245}},
    {"LAWN_GREEN", 10, {124, 252, 0}},
    {"LEMON_CHIFFON", 13, {255, 250, 205}},
    {"LIGHT_BLUE", 10, {173, 216, 230}},
    {"LIGHT_CORAL", 11, {240, 128, 128}},
    {"LIGHT_CYAN", 10, {224, 255, 255}},
    {"LIGHT_GOLDENROD", 15, {250, 250, 210}},
    {"LIGHT_GRAY", 10, {211, 211, 211}},
    {"LIGHT_GREEN", 11, {144, 238, 144}},
    {"LIGHT_GREY", 10, {211, 211, 211}},
    {"LIGHT_PINK", 10, {255, 182, 193}},
    {"LIGHT_SALMON", 12, {255, 160, 122}},
    {"LIGHT_SEA_GREEN", 15, {32, 178, 170}},
    {"LIGHT_SKY_BLUE", 14, {135, 206, 250}},
    {"LIGHT_SLATE_GRAY", 16, {119, 136, 153}},
    {"LIGHT_SLATE_GREY", 16, {119, 136, 153}},
    {"LIGHT_STEEL_BLUE", 16, {176, 196, 222}},
    {"LIGHT_YELLOW", 12, {255, 255, 224}},
    {"LIME", 4, {0, 255, 0}},
    {"LIME_GREEN", 10, {50, 205, 50}},
    {"LINEN", 5, {250, 240, 230}},
    {"MAGENTA", 7, {255, 0, 255}},
    {"MAROON", 6, {128, 0, 0}},
    {"MEDIUM_AQUAMARINE", 17, {102, 205, 170}},
    {"MEDIUM_BLUE", 11, {0, 0, 205}},
    {"MEDIUM_ORCHID", 13, {186, 85, 211}},
    {"MEDIUM_PURPLE", 13, {147, 112, 219}},
    {"MEDIUM_SEA_GREEN", 16, {60, 179, 113}},
    {"MEDIUM_SLATE_BLUE", 17, {123, 104, 238}},
    {"MEDIUM_SPRING_GREEN", 19, {0, 250, 154}},
    {"MEDIUM_TURQUOISE", 16, {72, 209, 204}},
    {"MEDIUM_VIOLET_RED", 17, {199, 21, 133}},
    {"MIDNIGHT_BLUE", 13, {25, 25, 112}},
    {"MINT_CREAM", 10, {245, 255, 250}},
    {"MISTY_ROSE", 10, {255, 228, 225}},
    {"MOCCASIN", 8, {255, 228, 181}},
    {"NAVAJO_WHITE", 12, {255, 222, 173}},
    {"NAVY", 4, {0, 0, 128}},
    {"OLD_LACE", 8, {253, 245, 230}},
    {"OLIVE", 5, {128, 128, 0}},
    {"OLIVE_DRAB", 10, {107, 142, 35}},
    {"ORANGE", 6, {255, 165, 0}},
    {"ORANGE_RED", 10, {255, 69, 0}},
    {"ORCHID", 6, {218, 112, 214}},
    {"PALE_GOLDENROD", 14, {238, 232, 170}},
    {"PALE_GREEN", 10, {152, 251, 152}},
    {"PALE_TURQUOISE", 14, {175, 238, 238}},
    {"PALE_VIOLET_RED", 15, {219, 112, 147}},
    {"PAPAYA_WHIP", 11, {255, 239, 213}},
    {"PEACH_PUFF", 10, {255, 218, 185}},
    {"PERU", 4, {205, 133, 63}},
    {"PINK", 4, {255, 192, 203}},
    {"PLUM", 4, {221, 160, 221}},
    {"POWDER_BLUE", 11, {176, 224, 230}},
    {"PURPLE", 6, {128, 0, 128}},
    {"RED", 3, {255, 0, 0}},
    {"ROSY_BROWN", 10, {188, 143, 143}},
    {"ROYAL_BLUE", 10, {65, 105, 225}},
    {"SADDLE_BROWN", 12, {139, 69, 19}},
    {"SALMON", 6, {250, 128, 114}},
    {"SANDY_BROWN", 11, {244, 164, 96}},
    {"SEA_GREEN", 9, {46, 139, 87}},
    {"SEASHELL", 8, {255, 245, 238}},
    {"SIENNA", 6, {160, 82, 45}},
    {"SILVER", 6, {192, 192, 192}},
    {"SKY_BLUE", 8, {135, 206, 235}},
    {"SLATE_BLUE", 10, {106, 90, 205}},
    {"SLATE_GRAY", 10, {112, 128, 144}},
    {"SLATE_GREY", 10, {112, 128, 144}},
    {"SNOW", 4, {255, 250, 250}},
    {"SPRING_GREEN", 12, {0, 255, 127}},
    {"STEEL_BLUE", 10, {70, 130, 180}},
    {"TAN", 3, {210, 180, 140}},
    {"TEAL", 4, {0, 128, 128}},
    {"THISTLE", 7, {216, 191, 216}},
    {"TOMATO", 6, {255, 99, 71}},
    {"TURQUOISE", 9, {64, 224, 208}},
    {"VIOLET", 6, {238, 130, 238}},
    {"WHEAT", 5, {245, 222, 179}},
    {"WHITE", 5, {255, 255, 255}},
    {"WHITE_SMOKE", 11, {245, 245, 245}},
    {"YELLOW", 6, {255, 255, 0}},
    {"YELLOW_GREEN", 12, {154, 205, 50}},
};
// The position in the table is the tag index in !COLOR, so inserting or moving an entry renumbers
// the tags after it. The count is checked here, but the hand-written lengths are not: each must
// equal its name's character count (3 for RED, 10 for ALICE_BLUE), since the name is interned by
// pointer and length.
static_assert(sizeof color_table / sizeof color_table[0] == 147);

// An identity matrix reads the same by rows or by columns: the ones stand at positions 0, 5, 10
// and 15 of the 16 values.
constexpr double plot_t_identity[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Tags of !D, whose structure is named !DEVICE. Apart from the empty NAME, no entry gives a
// starting value.
constexpr s_tag_def device_tags[] = {
    tag_text("NAME", ""),
    tag_of("X_SIZE", LONG),
    tag_of("Y_SIZE", LONG),
    tag_of("X_VSIZE", LONG),
    tag_of("Y_VSIZE", LONG),
    tag_of("X_CH_SIZE", LONG),
    tag_of("Y_CH_SIZE", LONG),
    tag_of("X_PX_CM", FLOAT),
    tag_of("Y_PX_CM", FLOAT),
    tag_of("N_COLORS", LONG),
    tag_of("TABLE_SIZE", LONG),
    tag_of("FILL_DIST", LONG),
    tag_of("WINDOW", LONG),
    tag_of("UNIT", LONG),
    tag_of("FLAGS", LONG),
    tag_array("ORIGIN", LONG, 2),
    tag_array("ZOOM", LONG, 2),
    tag_of("SCALE_FACTOR", DOUBLE),
};

// Tags of !MOUSE; here the variable and its structure share one name.
constexpr s_tag_def mouse_tags[] = {
    tag_of("X", LONG),
    tag_of("Y", LONG),
    tag_of("BUTTON", LONG),
    tag_of("TIME", LONG),
};

// Tags of !P, whose structure is named !PLT. The numeric tags given a value of their own are COLOR
// (16777215 is 0xFFFFFF, all 24 low bits set), FONT (-1), the identity matrix T, THICK (1.0) and
// TICKLEN (0.02).
constexpr s_tag_def plot_tags[] = {
    tag_of("BACKGROUND", LONG),
    tag_of("CHARSIZE", FLOAT),
    tag_of("CHARTHICK", FLOAT),
    tag_array("CLIP", LONG, 6),
    tag_of("COLOR", LONG, 16777215),
    tag_of("FONT", LONG, -1),
    tag_of("LINESTYLE", LONG),
    tag_array("MULTI", LONG, 5),
    tag_of("NOCLIP", LONG),
    tag_of("NOERASE", LONG),
    tag_of("NSUM", LONG),
    tag_array("POSITION", FLOAT, 4),
    tag_of("PSYM", LONG),
    tag_array("REGION", FLOAT, 4),
    tag_text("SUBTITLE", ""),
    tag_of("SYMSIZE", FLOAT),
    tag_matrix("T", DOUBLE, 4, 4, plot_t_identity, 16),
    tag_of("T3D", LONG),
    tag_of("THICK", FLOAT, 1.0),
    tag_text("TITLE", ""),
    tag_of("TICKLEN", FLOAT, 0.02),
    tag_of("CHANNEL", LONG),
};

// Starting pair for the S tag. It is part of the shared axis table, so !Y and !Z receive it
// through the copy from !X.
constexpr double axis_s[] = {0.0, 1.0};

// MARGIN is written after !Y and !Z have been copied from !X.
constexpr s_tag_def axis_tags[] = {
    tag_text("TITLE", ""),
    tag_of("TYPE", LONG),
    tag_of("STYLE", LONG),
    tag_of("TICKS", LONG),
    tag_of("TICKLEN", FLOAT),
    tag_of("THICK", FLOAT),
    tag_array("RANGE", DOUBLE, 2),
    tag_array("CRANGE", DOUBLE, 2),
    tag_array("S", DOUBLE, 2, axis_s, 2),
    tag_array("MARGIN", FLOAT, 2),
    tag_array("OMARGIN", FLOAT, 2),
    tag_array("WINDOW", FLOAT, 2),
    tag_array("REGION", FLOAT, 2),
    tag_of("CHARSIZE", FLOAT),
    tag_of("MINOR", LONG),
    tag_array("TICKV", DOUBLE, 60),
    tag_array("TICKNAME", STRING, 60),
    tag_of("GRIDSTYLE", LONG),
    tag_array("TICKFORMAT", STRING, 10),
    tag_of("TICKINTERVAL", DOUBLE),
    tag_of("TICKLAYOUT", LONG),
    tag_array("TICKUNITS", STRING, 10),
};

// Pairs an axis variable with its starting margins, the one setting that is not common to all
// three axes.
struct s_margin {
    const char* axis;
    // Copied byte for byte into the MARGIN tag, so type and count must stay in step with its
    // definition in the axis table, FLOAT with 2 elements.
    float values[2];
};
// !X gets 10 and 3, while !Y and !Z share 4 and 2. Each name must be a variable that has been
// defined by the time the margins are written.
constexpr s_margin axis_margins[] = {{"!X", {10.0f, 3.0f}}, {"!Y", {4.0f, 2.0f}}, {"!Z", {4.0f, 2.0f}}};

// Tag and structure names are interned in the global name table, which must therefore exist before
// !COLOR is defined; without it E_INTERN is raised instead of following a null pointer.
c_symbol_table& symbols() {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    return *global_symbols;
}

}  // namespace

// The span views a constant table with static storage, so it stays valid for the whole run and
// callers have nothing to free.
std::span<const s_named_color> named_colors() { return color_table; }

// Works in two stages with different cleanup. Until the structure is published, a failure may have
// to free it here; afterwards only the scratch vector rgb is this function's to release. The
// variable's name is defined before either stage.
void define_color_sysvar(c_sysvar_table& table, c_struct_registry& registry, const s_sysvar_inputs&) {
    const uint32_t index = table.define_sysvar_cstr("!COLOR");
    int64_t struct_index = -1;
    c_struct_desc** slot = nullptr;
    c_struct_desc* d = define_struct(registry, symbols().intern_cstr("!COLOR", true), struct_index, slot);
    c_data rgb;
    try {
        // This one vector serves twice: first as the pattern giving every tag its type and size (3
        // bytes), later as the carrier of each colour's values.
        rgb.make_vector(BYTE, 3, false);
        d->reserve_tags(uint32_t(std::size(color_table)));
        // Tags are added in table order, so tag i belongs to colour i. The value loop below relies
        // on that and stores by index without looking names up.
        for (const s_named_color& c : color_table) d->add_named_tag(symbols().intern(c.name, c.length, true), rgb);
        d->publish(slot);
    } catch (...) {
        rgb.release();
        // If the slot already holds the new structure, publishing got that far and the structure
        // must not be freed while the slot points to it. Otherwise nothing else has taken it over
        // and it is freed here.
        if (*slot != d) d->free();
        throw;
    }
    // The structure is published by now, so a failure in this stage releases rgb and leaves the
    // structure alone.
    try {
        // The layout is registered before the cell takes the structure and before any tag value is
        // stored in it.
        d->register_layout();
        c_data& cell = table.cell(index);
        cell.set_struct(d);
        // Overwrites the 3 bytes of rgb and stores them in the tag with the same index. For i = 0
        // that is 240, 248, 255 into ALICE_BLUE.
        for (uint32_t i = 0; i < std::size(color_table); ++i) {
            std::memcpy(rgb.address(), color_table[i].rgb, 3);
            store_tag(cell, i, rgb);
        }
        // Read-only protection comes last, once all the colours are in place.
        apply_protection(cell, sysvar_read_only);
    } catch (...) {
        rgb.release();
        throw;
    }
    rgb.release();
}

// The order of the steps matters: !X must exist before it is copied, and all three axes must exist
// before their margins are written by name.
void define_plot_sysvars(c_sysvar_table& table, c_struct_registry& registry, const s_sysvar_inputs& inputs) {
    define_struct_sysvar(table, registry, "!D", "!DEVICE", device_tags, sysvar_fixed, inputs);
    define_struct_sysvar(table, registry, "!MOUSE", "!MOUSE", mouse_tags, sysvar_fixed, inputs);
    define_struct_sysvar(table, registry, "!P", "!PLT", plot_tags, sysvar_fixed, inputs);
    // The index is kept rather than a reference to the cell, so !X is looked up afresh after each
    // further variable has been defined.
    const uint32_t x = define_struct_sysvar(table, registry, "!X", "!AXIS", axis_tags, sysvar_fixed, inputs);
    for (const char* copy : {"!Y", "!Z"}) {
        c_data& cell = table.cell(table.define_sysvar_cstr(copy));
        // Takes over the values !X has at this point, when its own margins are still unwritten. A
        // later change to !X in this function would have to be repeated for the other two.
        cell.assign(table.cell(x));
        apply_protection(cell, sysvar_fixed);
    }
    // Writes straight into the tag's storage, past the protection already applied. Doing this
    // before the copies would not work for !Y and !Z, as the assignment from !X would replace
    // their margins.
    for (const s_margin& m : axis_margins)
        std::memcpy(table.sysvar_tag_address(m.axis, "MARGIN"), m.values, sizeof m.values);
}

}  // namespace tl
