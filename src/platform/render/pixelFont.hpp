#pragma once

#include "platform/art/pixelArt.hpp"
#include "platform/render/canvas.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// The game's pixel font: one picture per glyph, standing on a common baseline at its anchor.
class PixelFont {
public:
    explicit PixelFont(const PictureLibrary& pictures);

    /// The glyph of a character, or null when the font has none.
    const Picture* glyph(char c) const { return glyphs_[static_cast<unsigned char>(c)]; }
    /// From the top of one line to the top of the next.
    int lineHeight() const { return ascent_ + descent_ + 1; }
    int advance(char c) const;
    int width(std::string_view line) const;

    /// Breaks `text` at its newlines and, when `maxWidth` is above 0, between words so that no
    /// line is wider than that (a single word wider than that keeps a line of its own). The
    /// lines replace what `out` held, reusing its strings: labels are laid out every frame.
    void lines(std::string_view text, int maxWidth, std::vector<std::string>& out) const;
    /// Draws one line with its top at `top`.
    void drawLine(Canvas& canvas, std::string_view line, int left, int top, const Tint& tint) const;
    /// The height of `count` lines, without the gap under the last.
    int blockHeight(std::size_t count) const;

private:
    std::array<const Picture*, 256> glyphs_{};
    int ascent_ = 0, descent_ = 0;
    int spaceAdvance_ = 3;
};

} // namespace vigil
