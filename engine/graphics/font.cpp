/*
 * Loads stroke fonts and device font metrics from binary files, measures and draws strings with
 * them, and keeps the selected fonts in one list that owns them. Selection searches that list
 * first, reads from disk only on a miss, and leaves the result in device.font. Text then goes byte
 * by byte through the font's current map to a glyph or metric index, where -1 means the byte is
 * skipped. A font must be decoded before it is measured, because the text methods look up 'H' and
 * 'y' without a check.
 */
#include "graphics/font.h"

#include "core/error.h"
#include "graphics/device.h"
#include "session/session_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace tl {

// The order is part of the arithmetic in device_font_keyword: Times, Helvetica and Courier start
// at 0, 4 and 8, bold adds 1 and the slanted form adds 2. The values in font_number_table index
// this list too, so entries cannot be moved alone.
const char* const standard_font_names[no_standard_font] = {
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Helvetica", "Helvetica-Bold",
    "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier", "Courier-Bold", "Courier-Oblique",
    "Courier-BoldOblique", "Symbol", "ZapfDingbats", "Helvetica-Narrow", "Helvetica-NarrowBold",
    "Helvetica-NarrowBoldOblique", "Helvetica-NarrowOblique", "ITCAvantGarde-Book", "ITCAvantGarde-BookOblique",
    "ITCAvantGarde-Demi", "ITCAvantGarde-DemiOblique", "ITCBookman-Demi", "ITCBookman-DemiItalic",
    "ITCBookman-Light", "ITCBookman-LightItalic", "ITCZapfChancery-MediumItalic", "NewCenturySchlbk-Bold",
    "NewCenturySchlbk-BoldItalic", "NewCenturySchlbk-Italic", "NewCenturySchlbk-Roman", "Palatino-Bold",
    "Palatino-BoldItalic", "Palatino-Italic", "Palatino-Roman"};

namespace {

// Standard indexes for one font number: pdf is used on PDF devices, ps on the others.
// no_standard_font marks a number that has none.
struct s_font_number {
    int32_t ps, pdf;
};
// The row position is the font number. select_font_by_index reads rows 0 to 20, so the table needs
// at least 21 rows in number order.
constexpr s_font_number font_number_table[] = {
#define TL_FONT_NUMBER(n, ps, pdf) {ps, pdf},
#include "graphics/font_tables.def"
#undef TL_FONT_NUMBER
};

// Little-endian: bytes 0xE8 0x03 give 0x03E8, which is 1000. These readers do not check the range,
// so the decoders compare sizes before calling them.
int32_t read_u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
// The cast through int16_t restores the sign: 0xFFFF becomes -1, not 65535.
int32_t read_i16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(read_u16(b, at)); }
uint32_t read_u32(const std::vector<uint8_t>& b, size_t at) {
    // Both halves become unsigned before the shift, since a high half of 0x8000 or more would not
    // fit a signed 32-bit value.
    return static_cast<uint32_t>(read_u16(b, at)) | static_cast<uint32_t>(read_u16(b, at + 2)) << 16;
}

// A font file that is missing or cannot be decoded is named in the error.
[[noreturn]] void font_file_error(const char* what, const std::string& path) {
    raise_error_text(E_INTERN, (what + path).c_str());
}

std::vector<uint8_t> read_font_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) font_file_error("font file not found: ", path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// Converts a point by the drawing mode (see c_font::draw).
void convert_point(const c_device& device, int32_t mode, double* p) {
    // Mode 2 converts x and y but leaves z; a mode other than 1 or 2 leaves the whole point as it
    // is.
    if (mode == 1) {
        device.normal_to_device(p[0], p[1], p[2]);
    } else if (mode == 2) {
        normal_to_pixel(device.x_size, device.y_size, p[0], p[1]);
    }
}

// Owns the fonts. Devices hold plain pointers to them, which stay valid until free_font_list runs.
std::vector<c_font*> fonts;

}  // namespace

double kern_pair_amount(uint32_t entry) {
    // 0x41562800 has 0x28 in bits 8-15 and gives -40; 0x41560005 has zero there and gives 5.
    uint32_t high = (entry >> 8) & 0xff;
    return high ? -static_cast<double>(high) : static_cast<double>(entry & 0xff);
}

