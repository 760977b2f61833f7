#pragma once

// What a readout was last made from. Most of the HUD is refreshed every step and mostly shows
// the same values: kept beside it, these let a readout make and set its text only when one of
// them changed. A readout keeps among them everything its text depends on (its label's object,
// the balance's revision), or it goes stale.

#include "platform/core/ref.hpp"
#include "platform/core/sceneObject.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vigil::hud {

template <std::size_t N> class LastShown {
public:
    /// Whether `now` differs from what was last kept (always so the first time); keeps `now`.
    bool changed(const std::array<std::int64_t, N>& now) {
        // Compared one by one: a handful of numbers, where a call out to memcmp costs more.
        bool same = kept_;
        for (std::size_t i = 0; i < N; ++i) same = same && seen_[i] == now[i];
        if (same) return false;
        seen_ = now;
        kept_ = true;
        return true;
    }

private:
    std::array<std::int64_t, N> seen_{};
    bool kept_ = false;
};

/// Which object `holder` names, as a value to keep: another object (or none) gives another.
inline std::int64_t identity(const Ref& holder) {
    const SceneObject* o = holder.get();
    return o ? static_cast<std::int64_t>(o->serial()) : -1;
}

} // namespace vigil::hud
