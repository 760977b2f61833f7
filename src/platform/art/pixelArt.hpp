#pragma once

// The game's pixel art, read from plain text so every pixel change shows in a diff.
//
// data/art/palette.txt holds the one palette: `KEY #rrggbb name`, one colour a line, where KEY is
// a single character ('.' is transparent and '#' starts a comment, so neither can be a key).
// Every other data/art/*.txt file holds pictures:
//
//     fps 10                      rate of the clips that follow in this file (0: stills)
//     picture knight_walk_0 20x28
//     anchor 10 28                pivot in pixels from the top left; default bottom centre
//     point hand 14 17            a named spot, e.g. where a held sword goes
//     slice 4 4 4 4               nine-slice insets: left top right bottom
//     tile x                      the picture repeats horizontally without a seam
//     ....kkkk....                exactly HEIGHT rows of exactly WIDTH keys
//
// A line with a space is a directive, one without is a row, so rows never need quoting.
// Frames of a clip are pictures named NAME_0, NAME_1, ...

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// A colour as 0xRRGGBBAA; transparent is 0.
using Rgba = std::uint32_t;

constexpr std::uint8_t rgbaRed(Rgba c) { return static_cast<std::uint8_t>(c >> 24); }
constexpr std::uint8_t rgbaGreen(Rgba c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t rgbaBlue(Rgba c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t rgbaAlpha(Rgba c) { return static_cast<std::uint8_t>(c); }

struct PaletteColour {
    char key = '.';
    Rgba rgba = 0;
    std::string name;
};

struct PicturePoint {
    std::string name;
    int x = 0, y = 0;
};

struct Picture {
    std::string name;
    int width = 0, height = 0;
    int anchorX = 0, anchorY = 0;
    std::vector<Rgba> rgba; // row-major, top row first
    /// A picture of the art library until it is first looked up: each pixel's colour as its
    /// place in the palette plus one, 0 for transparent, a quarter of its colours' room.
    std::vector<std::uint8_t> keys;

    float fps = 0; // intended rate of the clip this frame belongs to; 0 for stills
    bool tilesX = false;
    int sliceLeft = 0, sliceTop = 0, sliceRight = 0, sliceBottom = 0;
    std::vector<PicturePoint> points;
    std::string file; // where it was read, for messages and tools
    int line = 0;

    Rgba at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    /// The named spot, or null.
    const PicturePoint* point(std::string_view pointName) const;
};

class PictureLibrary {
public:
    /// Reads palette.txt and every other *.txt file of `dir`. On failure `error` holds one message
    /// naming the file and line, and the library keeps what it held before.
    bool loadDirectory(const std::filesystem::path& dir, std::string& error);

    /// The picture of that name, its colours made from its keys the first time it is asked for:
    /// a picture never drawn costs a byte a pixel.
    const Picture* find(std::string_view name) const;
    /// Every picture name, sorted.
    std::vector<std::string> names() const;
    const std::vector<PaletteColour>& palette() const { return palette_; }

private:
    std::vector<PaletteColour> palette_;
    std::vector<Rgba> colours_; // by key: 0 transparent, then the palette's in its order
    mutable std::map<std::string, Picture, std::less<>> pictures_;
};

/// The picture name of a glyph of the pixel font ("font_A", "font_colon", ...); empty when the font
/// has no such glyph. Lower case letters share the upper case glyphs.
std::string fontGlyphName(char c);

/// Horizontal distance from one glyph of the pixel font to the next: its width and one pixel of gap.
inline int fontAdvance(const Picture& glyph) { return glyph.width + 1; }

} // namespace vigil
