// Converts PostScript .afm metrics into the engine's .fm files:
//   afm_convert <source dir> <output dir>
// Encoded glyphs give the standard map; glyphs named in ISO Latin 1 give the second map as codes
// 256 + k; kern pairs of two glyphs of a map, clamped to +-255, sorted.
#include "font_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Glyph names of ISO Latin 1 for codes 32..126 and 160..255 (null: no glyph).
const char* const latin1_low[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright", "parenleft",
    "parenright", "asterisk", "plus", "comma", "minus", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A",
    "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
    "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a", "b", "c",
    "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde"};
// The names come from a list of macro calls, each turned into one string here. Position k stands
// for code 160 + k, so the order of the list matters, and more than 96 names would not compile.
const char* const latin1_high[96] = {
#define TL_LATIN1_GLYPH(name) name,
#include "../../engine/graphics/latin1_glyph_names.def"
#undef TL_LATIN1_GLYPH
};

// height is the upper edge of the glyph's box and depth is how far its lower edge lies below the
// baseline, so depth is negative for a glyph that floats above it.
struct s_metric {
    int code;
    int advance, height, depth;
};

// by_name holds every named glyph, with or without a code, because the second map looks glyphs up
// by name. Kern pairs stay as names, since one glyph can have different codes in the two maps.
struct s_afm {
    std::map<std::string, s_metric> by_name;
    std::vector<std::string> encoded;  // names of glyphs with a code, in file order
    std::vector<std::pair<std::pair<std::string, std::string>, int>> kerns;
    bool standard_encoding = false;
};

// Returns false only when the file cannot be opened. Lines with other keys are skipped, so a file
// without a usable glyph still gives true and the caller has to check encoded.
bool read_afm(const std::string& path, s_afm& afm) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "EncodingScheme") {
            std::string scheme;
            words >> scheme;
            afm.standard_encoding = scheme == "AdobeStandardEncoding";
        } else if (key == "C") {
            // For example, "C 103 ; WX 500 ; N g ; B 30 -200 470 450 ;" gives code 103, advance
            // 500, height 450 and depth 200. The code is read from the line's second word; the
            // loop then splits the whole line again and passes over the C field.
            s_metric m{};
            std::string name, part;
            words >> m.code;
            int llx = 0, lly = 0, urx = 0, ury = 0;
            std::string field;
            std::istringstream fields(line);
            // Fields are separated by ';'.
            std::string item;
            while (std::getline(fields, item, ';')) {
                std::istringstream f(item);
                std::string k;
                f >> k;
                if (k == "WX") f >> m.advance;
                else if (k == "N") f >> name;
                else if (k == "B") f >> llx >> lly >> urx >> ury;
            }
            m.height = ury;
            m.depth = -lly;
            if (name.empty()) continue;
            // A later line with the same name replaces the metrics stored before.
            afm.by_name[name] = m;
            // A glyph with code -1 stays out of the standard map but can still enter the second
            // one by its name.
            if (m.code >= 0 && m.code <= 255) afm.encoded.push_back(name);
        } else if (key == "KPX") {
            std::string a, b;
            int amount = 0;
            words >> a >> b >> amount;
            afm.kerns.push_back({{a, b}, amount});
        }
    }
    return true;
}

// Low byte first. A negative value goes out in two's complement, so -200 becomes the bytes 38 ff;
// bits above the sixteenth are dropped.
void put16(std::string& out, int v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<int>(v & 0xffff));
    put16(out, static_cast<int>(v >> 16));
}

// Packs a pair into 32 bits: first code, second code, then one byte for the size of a negative
// amount and one for a positive amount. Codes 65 and 86 with -70 give 0x41564600, with +20 they
// give 0x41560014. Without the clamp a large amount would run into the neighbouring byte, and a
// negative one into the second code.
uint32_t kern_entry(int first, int second, int amount) {
    amount = std::clamp(amount, -255, 255);
    uint32_t low = amount < 0 ? static_cast<uint32_t>(-amount) << 8 : static_cast<uint32_t>(amount);
    return static_cast<uint32_t>(first) << 24 | static_cast<uint32_t>(second) << 16 | low;
}

