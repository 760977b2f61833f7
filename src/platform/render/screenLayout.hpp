#pragma once

#include "platform/core/input.hpp"

#include <optional>

namespace vigil {

/// How the virtual screen sits in a window: a whole number of device pixels per virtual pixel
/// where the window is big enough, the width following the window's shape between 10:9 and
/// 20:9, and bars around what is left over.
struct ScreenLayout {
    static constexpr int kVirtualHeight = 144;
    static constexpr int kMinVirtualWidth = 160; // 10:9
    static constexpr int kMaxVirtualWidth = 320; // 20:9

    int virtualWidth = kMinVirtualWidth;
    float scale = 1;                                                          // device pixels per virtual pixel
    int left = 0, top = 0, width = kMinVirtualWidth, height = kVirtualHeight; // device pixels

    /// The virtual-screen point under a device pixel, or nothing for a point on the bars.
    std::optional<Tap> toVirtual(float deviceX, float deviceY) const;
};

/// The layout for a drawing area of this many device pixels.
ScreenLayout layoutScreen(int deviceWidth, int deviceHeight);

} // namespace vigil
