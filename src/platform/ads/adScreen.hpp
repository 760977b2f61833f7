#pragma once

#include "platform/ads/ads.hpp"
#include "platform/core/behavior.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vigil {

/// What the house ads need of the advert screen (the template "ad_screen"), a behaviour of the
/// game's: it is handed the film, fetched into memory, and says once how the showing ended.
class AdScreen : public Behavior {
public:
    using Ended = std::function<void(ShowResult)>;

    /// Handed over by the service before the first step.
    virtual void begin(Ended ended, std::shared_ptr<const std::vector<std::uint8_t>> film, std::string name) = 0;
};

} // namespace vigil
