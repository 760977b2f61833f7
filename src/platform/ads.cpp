#include "platform/ads.hpp"

#include <utility>

namespace vigil {

void NoAds::show(std::string_view, Completion done) {
    // Not now, inside the caller, but between frames, as every service must.
    if (done) pending_ = std::move(done);
}

void NoAds::dispatch() {
    if (!pending_) return;
    Completion done = std::move(pending_);
    pending_ = nullptr;
    done(ShowResult::Failed);
}

} // namespace vigil
