#include "platform/ads/ads.hpp"

#include <utility>

namespace vigil {

void NoAds::show(std::string_view, Completion done) {
    // Not now, inside the caller, but between frames, as every service must.
    if (done) pending_.push_back(std::move(done));
}

void NoAds::dispatch() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& done : pending) done(ShowResult::Failed);
}

} // namespace vigil
