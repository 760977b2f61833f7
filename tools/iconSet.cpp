// Renders the game's icon from its pixel art into the sizes a Linux desktop looks for, each a
// whole multiple of one of the two drawn sizes (16 and 32 pixels), so every pixel stays crisp:
//
//     iconSet DATA_ART_DIR OUT_DIR APP_ID
//
// writes OUT_DIR/NxN/apps/APP_ID.png, the layout of the hicolor icon theme. The build runs it.

#include "platform/art/pixelArt.hpp"

#include <cstdio>
#include <filesystem>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>

namespace vigil {
namespace {

struct Size {
    int pixels;
    const char* picture;
};

// 16 and 32 as drawn; 48 is the small one at 3x, the rest the large one doubled and doubled.
constexpr Size kSizes[] = {{16, "icon_small"}, {32, "icon_large"},  {48, "icon_small"},
                           {64, "icon_large"}, {128, "icon_large"}, {256, "icon_large"}};

bool writeIcon(const Picture& p, int pixels, const std::filesystem::path& file) {
    const int scale = pixels / p.width;
    if (scale < 1 || p.width * scale != pixels || p.height * scale != pixels) {
        std::fprintf(stderr, "iconSet: %s is %dx%d, no whole part of %d\n", p.name.c_str(), p.width, p.height, pixels);
        return false;
    }
    std::vector<unsigned char> rgba;
    rgba.reserve(static_cast<std::size_t>(pixels) * static_cast<std::size_t>(pixels) * 4);
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x) {
            const Rgba c = p.at(x / scale, y / scale);
            for (unsigned char v : {rgbaRed(c), rgbaGreen(c), rgbaBlue(c), rgbaAlpha(c)}) rgba.push_back(v);
        }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (!stbi_write_png(file.string().c_str(), pixels, pixels, 4, rgba.data(), pixels * 4)) {
        std::fprintf(stderr, "iconSet: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

} // namespace
} // namespace vigil

int main(int argc, char** argv) {
    using namespace vigil;
    if (argc != 4) {
        std::fprintf(stderr, "usage: iconSet DATA_ART_DIR OUT_DIR APP_ID\n");
        return 2;
    }
    PictureLibrary art;
    std::string error;
    if (!art.loadDirectory(argv[1], error)) {
        std::fprintf(stderr, "iconSet: %s\n", error.c_str());
        return 1;
    }
    const std::filesystem::path out = argv[2];
    for (const Size& s : kSizes) {
        const Picture* p = art.find(s.picture);
        if (!p) {
            std::fprintf(stderr, "iconSet: no picture %s in %s\n", s.picture, argv[1]);
            return 1;
        }
        const std::string size = std::to_string(s.pixels) + "x" + std::to_string(s.pixels);
        if (!writeIcon(*p, s.pixels, out / size / "apps" / (std::string(argv[3]) + ".png"))) return 1;
    }
    return 0;
}
