#pragma once

#include "platform/ads/ads.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace vigil {

class Engine;

/// Rewarded videos from our own house: the game's own films (data/video/ads/), shown full
/// screen on the advert screen (the template "ad_screen") above everything else. A film is
/// fetched into memory in the background before it counts as ready, as an ad network would
/// download its advert; after each showing the next one is fetched.
class HouseAds : public AdsService {
public:
    static constexpr const char* kPlacement = "rewardedVideo";
    static constexpr const char* kScreenTemplate = "ad_screen";
    /// A film larger than this is not an advert of ours.
    static constexpr std::uintmax_t kLargestFilm = 64u << 20;

    /// `films` are taken in turn; the service is ready while `engine.settings.ads` is on.
    HouseAds(Engine& engine, std::vector<std::filesystem::path> films);
    ~HouseAds() override;

    /// The game's own adverts in a data folder, by name.
    static std::vector<std::filesystem::path> filmsIn(const std::filesystem::path& dataDir);

    bool isReady(std::string_view placement) override;
    void show(std::string_view placement, Completion done) override;
    void dispatch() override;
    bool showing() const override { return showing_; }

    /// The advert screen's report of how the showing ended; the handler hears of it between frames.
    void ended(ShowResult result);

private:
    struct Fetched {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::string name;
    };
    void fetchNext();
    bool fetched();

    Engine& engine_;
    std::vector<std::filesystem::path> films_;
    std::size_t next_ = 0;
    std::future<Fetched> fetching_;
    Fetched ready_;
    bool showing_ = false;
    Ref screen_;
    Completion done_; // the handler of the showing on the screen
    /// Showings that ended (or never began) and whose handlers hear of it at the next dispatch,
    /// in order. Until they have, nothing new shows: the game has not yet resumed from them.
    std::vector<std::pair<Completion, ShowResult>> ended_;
};

/// The advert screen: plays the film it is given full screen, shows its skip control after a
/// few seconds, and reports the end to the service. Taps never reach the game through it: its
/// panel covers the screen.
class HouseAdScreen : public Behavior {
public:
    static void describe(ClassBuilder<HouseAdScreen>& c);

    Ref filmImage; // carries the RawImage the film shows in
    Ref skipBtn;   // shown once the film may be skipped
    Ref timeLeft;  // a label with the seconds left
    float skipAfter = 5;

    /// Handed over by the service before the first step.
    void begin(HouseAds& service, std::shared_ptr<const std::vector<std::uint8_t>> film, std::string name);

    /// Closes the advert before its end; only once the skip control is offered.
    void skip();

    void start() override;
    void update() override;

private:
    void end(ShowResult result);
    void fitScreen();

    HouseAds* service_ = nullptr;
    std::shared_ptr<const std::vector<std::uint8_t>> film_;
    std::string name_;
    double shown_ = 0;
    bool over_ = false;
};

} // namespace vigil
