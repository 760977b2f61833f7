#pragma once

#include "platform/ads/adScreen.hpp"
#include "platform/ads/ads.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vigil {

class Engine;

/// Rewarded videos from our own house: the game's own films (data/video/ads/), shown full
/// screen on the advert screen (the template "ad_screen") above everything else. A film counts
/// as ready once it is known to read, from the first time a placement is asked about (the title
/// and the intro never hold one); in real time it is then read into memory in the background,
/// as an ad network would download its advert, and with deterministic pacing when it shows.
/// After each showing the next one in turn is looked at when a placement is asked about again.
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
    struct Read {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::string error;
    };
    static Read readFilm(const std::filesystem::path& file);
    bool fetched();
    bool deterministic() const;

    Engine& engine_;
    std::vector<std::filesystem::path> films_;
    std::size_t next_ = 0;
    bool judged_ = false;                         // the films were looked at since the last showing
    std::optional<std::filesystem::path> chosen_; // the one the next showing plays, known to read
    std::future<Read> reading_;                   // its bytes, read ahead in real time
    bool showing_ = false;
    Ref screen_;
    Completion done_; // the handler of the showing on the screen
    /// Showings that ended (or never began) and whose handlers hear of it at the next dispatch,
    /// in order. Until they have, nothing new shows: the game has not yet resumed from them.
    std::vector<std::pair<Completion, ShowResult>> ended_;
};

} // namespace vigil
