#pragma once

// Numbers as the HUD writes them where a label has only a few pixels: in plain decimal wherever
// they fit, past that three significant figures with a unit ("12.3K", "456K", "4.5M", "2.1B").
// Figures are cut, never rounded up, so a readout never claims more than there is: 99999 is
// "99.9K", not "100K".

#include <cstddef>
#include <cstdint>
#include <string>

namespace vigil {

/// Below this magnitude a number is written out in full.
inline constexpr std::int64_t kCompactFrom = 10000;

/// `value` in decimal when its magnitude is below 10000, else in the compact form above.
inline std::string compactNumber(std::int64_t value) {
    // The magnitude as unsigned, so the most negative value has one too.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string sign = value < 0 ? "-" : "";
    if (magnitude < static_cast<std::uint64_t>(kCompactFrom)) return sign + std::to_string(magnitude);

    static constexpr const char* kUnits[] = {"K", "M", "B", "T", "Q", "E"};
    std::uint64_t unit = 1000;
    std::size_t u = 0;
    while (u + 1 < std::size(kUnits) && magnitude / unit >= 1000) {
        unit *= 1000;
        ++u;
    }
    const std::uint64_t whole = magnitude / unit;
    std::string out = sign + std::to_string(whole);
    if (whole < 100) out += "." + std::to_string(magnitude % unit / (unit / 10));
    return out + kUnits[u];
}

/// A bar's label, value "/" maximum, each part compact.
inline std::string compactFraction(std::int64_t value, std::int64_t maximum) {
    return compactNumber(value) + "/" + compactNumber(maximum);
}

/// `value` in plain decimal when that takes at most `characters` characters (its sign
/// included), else in the compact form: for a label whose box holds that many figures, which
/// shows the number as the game writes it wherever it fits and shortens it only past that.
inline std::string fittedNumber(std::int64_t value, std::size_t characters) {
    std::string plain = std::to_string(value);
    return plain.size() <= characters ? plain : compactNumber(value);
}

/// A bar's label, value "/" maximum, in plain decimal when the whole takes at most `characters`
/// characters, else each part compact.
inline std::string fittedFraction(std::int64_t value, std::int64_t maximum, std::size_t characters) {
    std::string plain = std::to_string(value) + "/" + std::to_string(maximum);
    return plain.size() <= characters ? plain : compactFraction(value, maximum);
}
/// `fittedFraction` for a label of `Characters`, as a readout's format (`TextLabel::show`): the
/// same function wherever it is named, so two writers of one label share what it last showed.
template <std::size_t Characters> std::string fittedFractionIn(std::int64_t value, std::int64_t maximum) {
    return fittedFraction(value, maximum, Characters);
}

} // namespace vigil
