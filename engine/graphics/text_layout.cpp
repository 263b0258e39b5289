/*
 * Lays out and draws one string with embedded "!" commands. The text is first cut into segments of
 * one font, level and line, measured in unscaled font units while a box is kept for each line. The
 * boxes then give the block's width and height, from which the scale and the alignment offset
 * follow, and only then are the segments drawn. The scan switches the device's current font as it
 * goes, so the font in force at entry is put back at the end. Plain text without commands or
 * kerning skips the scan and is drawn in one call.
 */
#include "graphics/text_layout.h"

#include "core/error.h"
#include "exec/machine.h"
#include "graphics/device.h"
#include "graphics/font.h"
#include "session/current_session.h"
#include "session/session_services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace tl {

namespace {

// A run of characters drawn in one call: x, y and s are its start and level scale before the
// block's scale is applied, and line counts from 1.
struct s_segment {
    double x, y, s;
    c_font* font;
    int32_t line;
    std::string text;
};

// Without a device session or a global one the warning is dropped.
void layout_warning(c_device& device, const std::string& text) {
    c_session* s = device.session ? device.session : global_session;
    if (s) session_warn(*s, text.c_str());
}

// Level commands: shift of y in units of s * H, then the new scale factor.
struct s_level_command {
    char letter;
    double shift;
    double scale;  // 0 keeps s
};
// Shifts and scales build on the current level: from y = 0, s = 1, "!U" gives y = 0.5 H, s = 0.62,
// and a second "!U" gives y = 0.81 H, s = 0.3844.
constexpr s_level_command level_commands[] = {
    {'A', 0.75, 0}, {'B', -0.75, 0}, {'D', -0.3, 0.62}, {'E', 0.7, 0.44},
    {'I', -0.2, 0.44}, {'L', -0.12, 0.62}, {'U', 0.5, 0.62},
};
// Commands that select a fixed font.
struct s_font_command {
    char letter;
    int32_t number;
};
constexpr s_font_command font_commands[] = {{'G', 11}, {'M', 9}, {'W', 12}};

// Must hold the letters of both tables and of the switch in scan_text; a letter missing here is
// refused before they are consulted.
constexpr const char* command_letters = "ABCDEGILMNRSUWX";

// The state of the scan: the pen, the open run in current, and the finished segments. line equals
// boxes.size(), so boxes[line - 1] is the box of the current line.
struct s_scan {
    s_scan(c_device& d, c_font* f, double cap) : device(d), entry(f), h(cap) {}
    c_device& device;
    c_font* entry;
    double h;
    double x = 0, y = 0, s = 1;
    int32_t line = 1;
    std::string current;
    std::vector<s_segment> segments;
    std::vector<double> stack;
    std::vector<std::array<double, 4>> boxes{{0, 0, 0, 0}};

