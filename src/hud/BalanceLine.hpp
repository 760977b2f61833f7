#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

#include <cstdint>
#include <string>

namespace vigil {

/// A line of a window that states a balance value ("FOR 04:59", "RISE AGAIN: +5000 $"): its
/// label is written from the balance the game runs with, so a designer's change to
/// balance.json shows on the screen too, and not only in play. `text` holds "{}" where the
/// value goes; `as` is "number" (plain decimal) or "clock" (seconds as MM:SS).
class BalanceLine : public Behavior {
public:
    static void describe(ClassBuilder<BalanceLine>& c);

    std::string value; // its name in balance.json, e.g. "buffs.speed_seconds"
    std::string text;
    std::string as = "number";

    void start() override;

    /// `text` with the value put in its "{}" in the form `as` names.
    static std::string worded(const std::string& text, const std::string& as, std::int32_t v);
};

} // namespace vigil