// ---- stroke fonts ----

c_font_hershey::c_font_hershey() {
    kind = -1;
    std::fill(std::begin(map), std::end(map), -1);
    // Points into this same object, so a copied font would still read the map of its source.
    current_map = map;
}

// Layout: glyph count at byte 4, total points at 6, design height at 8, two header bytes, then
// glyph records from byte 11. A record is 8 bytes followed by 3 signed bytes (x, y, pen) per
// point. All of it is built in locals, so a false return leaves the font unchanged.
bool c_font_hershey::decode(const std::vector<uint8_t>& b) {
    if (b.size() < 11) return false;
    int32_t n = read_u16(b, 4), total = read_u16(b, 6);
    size_t at = 11;
    std::vector<s_hershey_glyph> list;
    std::vector<int32_t> points;
    points.reserve(3 * static_cast<size_t>(total));
    // Offsets rather than pointers, because the points reach their final place only when they are
    // moved into point_array.
    std::vector<size_t> starts;
    for (int32_t g = 0; g < n; ++g) {
        if (at + 8 > b.size()) return false;
        s_hershey_glyph glyph{};
        glyph.code = b[at];
        glyph.a = static_cast<int8_t>(b[at + 1]);
        glyph.b = static_cast<int8_t>(b[at + 2]);
        glyph.c = static_cast<int8_t>(b[at + 3]);
        glyph.ascent = static_cast<int8_t>(b[at + 4]);
        glyph.descent = static_cast<int8_t>(b[at + 5]);
        glyph.points = read_u16(b, at + 6);
        at += 8;
        if (at + 3 * static_cast<size_t>(glyph.points) > b.size()) return false;
        // Tested before the points are added, so the list never outgrows the announced total or
        // the space reserved for it.
        if (points.size() / 3 + glyph.points > static_cast<size_t>(total)) return false;
        starts.push_back(points.size());
        for (int32_t p = 0; p < 3 * glyph.points; ++p) points.push_back(static_cast<int8_t>(b[at + p]));
        at += 3 * static_cast<size_t>(glyph.points);
        list.push_back(glyph);
    }
    // Too few points is an error as well; bytes after the last glyph are ignored.
    if (points.size() != 3 * static_cast<size_t>(total)) return false;
    int32_t new_map[256];
    std::fill(std::begin(new_map), std::end(new_map), -1);
    // When two glyphs share a code, the later one wins.
    for (size_t g = 0; g < list.size(); ++g) new_map[list[g].code] = static_cast<int32_t>(g);
    // cap_height and measure index these two glyphs directly, and -1 would read before the start
    // of the list.
    if (new_map[uint8_t('H')] < 0 || new_map[uint8_t('y')] < 0) return false;
    glyph_count = n;
    point_count = total;
    design_height = b[8];
    header[0] = b[9];
    header[1] = b[10];
    point_array = std::move(points);
    glyphs = std::move(list);
    // Has to follow the move above. Changing point_array later would leave these pointers
    // dangling.
    for (size_t g = 0; g < glyphs.size(); ++g) glyphs[g].first_point = point_array.data() + starts[g];
    std::copy(std::begin(new_map), std::end(new_map), map);
    return true;
}

// The directory is joined to the name as it stands, so it must already end in a slash.
void c_font_hershey::load(const std::string& directory) {
    const std::string path = directory + name + ".hf";
    if (!decode(read_font_file(path))) font_file_error("bad font file: ", path);
}

double c_font_hershey::cap_height() const { return glyphs[map[uint8_t('H')]].ascent; }

// A glyph advances by a + b + c; draw uses the same sum, so measured and drawn widths agree. The
// box is widened with x after each advance, so the starting x counts only if the caller put it in
// the box.
double c_font_hershey::measure(const char* text, double x, double y, double s, double* box) const {
    double x0 = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int32_t g = map[*p];
        if (g < 0) continue;
        const s_hershey_glyph& glyph = glyphs[g];
        x += (glyph.a + glyph.b + glyph.c) * s;
        box[0] = std::min(box[0], x);
        box[2] = std::max(box[2], x);
        box[1] = std::min(box[1], y - glyph.descent * s);
        box[3] = std::max(box[3], y + glyph.ascent * s);
    }
    box[1] = std::min(box[1], -glyphs[map[uint8_t('y')]].descent * s);
    return x - x0;
}

