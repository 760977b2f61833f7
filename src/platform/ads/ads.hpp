#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vigil {

/// How a showing of a rewarded video ended, as the ads service reports it.
enum class ShowResult : std::int32_t { Failed = 0, Skipped = 1, Finished = 2 };

/// The rewarded-video ads service: whether a placement can be shown now, and showing it. The
/// completion handler is called exactly once per showing, later, on the game thread between
/// two frames (never inside `show`).
class AdsService {
public:
    using Completion = std::function<void(ShowResult)>;

    virtual ~AdsService() = default;
    /// True exactly when a video of the placement can be shown now.
    virtual bool isReady(std::string_view placement) = 0;
    /// Shows the placement; `done` hears how it ended. When it is not ready the showing fails.
    virtual void show(std::string_view placement, Completion done) = 0;
    /// Called by the frame loop at the start of every frame: hands over what ended since.
    virtual void dispatch() {}
    /// Whether a showing is on the screen now.
    virtual bool showing() const { return false; }
};

/// The service where there is none: never ready, and a showing asked for anyway fails.
class NoAds : public AdsService {
public:
    bool isReady(std::string_view) override { return false; }
    void show(std::string_view, Completion done) override;
    void dispatch() override;

private:
    std::vector<Completion> pending_;
};

} // namespace vigil
