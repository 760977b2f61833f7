/*
 * Drops the alpha of a frame, has stb encode the rest into memory through append, then writes the
 * bytes to disk. A failed encode therefore leaves a file already at the path untouched.
 */
#include "platform/sdl/pngFile.hpp"

#include <cstdint>
#include <fstream>
#include <stb/stb_image_write.h>
#include <system_error>
#include <vector>

namespace vigil {

namespace {

void append(void* context, void* data, int size) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

} // namespace

bool writePng(const std::filesystem::path& path, const Frame& frame, std::string& error) {
    if (frame.width <= 0 || frame.height <= 0) {
        error = "there is no picture to write";
        return false;
    }
    // The frame is opaque, so three channels say everything and keep the file small.
    std::vector<std::uint8_t> rgb;
    rgb.reserve(frame.pixels.size() * 3);
    for (Rgba p : frame.pixels) {
        rgb.push_back(rgbaRed(p));
        rgb.push_back(rgbaGreen(p));
        rgb.push_back(rgbaBlue(p));
    }
    std::vector<std::uint8_t> png;
    // Rows are packed, so the stride is 1920 bytes for a width of 640; pixels must hold at least
    // width * height entries.
    if (!stbi_write_png_to_func(append, &png, frame.width, frame.height, 3, rgb.data(), frame.width * 3)) {
        error = "the PNG encoder failed";
        return false;
    }
    std::error_code ec;
    // An error in ec is not checked: without the folder, the stream fails to open and is reported
    // below.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffer, so a late write error shows in the check that follows.
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace vigil
