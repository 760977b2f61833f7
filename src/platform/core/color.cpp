/*
 * Writes a colour to a stream, testing first whether all four channels are whole bytes and
 * choosing the short or the numeric form by that.
 */
#include "platform/core/color.hpp"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace vigil {

std::ostream& operator<<(std::ostream& out, const Color& c) {
    const float channels[4] = {c.r, c.g, c.b, c.a};
    bool bytes = true;
    for (float v : channels) {
        // The tolerance absorbs float rounding: 0.2 scales to about 51 and passes, 0.5 scales to
        // 127.5 and does not.
        const float scaled = v * 255.0f;
        bytes = bytes && v >= 0.0f && v <= 1.0f && std::fabs(scaled - std::round(scaled)) < 1e-3f;
    }
    if (bytes) {
        char text[10];
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", static_cast<unsigned>(std::lround(c.r * 255.0f)),
                      static_cast<unsigned>(std::lround(c.g * 255.0f)),
                      static_cast<unsigned>(std::lround(c.b * 255.0f)),
                      static_cast<unsigned>(std::lround(c.a * 255.0f)));
        return out << text;
    }
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

} // namespace vigil
