#pragma once

#include <iosfwd>

namespace vigil {

/// A colour with straight alpha, each channel 0 to 1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

/// "#rrggbbaa" when every channel is a whole number of 255ths (as scene data writes colours),
/// else the four numbers: for logs and test failures.
std::ostream& operator<<(std::ostream& out, const Color& c);

} // namespace vigil
