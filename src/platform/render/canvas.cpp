/*
 * Software drawing into a Frame's pixel array. Rectangles and blits are first clipped to the
 * frame, because the blending step they share indexes the array without a bounds check. Opaque
 * texels that need no tint skip blending and are copied as they are. Each path writes alpha 255,
 * so the frame stays opaque and blending never has to weigh the alpha already there.
 */
#include "platform/render/canvas.hpp"

#include <algorithm>
#include <cmath>

namespace vigil {

namespace {

// The remainder takes the sign of `v`, so a negative one is moved up by `n`: wrap(-1, 16) is 15.
// `n` must be above 0.
int wrap(int v, int n) {
    const int m = v % n;
    return m < 0 ? m + n : m;
}

// Clamped before the cast, as converting an out-of-range float is undefined. Tints above 1 do get
// here: red 220 times 1.25 is 275, stored as 255.
std::uint8_t toByte(float v) {
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    return static_cast<std::uint8_t>(v + 0.5f);
}

} // namespace

void Frame::resize(int w, int h) {
    // The old picture is not kept: the whole frame turns opaque black.
    width = w;
    height = h;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0x000000ffu);
}

// Halves go up below zero too: -2.5 gives -2, where std::lround would give -3.
int snapToPixel(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

void Canvas::clear(Rgba colour) { std::fill(frame_.pixels.begin(), frame_.pixels.end(), colour | 0xffu); }

void Canvas::blend(std::size_t index, float r, float g, float b, float a) {
    if (a <= 0) return;
    Rgba& d = frame_.pixels[index];
    if (a >= 1) {
        d = (Rgba{toByte(r)} << 24) | (Rgba{toByte(g)} << 16) | (Rgba{toByte(b)} << 8) | 0xffu;
        return;
    }
    // Red 200 at alpha 0.25 over red 100 gives 50 + 75 = 125.
    const float k = 1 - a;
    d = (Rgba{toByte(r * a + static_cast<float>(rgbaRed(d)) * k)} << 24) |
        (Rgba{toByte(g * a + static_cast<float>(rgbaGreen(d)) * k)} << 16) |
        (Rgba{toByte(b * a + static_cast<float>(rgbaBlue(d)) * k)} << 8) | 0xffu;
}

void Canvas::fillRect(int left, int top, int right, int bottom, const Tint& colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, frame_.width);
    bottom = std::min(bottom, frame_.height);
    const float a = std::clamp(colour.a, 0.0f, 1.0f);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            blend(static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_.width) + static_cast<std::size_t>(x),
                  colour.r * 255, colour.g * 255, colour.b * 255, a);
}

void Canvas::draw(const Blit& b) {
    const Picture* p = b.picture;
    if (!p || p->width <= 0 || p->height <= 0 || b.scaleX <= 0 || b.scaleY <= 0) return;
    const int sw = b.srcW > 0 ? b.srcW : p->width;
    const int sh = b.srcH > 0 ? b.srcH : p->height;
    // Clipping narrows only the loops. Sampling still counts from the origin, so a sprite partly
    // off the left edge loses its left part instead of shifting.
    const int left = std::max(b.left, 0), right = std::min(b.right, frame_.width);
    const int top = std::max(b.top, 0), bottom = std::min(b.bottom, frame_.height);
    if (left >= right || top >= bottom) return;
    const float alpha = std::clamp(b.tint.a, 0.0f, 1.0f);
    // Every row samples the same columns: work them out once.
    columns_.resize(static_cast<std::size_t>(right - left));
    for (int x = left; x < right; ++x) {
        // With origin 10 and scale 2, pixels 10 and 11 give 0.25 and 0.75, both texel 0; pixel 12
        // gives 1.25, texel 1.
        const float u = (static_cast<float>(x) + 0.5f - b.originX) / b.scaleX + b.shiftX;
        int tx = wrap(static_cast<int>(std::floor(u)), sw);
        // Mirrored after wrapping, so the column stays within 0 to sw - 1.
        if (b.flipX) tx = sw - 1 - tx;
        columns_[static_cast<std::size_t>(x - left)] = b.srcX + tx;
    }
    const bool plain = !b.silhouette && alpha >= 1 && b.tint.r == 1 && b.tint.g == 1 && b.tint.b == 1;
    for (int y = top; y < bottom; ++y) {
        const float v = (static_cast<float>(y) + 0.5f - b.originY) / b.scaleY + b.shiftY;
        const int ty = b.srcY + wrap(static_cast<int>(std::floor(v)), sh);
        const Rgba* row = p->rgba.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(p->width);
        const std::size_t base = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_.width);
        for (int x = left; x < right; ++x) {
            const Rgba s = row[columns_[static_cast<std::size_t>(x - left)]];
            const std::uint8_t sa = rgbaAlpha(s);
            if (sa == 0) continue;
            const std::size_t index = base + static_cast<std::size_t>(x);
            if (plain && sa == 255) {
                frame_.pixels[index] = s;
                continue;
            }
            if (b.silhouette) {
                blend(index, 255 * b.tint.r, 255 * b.tint.g, 255 * b.tint.b, static_cast<float>(sa) / 255.0f * alpha);
                continue;
            }
            blend(index, static_cast<float>(rgbaRed(s)) * b.tint.r, static_cast<float>(rgbaGreen(s)) * b.tint.g,
                  static_cast<float>(rgbaBlue(s)) * b.tint.b, static_cast<float>(sa) / 255.0f * alpha);
        }
    }
}

} // namespace vigil
