#pragma once

#include "platform/art/pixelArt.hpp"

#include <cmath>
#include <vector>

namespace vigil {

/// An opaque picture of the virtual screen, row-major from the top left, 0xRRGGBBAA.
struct Frame {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;

    void resize(int w, int h);
    Rgba at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

/// A colour every drawn pixel is multiplied by, alpha included.
struct Tint {
    float r = 1, g = 1, b = 1, a = 1;
    Tint operator*(const Tint& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
};

/// Which part of a picture lands where: screen pixel (x, y) shows the source texel at
/// ((x - originX) / scaleX, (y - originY) / scaleY), wrapped into the source rectangle, so a
/// shifted or tiled picture repeats instead of running out.
struct Blit {
    const Picture* picture = nullptr;
    int srcX = 0, srcY = 0, srcW = 0, srcH = 0;   // a width of 0 takes the whole picture
    int left = 0, top = 0, right = 0, bottom = 0; // screen pixels covered, right and bottom excluded
    float originX = 0, originY = 0;
    float scaleX = 1, scaleY = 1;
    float shiftX = 0, shiftY = 0; // in source texels, added before wrapping
    bool flipX = false;
    /// Every texel that shows is drawn in the tint's colour alone: a white flash of a sprite.
    bool silhouette = false;
    Tint tint;
};

/// Draws into a Frame with source-over blending; everything outside the frame is clipped. Made
/// for each frame drawn, it works in `columns`, which its owner keeps so that no frame allocates.
class Canvas {
public:
    Canvas(Frame& frame, std::vector<int>& columns) : frame_(frame), columns_(columns) {}

    void clear(Rgba colour);
    void fillRect(int left, int top, int right, int bottom, const Tint& colour);
    void draw(const Blit& blit);

    int width() const { return frame_.width; }
    int height() const { return frame_.height; }

private:
    void blend(std::size_t index, float r, float g, float b, float a);

    Frame& frame_;
    std::vector<int>& columns_; // source column of each screen column of the blit being drawn
};

/// The source texel that screen pixel `i` from a blit's origin shows when the blit has `scale`
/// screen pixels per texel: the one under the pixel's centre, as `Canvas::draw` takes it. A
/// picture sampled down with it to the size it is drawn at shows exactly what the whole one would.
inline int texelUnder(int i, float scale) {
    return static_cast<int>(std::floor((static_cast<float>(i) + 0.5f) / scale));
}

/// Rounds a screen coordinate to the pixel it falls on, the same way for every object, so things
/// that move together stay together.
int snapToPixel(float v);

} // namespace vigil
