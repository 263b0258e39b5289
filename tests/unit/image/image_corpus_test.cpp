// Broken image files: valid files written by our writers, then cut at several offsets and with
// header and length bytes flipped, plus a few made by hand. Every reader gives its format's clear
// error or a picture (never a crash or an overrun), every query answers without raising, and
// READ_IMAGE gives -1 or the picture.
#include "arrays/routine_frame_util.h"
#include "exec/machine_test_util.h"

#include "core/error.h"
#include "image/image_routines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tl::test {
namespace {

namespace fs = std::filesystem;

using routine = void (*)(c_arg&);

struct s_format {
    const char* name;
    int32_t error;       // the reader's error code
    routine write;       // procedure: file, image
    routine read;        // function (file) or procedure (file, image)
    bool read_is_procedure;
    int32_t read_slots;
    routine query;
    int32_t image_dims;  // 2 or 3 ([3, w, h])
};

const s_format formats[] = {
    {"png", E_PNG, sp_write_png, sf_read_png, false, 1, sf_query_png, 2},
    {"jpg", E_JPEG, sp_write_jpeg, sp_read_jpeg, true, 8, sf_query_jpeg, 2},
    {"tif", E_TIFF, sp_write_tiff, sf_read_tiff, false, 6, sf_query_tiff, 3},
    {"gif", E_GIF, sp_write_gif, sp_read_gif, true, 0, sf_query_gif, 2},
    {"bmp", E_INTERN, sp_write_bmp, sf_read_bmp, false, 1, sf_query_bmp, 3},
};

class ImageCorpus : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The query structures intern their tag names.
        if (!global_symbols) install_global_symbols(process_symbols());
        dir = fs::temp_directory_path() / ("tl_image_corpus_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    void write(const s_format& f, const std::string& file) {
        s_test_frame t(13);
        c_data& name = t.cell();
        name.set_string_cstr(file.c_str());
        t.add(name);
        c_data& image = t.cell();
        const int64_t w = 16, h = 8;
        if (f.image_dims == 3) {
            const int64_t e[3] = {3, w, h};
            image.make_array_extents(BYTE, 3, e, false);
        } else {
            image.make_matrix(BYTE, w, h, false);
        }
        uint8_t* p = array_data(image);
        for (int64_t i = 0; i < image.n_elements(); ++i) p[i] = uint8_t(i * 7);
        t.add(image);
        if (f.write == sp_write_gif) {
            // Colour vectors: no colour table needed from a device.
            for (int k = 0; k < 3; ++k) {
                c_data& v = t.cell();
                v.make_vector(BYTE, 256, false);
                for (int i = 0; i < 256; ++i) array_data(v)[i] = uint8_t(i);
                t.add(v);
            }
        }
        f.write(t.frame());
    }

    // Runs the reader, the query and READ_IMAGE on a file; false when one misbehaved.
    void probe(const s_format& f, const std::string& file, const std::string& label) {
        {
            s_test_frame t(f.read_slots);
            c_data& name = t.cell();
            name.set_string_cstr(file.c_str());
            t.add(name);
            c_data& image = t.cell();
            if (f.read_is_procedure) t.add(image);
            const c_error e = raised([&] { f.read(t.frame()); });
            if (e.code != 0) {
                EXPECT_EQ(e.code, f.error) << label << ": " << e.text;
            } else {
                const c_data& got = f.read_is_procedure ? image : t.result;
                EXPECT_TRUE(got.is_array()) << label;
            }
        }
        {
            s_test_frame t(0);
            c_data& name = t.cell();
            name.set_string_cstr(file.c_str());
            t.add(name);
            c_data& info = t.cell();
            t.add(info);
            const c_error e = raised([&] { f.query(t.frame()); });
            EXPECT_EQ(e.code, 0) << label << ": query raised " << e.text;
        }
        {
            s_test_frame t(13);
            c_data& name = t.cell();
            name.set_string_cstr(file.c_str());
            t.add(name);
            const c_error e = raised([&] { sf_read_image(t.frame()); });
            EXPECT_EQ(e.code, 0) << label << ": READ_IMAGE raised " << e.text;
            EXPECT_TRUE(t.result.is_array() || (t.result.type() == INT && t.result.value.i2 == -1)) << label;
        }
    }
};

std::vector<char> read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& p, const std::vector<char>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST_F(ImageCorpus, CutAndFlippedFilesGiveClearErrors) {
    for (const s_format& f : formats) {
        const std::string valid = path(std::string("valid.") + f.name);
        write(f, valid);
        const std::vector<char> bytes = read_all(valid);
        ASSERT_GT(bytes.size(), 40u) << f.name;
        probe(f, valid, std::string(f.name) + " valid");
        const size_t n = bytes.size();
        for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(5), size_t(8), size_t(13), size_t(20), size_t(33),
                           size_t(54), n / 3, n / 2, n - 9, n - 1}) {
            if (cut >= n) continue;
            const std::string p = path(std::string("cut.") + f.name);
            write_all(p, std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
            probe(f, p, std::string(f.name) + " cut at " + std::to_string(cut));
        }
        for (size_t at = 0; at < 64 && at < n; at += 3) {
            for (char mask : {char(0xff), char(0x80)}) {
                std::vector<char> flipped = bytes;
                flipped[at] = char(flipped[at] ^ mask);
                const std::string p = path(std::string("flip.") + f.name);
                write_all(p, flipped);
                probe(f, p, std::string(f.name) + " flipped at " + std::to_string(at));
            }
        }
    }
}

