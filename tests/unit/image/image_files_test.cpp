// The format table's lookups: the extension QUERY_IMAGE starts from and the format names.
#include "image/image_files.h"

#include <gtest/gtest.h>

namespace tl::test {
namespace {

// Letter case is ignored, and a missing or unknown extension falls back to BMP. A dot inside a
// directory name does not count: "dir.png/file" gives BMP, not PNG.
TEST(ImageFiles, StartFormatFromTheExtensionAfterTheLastSlash) {
    const struct {
        const char* name;
        int32_t format;
    } cases[] = {
        {"picture.jpg", IMAGE_JPEG}, {"a/b.JPEG", IMAGE_JPEG}, {"x.Png", IMAGE_PNG},  {"scan.tif", IMAGE_TIFF},
        {"scan.tiff", IMAGE_TIFF},   {"anim.gif", IMAGE_GIF},  {"noext", IMAGE_BMP},  {"dir.png/file", IMAGE_BMP},
        {"dir.png/f.gif", IMAGE_GIF}, {"trailing.", IMAGE_BMP}, {"a.b.tif", IMAGE_TIFF}, {"x.bmp", IMAGE_BMP},
        {"x.xyz", IMAGE_BMP},        {"", IMAGE_BMP},
    };
    for (const auto& c : cases) EXPECT_EQ(image_start_format(c.name), c.format) << c.name;
}

TEST(ImageFiles, FormatNames) {
    // Each name must map back to its own index, so a table in the wrong order or with a duplicate
    // name fails here.
    for (int32_t f = 0; f < image_format_count; ++f) EXPECT_EQ(image_format_of_name(image_format_names[f]), f);
    EXPECT_EQ(image_format_of_name("tiff"), -1);  // callers upper-case first
    // JPG works as a file extension but is not a format name.
    EXPECT_EQ(image_format_of_name("JPG"), -1);
}

}  // namespace
}  // namespace tl::test