// Offsets u along the baseline and v above it are turned by the angle in the plane of axes i and
// j, while axis k keeps the origin's value. With angle 90, u runs along j and v along negative i.
// The three axes must be different, or part of the point stays unset.
void c_font_hershey::draw(c_device& device, int32_t mode, const char* text, const double* origin, double angle,
                          int32_t i, int32_t j, int32_t k, double dx, double dy, double s) const {
    double theta = angle * std::numbers::pi / 180.0;
    double cs = std::cos(theta), sn = std::sin(theta);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int32_t g = map[*p];
        if (g < 0) continue;
        const s_hershey_glyph& glyph = glyphs[g];
        // Each glyph starts again from the origin, so the pen does not carry over from the
        // previous glyph.
        double prev[3] = {origin[0], origin[1], origin[2]};
        convert_point(device, mode, prev);
        double start = dx + glyph.a * s;
        for (int32_t q = 0; q < glyph.points; ++q) {
            const int32_t* pt = glyph.first_point + 3 * q;
            double u = pt[0] * s + start, v = pt[1] * s + dy;
            double at[3];
            at[i] = origin[i] + cs * u - sn * v;
            at[j] = origin[j] + sn * u + cs * v;
            at[k] = origin[k];
            convert_point(device, mode, at);
            // Pen 0 draws from the previous point; any other value only moves there.
            if (pt[2] == 0) device.draw_line(prev[0], prev[1], prev[2], at[0], at[1], at[2]);
            std::copy(at, at + 3, prev);
        }
        // start already holds a, so only b and c remain to be added.
        dx = start + (glyph.b + glyph.c) * s;
    }
}

// ---- device fonts ----

c_font_device::c_font_device() {
    kind = 0;
    std::fill(std::begin(standard_map), std::end(standard_map), -1);
    std::fill(std::begin(second_map), std::end(second_map), -1);
    current_map = standard_map;
}

// Layout: two record counts at bytes 4 and 5, then from byte 8 records of four signed 16-bit
// values (code, then advance, height and depth in thousandths), two kern counts and the 4-byte
// kern entries. As with the stroke fonts, members change only after all checks have passed.
bool c_font_device::decode(const std::vector<uint8_t>& b) {
    if (b.size() < 8) return false;
    int32_t s_count = b[4], l_count = b[5];
    size_t at = 8;
    size_t records = static_cast<size_t>(s_count + l_count);
    // The extra 4 bytes are the two kern counts: 2 records need at least 8 + 16 + 4 = 28 bytes.
    if (at + 8 * records + 4 > b.size()) return false;
    std::vector<s_font_metric> list;
    int32_t smap[256], lmap[256];
    std::fill(std::begin(smap), std::end(smap), -1);
    std::fill(std::begin(lmap), std::end(lmap), -1);
    for (size_t r = 0; r < records; ++r, at += 8) {
        s_font_metric m{read_i16(b, at), read_i16(b, at + 2) / 1000.0f, read_i16(b, at + 4) / 1000.0f,
                        read_i16(b, at + 6) / 1000.0f};
        // Codes 0-255 go to the standard map and 256-511 to the second, so 328 is 'H' (72) there.
        // Records with other codes stay in the list but no character reaches them.
        if (m.code >= 0 && m.code <= 255) smap[m.code] = static_cast<int32_t>(list.size());
        else if (m.code >= 256 && m.code <= 511) lmap[m.code - 256] = static_cast<int32_t>(list.size());
        list.push_back(m);
    }
    int32_t k1 = read_u16(b, at), k2 = read_u16(b, at + 2);
    at += 4;
    if (at + 4 * static_cast<size_t>(k1 + k2) > b.size()) return false;
    if (smap[uint8_t('H')] < 0 || smap[uint8_t('y')] < 0) return false;
    if (l_count && (lmap[uint8_t('H')] < 0 || lmap[uint8_t('y')] < 0)) return false;
    std::vector<uint32_t> t1, t2;
    for (int32_t e = 0; e < k1; ++e, at += 4) t1.push_back(read_u32(b, at));
    for (int32_t e = 0; e < k2; ++e, at += 4) t2.push_back(read_u32(b, at));
    ns = s_count;
    nl = l_count;
    metrics = std::move(list);
    std::copy(std::begin(smap), std::end(smap), standard_map);
    std::copy(std::begin(lmap), std::end(lmap), second_map);
    standard_kerns = std::move(t1);
    second_kerns = std::move(t2);
    design_height = 1;
    // Runs after the moves, because it takes the address of the kern vectors' data.
    select_encoding(0);
    return true;
}