// A little-endian single-strip TIFF of width x height 8-bit samples whose strip holds `strip`.
std::vector<char> tiff_with_strip(uint32_t width, uint32_t height, uint32_t rows_per_strip, uint16_t compression,
                                  const std::vector<char>& strip) {
    struct s_entry {
        uint16_t tag, kind;
        uint32_t count, value;
    };
    std::vector<s_entry> entries = {{256, 4, 1, width},          {257, 4, 1, height}, {258, 3, 1, 8},
                                    {259, 3, 1, compression},    {262, 3, 1, 1},      {273, 4, 1, 0},
                                    {277, 3, 1, 1},              {278, 4, 1, rows_per_strip},
                                    {279, 4, 1, uint32_t(strip.size())}};
    const uint32_t data_at = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    std::vector<char> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
    };
    put(entries.size(), 2);
    for (const s_entry& e : entries) {
        put(e.tag, 2);
        put(e.kind, 2);
        put(e.count, 4);
        put(e.tag == 273 ? data_at : e.value, 4);
    }
    put(0, 4);
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

TEST_F(ImageCorpus, HandMadeFiles) {
    // A strip that decodes past the image: no more than the image needs is read.
    {
        const std::string p = path("long_strip.tif");
        write_all(p, tiff_with_strip(4, 2, 100, 1, std::vector<char>(400, 9)));
        s_test_frame t(6);
        c_data& name = t.cell();
        name.set_string_cstr(p.c_str());
        t.add(name);
        sf_read_tiff(t.frame());
        EXPECT_EQ(extents_of(t.result), (std::vector<int64_t>{4, 2}));
        EXPECT_EQ(elements_of<uint8_t>(t.result), std::vector<uint8_t>(8, 9));
        // PackBits: one run of 128 copies of 5 for an image of 8 bytes.
        write_all(p, tiff_with_strip(4, 2, 2, 32773, std::vector<char>{char(-127), 5, char(-127), 5}));
        sf_read_tiff(t.frame());
        EXPECT_EQ(elements_of<uint8_t>(t.result), std::vector<uint8_t>(8, 5));
        // Too few bytes for the image.
        write_all(p, tiff_with_strip(4, 2, 2, 1, std::vector<char>(5, 1)));
        EXPECT_EQ(raised([&] { sf_read_tiff(t.frame()); }).code, E_TIFF);
    }
    // A BMP whose pixel offset lies past the end of the file.
    {
        const std::string p = path("offset.bmp");
        write(formats[4], p);
        std::vector<char> b = read_all(p);
        b[10] = char(0xff), b[11] = char(0xff), b[12] = 0x7f;
        write_all(p, b);
        s_test_frame t(1);
        c_data& name = t.cell();
        name.set_string_cstr(p.c_str());
        t.add(name);
        const c_error e = raised([&] { sf_read_bmp(t.frame()); });
        EXPECT_EQ(e.code, E_INTERN);
        EXPECT_STREQ(e.text, "truncated BMP file");
        s_test_frame q(0);
        q.add(name);
        sf_query_bmp(q.frame());
        EXPECT_EQ(q.result.value.i4, 0);
    }
    // A GIF image that reaches past its screen is read clipped into the screen.
    {
        const std::string p = path("wide.gif");
        // Screen 2 x 2, global map of 2 colours, image at (1, 0) of 3 x 2 pixels, all index 1.
        const std::vector<unsigned char> gif = {
            'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0,  // screen, global map of 2
            0, 0, 0, 255, 255, 255,                                 // map
            0x2c, 1, 0, 0, 0, 3, 0, 2, 0, 0,                        // image descriptor
            2, 3, 0x8c, 0x2d, 0x00, 0,                              // LZW data: six 1s
            0x3b};
        write_all(p, std::vector<char>(gif.begin(), gif.end()));
        s_test_frame t(0);
        c_data& name = t.cell();
        name.set_string_cstr(p.c_str());
        t.add(name);
        c_data& image = t.cell();
        t.add(image);
        const c_error e = raised([&] { sp_read_gif(t.frame()); });
        ASSERT_EQ(e.code, 0) << e.text;
        EXPECT_EQ(extents_of(image), (std::vector<int64_t>{2, 2}));
        EXPECT_EQ(elements_of<uint8_t>(image), (std::vector<uint8_t>{0, 1, 0, 1}));
    }
    // A PNG whose IDAT CRC is wrong: libpng's text as the PNG error.
    {
        const std::string p = path("crc.png");
        write(formats[0], p);
        std::vector<char> b = read_all(p);
        const std::string data(b.begin(), b.end());
        const size_t idat = data.find("IDAT");
        ASSERT_NE(idat, std::string::npos);
        const uint32_t length = uint32_t(uint8_t(b[idat - 4])) << 24 | uint32_t(uint8_t(b[idat - 3])) << 16 |
                                uint32_t(uint8_t(b[idat - 2])) << 8 | uint8_t(b[idat - 1]);
        b[idat + 4 + length] = char(b[idat + 4 + length] ^ 0x55);
        write_all(p, b);
        s_test_frame t(1);
        c_data& name = t.cell();
        name.set_string_cstr(p.c_str());
        t.add(name);
        const c_error e = raised([&] { sf_read_png(t.frame()); });
        EXPECT_EQ(e.code, E_PNG);
        EXPECT_NE(std::string(e.text).find("CRC"), std::string::npos) << e.text;
    }
}

}  // namespace
}  // namespace tl::test