// Kern table of one map (name -> code, several codes per name allowed).
std::vector<uint32_t> kern_table(const s_afm& afm, const std::multimap<std::string, int>& codes) {
    std::vector<uint32_t> table;
    // A pair gives one entry for each combination of its names' codes: two codes on the left and
    // one on the right make two entries. A name that the map lacks has an empty range, so its pair
    // is dropped.
    for (const auto& [pair, amount] : afm.kerns) {
        auto [a0, a1] = codes.equal_range(pair.first);
        for (auto a = a0; a != a1; ++a) {
            auto [b0, b1] = codes.equal_range(pair.second);
            for (auto b = b0; b != b1; ++b) table.push_back(kern_entry(a->second, b->second, amount));
        }
    }
    // The codes fill the upper bytes, so sorting the plain numbers orders the entries by first
    // code and then by second.
    std::sort(table.begin(), table.end());
    return table;
}

std::string encode(const s_afm& afm) {
    std::vector<s_metric> standard, latin;
    std::multimap<std::string, int> standard_codes, latin_codes;
    for (const std::string& name : afm.encoded) {
        // at() finds every name, because read_afm stores a glyph in by_name before it adds it to
        // encoded.
        s_metric m = afm.by_name.at(name);
        standard.push_back(m);
        standard_codes.insert({name, m.code});
    }
    // A font with another encoding gets no second map; its count and its kern table stay empty.
    if (afm.standard_encoding) {
        auto add = [&](const char* name, int code) {
            auto it = afm.by_name.find(name);
            if (it == afm.by_name.end()) return;
            s_metric m = it->second;
            // The glyph record carries 256 + code, but the kern codes keep the plain code because
            // kern_entry has only 8 bits for each. Code 233 is stored as 489 in the record and as
            // 233 in the pairs.
            m.code = 256 + code;
            latin.push_back(m);
            latin_codes.insert({name, code});
        };
        for (int k = 0; k < 95; ++k) add(latin1_low[k], 32 + k);
        for (int k = 0; k < 96; ++k) add(latin1_high[k], 160 + k);
    }
    // Each count goes out as one byte, which ends at 255. The second list has at most 95 + 96 =
    // 191 glyphs and stays below that.
    if (standard.size() > 255) standard.resize(255);
    if (latin.size() > 255) latin.resize(255);
    std::vector<uint32_t> k1 = kern_table(afm, standard_codes);
    std::vector<uint32_t> k2 = kern_table(afm, latin_codes);
    // The counts are written in 16 bits. The tables are sorted, so a cut drops the pairs with the
    // highest codes.
    k1.resize(std::min<size_t>(k1.size(), 65535));
    k2.resize(std::min<size_t>(k2.size(), 65535));
    // The file has an 8-byte head, 8 bytes for each glyph with the standard ones first, two 16-bit
    // pair counts and 4 bytes for each pair. Two glyphs and one pair make 8 + 16 + 4 + 4 = 32
    // bytes.
    std::string out = "TLFM";
    out += static_cast<char>(standard.size());
    out += static_cast<char>(latin.size());
    out += std::string(2, '\0');
    for (const auto* list : {&standard, &latin})
        for (const s_metric& m : *list) {
            put16(out, m.code);
            put16(out, m.advance);
            put16(out, m.height);
            put16(out, m.depth);
        }
    put16(out, static_cast<int>(k1.size()));
    put16(out, static_cast<int>(k2.size()));
    for (uint32_t e : k1) put32(out, e);
    for (uint32_t e : k2) put32(out, e);
    return out;
}

}  // namespace

// Ends with 2 for a wrong number of arguments and with 1 at the first font that fails; files
// written before that stay.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: afm_convert <source dir> <output dir>\n");
        return 2;
    }
    for (const auto& source : fontgen::metric_sources) {
        s_afm afm;
        std::string in = std::string(argv[1]) + "/" + source.file + ".afm";
        // A file that opens but has no glyph with a code counts as unreadable too.
        if (!read_afm(in, afm) || afm.encoded.empty()) {
            std::fprintf(stderr, "afm_convert: cannot read %s\n", in.c_str());
            return 1;
        }
        std::string path = std::string(argv[2]) + "/" + source.name + ".fm";
        std::ofstream out(path, std::ios::binary);
        out << encode(afm);
        // Also catches a file that could not be opened, since writing to such a stream leaves it
        // in the failed state.
        if (!out) {
            std::fprintf(stderr, "afm_convert: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