void c_font_device::load(const std::string& directory) {
    const std::string path = directory + name + ".fm";
    if (!decode(read_font_file(path))) font_file_error("bad font file: ", path);
}

// Only flag 1 on a font with a second set switches map and kern table, and both switch together.
// Without a second set the encoding is recorded as 0 whatever was asked.
void c_font_device::select_encoding(int32_t flag) {
    bool second = nl != 0 && flag == 1;
    encoding = nl != 0 ? flag : 0;
    current_map = second ? second_map : standard_map;
    const std::vector<uint32_t>& table = second ? second_kerns : standard_kerns;
    kern_table = table.data();
    kern_count = static_cast<int32_t>(table.size());
}

double c_font_device::kerning(uint8_t first, uint8_t second) const {
    // The low 16 bits are zero, so upper_bound lands on the first entry of the pair with a nonzero
    // amount. For "AV" the key is 0x41560000; entry 0x41562800 is found and yields -0.04 of the
    // size. The table must be in ascending order for this search.
    uint32_t key = static_cast<uint32_t>(first << 8 | second) << 16;
    const uint32_t* end = kern_table + kern_count;
    const uint32_t* found = std::upper_bound(kern_table, end, key);
    if (found == end || (*found >> 16) != (key >> 16)) return 0.0;
    return kern_pair_amount(*found) / 1000.0;
}

double c_font_device::cap_height() const { return metrics[current_map[uint8_t('H')]].height; }

// Kerning is not part of this advance; it comes separately from kerning().
double c_font_device::measure(const char* text, double x, double y, double s, double* box) const {
    double x0 = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int32_t g = current_map[*p];
        if (g < 0) continue;
        const s_font_metric& m = metrics[g];
        x += m.advance * s;
        box[0] = std::min(box[0], x);
        box[2] = std::max(box[2], x);
        box[1] = std::min(box[1], y - m.depth * s);
        box[3] = std::max(box[3], y + m.height * s);
    }
    box[1] = std::min(box[1], -metrics[current_map[uint8_t('y')]].depth * s);
    return x - x0;
}

// Only the starting point is worked out here, by turning dx and dy in the x-y plane. The axis
// arguments are ignored and the device gets the whole string.
void c_font_device::draw(c_device& device, int32_t mode, const char* text, const double* origin, double angle,
                         int32_t, int32_t, int32_t, double dx, double dy, double s) const {
    double theta = angle * std::numbers::pi / 180.0;
    double at[3] = {origin[0] + std::cos(theta) * dx - std::sin(theta) * dy,
                    origin[1] + std::sin(theta) * dx + std::cos(theta) * dy, origin[2]};
    convert_point(device, mode, at);
    device.draw_text(*this, text, at, s, angle);
}

// ---- the font list and selection ----

std::vector<c_font*>& font_list() { return fonts; }

void free_font_list() {
    for (c_font* f : fonts) delete f;
    fonts.clear();
}

// Compares addresses without reading through the pointer, so one left over from a freed list can
// be passed; null gives false.
bool font_is_listed(const c_font* font) {
    return font && std::find(fonts.begin(), fonts.end(), font) != fonts.end();
}

std::string font_directory(int32_t kind) {
    std::string dir = install_directory();
    if (!dir.empty()) dir += kind == 0 ? "/resources/fonts/postscript/" : "/resources/fonts/hershey/";
    return dir;
}

