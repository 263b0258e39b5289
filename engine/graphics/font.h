// Fonts of direct graphics: stroke fonts (.hf) drawn as lines on every device, and device fonts
// (.fm metrics) measured here and drawn by the device's draw_text. All loaded fonts live in one
// process-wide list; a device points to its current one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class c_device;

inline constexpr int32_t no_standard_font = 35;

// Standard PostScript names by standard index 0..34.
extern const char* const standard_font_names[no_standard_font];

class c_font {
public:
    std::string name;
    int32_t kind = -1;  // -1 vector, 0 device
    int32_t encoding = 0;
    int32_t standard_index = no_standard_font;
    int32_t design_height = 1;
    const int32_t* current_map = nullptr;

    virtual ~c_font() = default;
    // E_INTERN without text for a missing, short or inconsistent file.
    virtual void load(const std::string& directory) = 0;
    virtual double kerning(uint8_t first, uint8_t second) const { return 0.0; }
    virtual double cap_height() const = 0;
    virtual void select_encoding(int32_t flag) { encoding = flag; }
    virtual bool has_kerning() const { return false; }
    // box: smallest x, smallest y, largest x, largest y (set up by the caller). Returns the advance.
    virtual double measure(const char* text, double x, double y, double size, double* box) const = 0;
    // mode 1: origin normal through normal_to_device, 2: normal through normal_to_pixel, else device.
    virtual void draw(c_device& device, int32_t mode, const char* text, const double* origin, double angle,
                      int32_t i, int32_t j, int32_t k, double dx, double dy, double size) const = 0;
};

struct s_hershey_glyph {
    int32_t code;
    int32_t a, b, c;
    int32_t ascent, descent;
    int32_t points;
    const int32_t* first_point;  // x, y, pen per point
};

class c_font_hershey final : public c_font {
public:
    int32_t glyph_count = 0;
    int32_t point_count = 0;
    uint8_t header[2] = {0, 0};
    int32_t map[256];
    std::vector<int32_t> point_array;
    std::vector<s_hershey_glyph> glyphs;

    c_font_hershey();
    void load(const std::string& directory) override;
    double cap_height() const override;
    double measure(const char* text, double x, double y, double size, double* box) const override;
    void draw(c_device& device, int32_t mode, const char* text, const double* origin, double angle, int32_t i,
              int32_t j, int32_t k, double dx, double dy, double size) const override;
    // Decodes a file image; false when it is inconsistent.
    bool decode(const std::vector<uint8_t>& bytes);
};

struct s_font_metric {
    int32_t code;
    float advance, height, depth;  // fractions of the size
};

class c_font_device final : public c_font {
public:
    int32_t ns = 0, nl = 0;
    int32_t standard_map[256];
    int32_t second_map[256];
    std::vector<s_font_metric> metrics;
    int32_t kern_count = 0;
    const uint32_t* kern_table = nullptr;
    std::vector<uint32_t> standard_kerns, second_kerns;

    c_font_device();
    void load(const std::string& directory) override;
    double kerning(uint8_t first, uint8_t second) const override;
    double cap_height() const override;
    void select_encoding(int32_t flag) override;
    bool has_kerning() const override { return kern_count > 0; }
    double measure(const char* text, double x, double y, double size, double* box) const override;
    void draw(c_device& device, int32_t mode, const char* text, const double* origin, double angle, int32_t i,
              int32_t j, int32_t k, double dx, double dy, double size) const override;
    bool decode(const std::vector<uint8_t>& bytes);
};

// Amount of one kern entry in thousandths: minus bits 8-15 when set, else bits 0-7.
double kern_pair_amount(uint32_t entry);

std::vector<c_font*>& font_list();
// Deletes every font (a device is going away); devices select again before drawing text.
void free_font_list();
// Whether the font is still in the list (a device's pointer outlives a freed list).
bool font_is_listed(const c_font* font);

// Where the font files are: <install dir>/resources/fonts/{hershey,postscript}.
std::string font_directory(int32_t kind);

void select_font_by_name(c_device& device, const std::string& name, int32_t latin1);
void select_font_by_index(c_device& device, int32_t number, int32_t latin1);
// The PS and PDF font keywords of DEVICE; whether the keyword was one of them.
bool device_font_keyword(c_device& device, const char* keyword, int32_t value);

}  // namespace tl
