#pragma once

namespace vigil {

/// A point or offset in world units (one unit is one virtual pixel).
struct Vec3 {
    float x = 0, y = 0, z = 0;

    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;

    // The compiler's own square root, which std::sqrt(float) is: <cmath> is some 6 thousand lines
    // that every behaviour would read for this one call.
    float length() const { return __builtin_sqrtf(x * x + y * y + z * z); }
};

/// Moves `from` towards `to` by at most `maxDistance`, never overshooting.
inline Vec3 moveTowards(Vec3 from, Vec3 to, float maxDistance) {
    const Vec3 d = to - from;
    const float dist = d.length();
    if (dist <= maxDistance || dist == 0.0f) return to;
    return from + d * (maxDistance / dist);
}

} // namespace vigil
