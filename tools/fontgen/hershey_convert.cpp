// Converts Hershey .jhf stroke sets into the engine's .hf files:
//   hershey_convert <source dir> <output dir>
// Glyph k of a set becomes character 32 + k (printable ASCII); coordinates are the characters
// minus 'R' with y flipped so the baseline is 0; every pen-up and the first point of a glyph
// are moves.
#include "font_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct s_glyph {
    int left = 0, right = 0;
    std::vector<int8_t> points;  // x, y, pen
    int ascent = 0, descent = 0;  // set once the baseline is known
};

// Records may run over several lines: a record is complete once it holds its announced pairs.
bool read_glyphs(const std::string& path, std::vector<s_glyph>& glyphs) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line, record;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        record += line;
        if (record.size() < 8) continue;
        int pairs = std::atoi(record.substr(5, 3).c_str());
        if (static_cast<int>(record.size()) < 8 + 2 * pairs) continue;
        s_glyph g;
        g.left = record[8] - 'R';
        g.right = record[9] - 'R';
        int pen = 1;
        for (int p = 1; p < pairs; ++p) {
            char cx = record[8 + 2 * p], cy = record[9 + 2 * p];
            if (cx == ' ' && cy == 'R') {
                pen = 1;
                continue;
            }
            int x = cx - 'R', y = -(cy - 'R');
            g.points.push_back(static_cast<int8_t>(x));
            g.points.push_back(static_cast<int8_t>(y));
            g.points.push_back(static_cast<int8_t>(pen));
            pen = 0;
        }
        glyphs.push_back(std::move(g));
        record.clear();
    }
    return true;
}

void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

// The sets are centred on 'R' vertically: the baseline is the foot of 'H' (9 below the centre
// when the set has no 'H').
void move_to_baseline(std::vector<s_glyph>& all) {
    int foot = -9;
    const size_t h = 'H' - 32;
    if (all.size() > h && !all[h].points.empty()) {
        foot = 127;
        for (size_t p = 1; p < all[h].points.size(); p += 3) foot = std::min<int>(foot, all[h].points[p]);
    }
    for (s_glyph& g : all) {
        g.ascent = g.descent = 0;
        for (size_t p = 1; p < g.points.size(); p += 3) {
            int y = g.points[p] - foot;
            g.points[p] = static_cast<int8_t>(y);
            g.ascent = std::max(g.ascent, y);
            g.descent = std::max(g.descent, -y);
        }
    }
}

std::string encode(std::vector<s_glyph>& all) {
    move_to_baseline(all);
    size_t n = std::min<size_t>(all.size(), 95);
    unsigned total = 0;
    int height_up = 0, height_down = 0;
    for (size_t k = 0; k < n; ++k) {
        total += static_cast<unsigned>(all[k].points.size() / 3);
        height_up = std::max(height_up, all[k].ascent);
        height_down = std::max(height_down, all[k].descent);
    }
    std::string out = "TLHF";
    put16(out, static_cast<unsigned>(n));
    put16(out, total);
    out += static_cast<char>(std::min(255, height_up + height_down));
    out += static_cast<char>(height_up);
    out += static_cast<char>(height_down);
    for (size_t k = 0; k < n; ++k) {
        const s_glyph& g = all[k];
        out += static_cast<char>(32 + k);
        out += static_cast<char>(-g.left);
        out += static_cast<char>(g.right);
        out += static_cast<char>(0);
        out += static_cast<char>(g.ascent);
        out += static_cast<char>(g.descent);
        put16(out, static_cast<unsigned>(g.points.size() / 3));
        out.append(reinterpret_cast<const char*>(g.points.data()), g.points.size());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hershey_convert <source dir> <output dir>\n");
        return 2;
    }
    for (const auto& source : fontgen::stroke_sources) {
        std::vector<s_glyph> glyphs;
        std::string in = std::string(argv[1]) + "/" + source.file + ".jhf";
        if (!read_glyphs(in, glyphs) || glyphs.empty()) {
            std::fprintf(stderr, "hershey_convert: cannot read %s\n", in.c_str());
            return 1;
        }
        std::string path = std::string(argv[2]) + "/font" + std::to_string(source.number) + ".hf";
        std::ofstream out(path, std::ios::binary);
        out << encode(glyphs);
        if (!out) {
            std::fprintf(stderr, "hershey_convert: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