// Fonts are shared, so setting the encoding here changes it for every device that points to the
// same font.
void select_font_by_name(c_device& device, const std::string& name, int32_t latin1) {
    for (c_font* f : fonts)
        if (f->kind == device.font_selector && f->name == name) {
            device.font = f;
            f->select_encoding(latin1);
            return;
        }
    if (device.font_selector == 1) raise_error_text(E_NOTIMP, "Truetype fonts");
    c_font* made = nullptr;
    if (device.font_selector == 0) made = new c_font_device;
    else made = new c_font_hershey;
    made->name = name;
    try {
        made->load(font_directory(made->kind));
    } catch (...) {
        // The font joins the list only after a successful load, so a failure frees it here and
        // leaves device.font as it was.
        delete made;
        throw;
    }
    made->select_encoding(latin1);
    // Grows by half plus 32: an empty list gets room for 32, a full list of 32 for 80.
    if (fonts.size() == fonts.capacity()) fonts.reserve(fonts.size() + fonts.size() / 2 + 32);
    fonts.push_back(made);
    device.font = made;
    made->standard_index = no_standard_font;
}

void select_font_by_index(c_device& device, int32_t number, int32_t latin1) {
    if (device.font_selector == 1) raise_error_text(E_NOTIMP, "Truetype fonts");
    if (device.font_selector != 0) {
        // Stroke fonts go by file name: number 3 selects "font3".
        select_font_by_name(device, "font" + std::to_string(number), latin1);
        return;
    }
    int32_t t = no_standard_font;
    // The range test protects the table; numbers outside 0 to 20 end up with font 3's entry as
    // well.
    if (number >= 0 && number <= 20)
        t = device.kind == DEVICE_PDF ? font_number_table[number].pdf : font_number_table[number].ps;
    if (t == no_standard_font) t = font_number_table[3].ps;  // numbers without a standard font use font 3's
    select_font_by_name(device, standard_font_names[t], latin1);
    // Set last, because a newly loaded font comes back with no_standard_font.
    device.font->standard_index = t;
}

// Turns a keyword into a standard index t and loads a font only when t differs from the device's
// current index. Family keywords read their value as a sum of the style bits below.
bool device_font_keyword(c_device& device, const char* keyword, int32_t value) {
    enum : int32_t { BOLD = 1, BOOK = 2, DEMI = 4, ITALIC = 8, LIGHT = 16, MEDIUM = 32, NARROW = 64, OBLIQUE = 128 };
    int32_t t = device.font_standard_index;
    bool handled = true;
    std::string k = keyword;
    if (k == "TIMES") {
        // BOLD plus ITALIC is 9 and gives 1 + 2 = 3, Times-BoldItalic.
        t = (value & BOLD ? 1 : 0) + (value & ITALIC ? 2 : 0);
    } else if (k == "HELVETICA") {
        if (value & NARROW) t = value & (BOLD | OBLIQUE) ? 4 : 14;
        else t = 4 + (value & BOLD ? 1 : 0) + (value & OBLIQUE ? 2 : 0);
    } else if (k == "COURIER") {
        t = 8 + (value & BOLD ? 1 : 0) + (value & OBLIQUE ? 2 : 0);
    } else if (k == "SYMBOL") {
        t = 12;
    } else if (k == "ZAPFDINGBATS") {
        t = 13;
    } else if (k == "AVANTGARDE" || k == "BKMAN" || k == "PALATINO" || k == "SCHOOLBOOK" || k == "ZAPFCHANCERY") {
        t = 4;
    } else if (k == "ISOLATIN1") {
        device.font_latin1 = value;
        // The list may have been freed since the device chose its font, so the pointer is looked
        // up before use. The stored value serves later selections.
        if (font_is_listed(device.font)) device.font->select_encoding(value);
        if (t > 14) t = 4;
    } else if (k == "KERNING") {
        device.font_kerning = value;
        if (t > 14) t = 4;
    } else {
        handled = false;
        if (t > 14) t = 4;
    }
    if (t != device.font_standard_index) {
        device.font_standard_index = t;
        // select_font_by_name reads the selector, so it must say device font before the call.
        device.font_selector = 0;
        select_font_by_name(device, standard_font_names[t], device.font_latin1);
        device.font->standard_index = t;
    }
    return handled;
}

}  // namespace tl