    // Turns the open run into a segment. It has to run before the font, pen or scale changes,
    // because the run is measured and stored with the values in force now.
    void close() {
        if (current.empty()) return;
        // Copied before x advances, since the segment needs the run's start.
        s_segment seg{x, y, s, device.font, line, current};
        x += device.font->measure(current.c_str(), x, y, s, boxes[line - 1].data());
        segments.push_back(std::move(seg));
        current.clear();
    }
};

// Reads a font number after "!" at text[i] (a digit); sets the characters used.
int32_t font_number(const char* text, size_t i, size_t& used) {
    int32_t first = text[i] - '0';
    // At the end of the text this reads the terminating null, which is not a digit. "!12" selects
    // 12, while "!35" selects 3 and leaves the 5 as text.
    char next = text[i + 1];
    if (first == 1 && std::isdigit(static_cast<unsigned char>(next))) {
        used = 2;
        return 10 + (next - '0');
    }
    if (first == 2 && next == '0') {
        used = 2;
        return 20;
    }
    used = 1;
    return first;
}

void scan_text(s_scan& st, const char* text, int32_t latin1) {
    c_device& device = st.device;
    size_t n = std::char_traits<char>::length(text);
    for (size_t i = 0; i < n; ++i) {
        char ch = text[i];
        // A "!" as the last character has nothing to command and is kept as text.
        if (ch == '!' && i + 1 < n) {
            char next = text[i + 1];
            if (std::isdigit(static_cast<unsigned char>(next))) {
                size_t used = 0;
                int32_t number = font_number(text, i + 1, used);
                if (number >= 3 && number <= 20) {
                    st.close();
                    select_font_by_index(device, number, latin1);
                    i += used;
                    continue;
                }
                layout_warning(device, "Invalid font index.");
            }
            char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(next)));
            if (next == '!') {
                st.current += '!';
                ++i;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(next)) || !std::strchr(command_letters, letter)) {
                layout_warning(device, std::string("Invalid graphics command: !") + next);
                st.current += '!';
                // Only the "!" is consumed, so the next character is read as ordinary text: "!Q"
                // comes out as it was written.
                continue;
            }
            st.close();
            ++i;
            bool done = false;
            for (const s_level_command& c : level_commands)
                if (c.letter == letter) {
                    // The shift uses the scale from before this command, so it must come first.
                    st.y += c.shift * st.s * st.h;
                    if (c.scale != 0) st.s *= c.scale;
                    done = true;
                }
            for (const s_font_command& c : font_commands)
                if (c.letter == letter) {
                    select_font_by_index(device, c.number, latin1);
                    done = true;
                }
            if (done) continue;
            switch (letter) {
            case 'C':
                // A new line resets pen and scale but keeps the current font and the saved
                // positions.
                ++st.line;
                st.x = st.y = 0;
                st.s = 1;
                st.boxes.push_back({0, 0, 0, 0});
                break;
            case 'N':
                st.y = 0;
                st.s = 1;
                break;
            case 'S':
                st.stack.insert(st.stack.end(), {st.x, st.y, st.s});
                break;
            case 'R':
                // Positions are saved as x, y, s and popped in reverse. The line number is not
                // saved with them.
                if (st.stack.size() < 3) raise_error_text(E_INTERN, "empty stack");
                st.s = st.stack.back();
                st.stack.pop_back();
                st.y = st.stack.back();
                st.stack.pop_back();
                st.x = st.stack.back();
                st.stack.pop_back();
                break;
            case 'X':
                device.font = st.entry;
                break;
            default:
                break;
            }
            continue;
        }
        // Only pairs inside one open run are kerned; after a command has closed the run there is
        // no previous character. A nonzero kern splits the run so that the next segment starts at
        // the moved x.
        if (device.font_kerning && !st.current.empty()) {
            double k = device.font->kerning(static_cast<uint8_t>(st.current.back()), static_cast<uint8_t>(ch));
            if (k != 0) {
                st.close();
                st.x += k;
            }
        }
        st.current += ch;
    }
    st.close();
}

// Puts the entry font back when the layout ends, also through an error.
struct s_font_restore {
    c_device& device;
    c_font* entry;
    ~s_font_restore() { device.font = entry; }
};

}  // namespace

