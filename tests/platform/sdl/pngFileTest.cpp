/*
 * Writes small frames out as PNG files and decodes them again with stb_image, so that size, pixel
 * order and colours are checked by a separate reader; a path that cannot be written must give
 * false and an error text.
 */
#include "platform/sdl/pngFile.hpp"

#include "app/runSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stb/stb_image.h>

namespace vigil::test {

TEST(PngFile, HoldsTheFrameWithItsColoursInPlace) {
    Frame frame;
    frame.resize(3, 2);
    // Row by row from the top; 0x123456ff has three different channels, so swapped ones would
    // show.
    frame.pixels = {0xff0000ffu, 0x00ff00ffu, 0x0000ffffu, 0x123456ffu, 0xffffffffu, 0x000000ffu};
    TempDir dir;
    // The test makes neither folder itself, so writePng has to.
    const auto path = dir / "nested/folder/shot.png";
    std::string error;
    ASSERT_TRUE(writePng(path, frame, error)) << error;

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, channels = 0;
    // The final 3 forces three bytes a pixel whatever the file holds, hence the i * 3 below.
    unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               static_cast<int>(bytes.size()), &w, &h, &channels, 3);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const Rgba p = frame.pixels[i];
        EXPECT_EQ(rgb[i * 3 + 0], rgbaRed(p)) << i;
        EXPECT_EQ(rgb[i * 3 + 1], rgbaGreen(p)) << i;
        EXPECT_EQ(rgb[i * 3 + 2], rgbaBlue(p)) << i;
    }
    stbi_image_free(rgb);
}

TEST(PngFile, ReportsAFileItCannotWrite) {
    Frame frame;
    frame.resize(2, 2);
    TempDir dir;
    // A plain file takes the folder's name, so no folder can be made there.
    dir.write("taken", "a file, not a folder");
    std::string error;
    EXPECT_FALSE(writePng(dir / "taken/shot.png", frame, error));
    EXPECT_FALSE(error.empty());
}

} // namespace vigil::test
