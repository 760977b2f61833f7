#include "platform/render/screenLayout.hpp"

#include <algorithm>
#include <cmath>

namespace vigil {

ScreenLayout layoutScreen(int deviceWidth, int deviceHeight) {
    ScreenLayout l;
    if (deviceWidth <= 0 || deviceHeight <= 0) return l;
    const float w = static_cast<float>(deviceWidth), h = static_cast<float>(deviceHeight);
    // The scale that fits the height and the narrowest width; whole when it is at least one, so
    // every virtual pixel covers the same number of device pixels.
    float s = std::min(h / ScreenLayout::kVirtualHeight, w / ScreenLayout::kMinVirtualWidth);
    if (s >= 1) s = std::floor(s);
    l.scale = s;
    // The width then takes as much of the window as that scale allows.
    l.virtualWidth = std::clamp(static_cast<int>(std::floor(w / s + 1e-3f)), ScreenLayout::kMinVirtualWidth,
                                ScreenLayout::kMaxVirtualWidth);
    l.width = std::min(deviceWidth, static_cast<int>(std::lround(static_cast<float>(l.virtualWidth) * s)));
    l.height = std::min(deviceHeight, static_cast<int>(std::lround(ScreenLayout::kVirtualHeight * s)));
    l.left = (deviceWidth - l.width) / 2;
    l.top = (deviceHeight - l.height) / 2;
    return l;
}

std::optional<Tap> ScreenLayout::toVirtual(float deviceX, float deviceY) const {
    const float x = (deviceX - static_cast<float>(left)) / scale;
    const float y = (deviceY - static_cast<float>(top)) / scale;
    if (x < 0 || y < 0 || x >= static_cast<float>(virtualWidth) || y >= static_cast<float>(kVirtualHeight))
        return std::nullopt;
    return Tap{x, y};
}

} // namespace vigil
