#pragma once

// Where a picture of one shape goes inside an area of another: for the renderer, which draws a
// letterboxed film so, and for the film decoder, which makes its pictures that size.

#include <algorithm>
#include <cstdint>

namespace vigil {

/// The largest rectangle of a picture's shape (`pictureW` x `pictureH`) inside an area of
/// `width` x `height` whole pixels, centred: what a letterboxed film fills. The whole area when
/// the picture has no size.
struct Letterbox {
    int left = 0, top = 0, width = 0, height = 0;
};

inline Letterbox letterbox(int width, int height, int pictureW, int pictureH) {
    if (pictureW <= 0 || pictureH <= 0 || width <= 0 || height <= 0)
        return {0, 0, std::max(width, 0), std::max(height, 0)};
    // Wide enough to fill the width, or else as high as the area: in whole pixels, never over.
    const std::int64_t byWidth = static_cast<std::int64_t>(width) * pictureH;
    const std::int64_t byHeight = static_cast<std::int64_t>(height) * pictureW;
    int w = width, h = height;
    if (byWidth <= byHeight)
        h = std::max(1, static_cast<int>((byWidth + pictureW / 2) / pictureW));
    else
        w = std::max(1, static_cast<int>((byHeight + pictureH / 2) / pictureH));
    h = std::min(h, height);
    w = std::min(w, width);
    return {(width - w) / 2, (height - h) / 2, w, h};
}

} // namespace vigil