void draw_text_commands(c_device& device, int32_t mode, int32_t plane, const char* text, double x, double y,
                        double z, double c, double d, double e, int32_t alignment, double angle,
                        double* width_out) {
    // The list is checked first, so kind is read only from a font that is still listed.
    if (!font_is_listed(device.font) || device.font->kind != device.font_selector)
        select_font_by_index(device, 3, device.font_latin1);
    if (device.font->encoding != device.font_latin1) device.font->select_encoding(device.font_latin1);
    // Taken after the selection above, so a font chosen there stays selected when the layout ends.
    c_font* entry = device.font;
    s_font_restore restore{device, entry};
    // The signs carry the measure-only request and must be read before fabs removes them. A
    // negative e without a width output still draws.
    bool drawing = !(c < 0 || d < 0 || (e < 0 && width_out));
    c = std::fabs(c);
    d = std::fabs(d);
    e = std::fabs(e);

    s_scan st(device, entry, entry->cap_height());
    size_t n = std::char_traits<char>::length(text);
    bool commands = n > 1 && std::memchr(text, '!', n - 1) != nullptr;
    bool quick = !commands && !(device.font_kerning && entry->has_kerning());
    if (quick) {
        if (n) {
            st.current = text;
            st.close();
        }
    } else {
        scan_text(st, text, device.font_latin1);
    }

    double width = 0, first_ascent = 0, depth_total = 0;
    std::vector<double> line_width(st.boxes.size());
    for (size_t l = 0; l < st.boxes.size(); ++l) {
        const auto& b = st.boxes[l];
        line_width[l] = b[2] - b[0];
        width = std::max(width, line_width[l]);
        // A line counts at least the cap height above its baseline and nothing negative below. Two
        // lines of ascent 10 and depth 2 give first_ascent 10 and depth_total 2 + 12 = 14.
        double ascent = std::max(b[3], st.h), depth = std::max(-b[1], 0.0);
        if (l == 0) {
            first_ascent = ascent;
            depth_total = depth;
        } else {
            depth_total += ascent + depth;
        }
    }
    // Leaves before the division by width below.
    if (width == 0) {
        if (width_out) *width_out = 0;
        return;
    }
    bool vector = device.font_selector == -1;
    double scale;
    if (e == 0 && c + d > 0) {
        double lines = static_cast<double>(st.boxes.size());
        // d is the height for one line: with the 10 + 14 block above and d = 12, the scale is 2 *
        // 12 / 24 = 1. A zero c or d drops that limit; otherwise the tighter one wins.
        double fit_height = lines * d / (first_ascent + depth_total);
        scale = c / width;
        if (c == 0) scale = fit_height;
        else if (d != 0) scale = std::min(scale, fit_height);
    } else {
        scale = e / entry->design_height;
    }
    if (vector) scale *= 0.79;
    double spacing = entry->design_height * (vector ? 1.2 : 1.0);
    // Mode 3 reports the width as a fraction of the device width.
    if (width_out) *width_out = mode == 3 ? width * scale / device.x_size : width * scale;
    if (!drawing) return;

    double ax = 0, ay = 0;
    int32_t m = 0;
    // Columns are left, centre, right; rows put the reference point at the bottom, middle, top or
    // first baseline of the block. Alignment 5 gives m = 1 and row 1, the centre both ways. Values
    // outside 1..12 start at the point itself.
    if (alignment >= 1 && alignment <= 12) {
        m = (alignment - 1) % 3;
        ax = -m * width * scale / 2;
        switch ((alignment - 1) / 3) {
        case 0: ay = depth_total * scale; break;
        case 1: ay = -(first_ascent - depth_total) * scale / 2; break;
        case 2: ay = -first_ascent * scale; break;
        default: ay = 0; break;
        }
    }
    int32_t axis_j = plane == 1 ? 2 : 1, axis_k = plane == 1 ? 1 : 2;
    double origin[3] = {x, y, z};
    if (vector) {
        device.group_begin();
        device.path_begin();
    }
    if (quick) {
        entry->draw(device, mode, text, origin, angle, 0, axis_j, axis_k, ax, ay, scale);
    } else {
        for (const s_segment& seg : st.segments) {
            device.font = seg.font;
            // Shorter lines are moved within the block: at scale 1, a 60 wide line in a 100 wide
            // block moves by 20 when centred and by 40 when right-aligned.
            double dx = seg.x * scale + ax + m * 0.5 * (width * scale - line_width[seg.line - 1] * scale);
            double dy = (seg.y - (seg.line - 1) * spacing) * scale + ay;
            seg.font->draw(device, mode, seg.text.c_str(), origin, angle, 0, axis_j, axis_k, dx, dy,
                           seg.s * scale);
        }
    }
    if (vector) {
        device.path_end();
        device.group_end();
    }
}

}  // namespace tl
