#include "platform/ads/house/houseAds.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/fileText.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/video/videoPlayer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vigil {

namespace fs = std::filesystem;

HouseAds::HouseAds(Engine& engine, std::vector<fs::path> films) : engine_(engine), films_(std::move(films)) {}

HouseAds::~HouseAds() {
    if (reading_.valid()) reading_.wait();
}

std::vector<fs::path> HouseAds::filmsIn(const fs::path& dataDir) {
    std::vector<fs::path> films;
    std::error_code ec;
    for (fs::directory_iterator it(dataDir / "video" / "ads", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".m4v") films.push_back(it->path());
    std::sort(films.begin(), films.end());
    return films;
}

bool HouseAds::deterministic() const { return engine_.video && engine_.video->pacing() == VideoPacing::Deterministic; }

HouseAds::Read HouseAds::readFilm(const fs::path& file) {
    Read r;
    auto text = readFile(file, kLargestFilm, r.error);
    if (text) r.bytes = std::make_shared<const std::vector<std::uint8_t>>(text->begin(), text->end());
    return r;
}

// The films in turn, from the next one, looked at until one would read. One that would not is
// passed over with a warning, once; if none would, the service stays not ready until a showing.
bool HouseAds::fetched() {
    if (chosen_) return true;
    if (judged_ || films_.empty()) return false;
    judged_ = true;
    std::string why;
    for (std::size_t i = 0; i < films_.size() && !chosen_; ++i) {
        const fs::path& file = films_[(next_ + i) % films_.size()];
        std::string error;
        if (readableFile(file, kLargestFilm, error))
            chosen_ = file;
        else
            why += (why.empty() ? "" : "; ") + file.string() + ": " + error;
    }
    next_ = (next_ + 1) % films_.size();
    if (!chosen_) {
        engine_.log.warning("house ads: no advert can be read: " + why);
        return false;
    }
    if (!deterministic()) reading_ = std::async(std::launch::async, [file = *chosen_] { return readFilm(file); });
    return true;
}

bool HouseAds::isReady(std::string_view placement) {
    if (placement != kPlacement || !engine_.settings.ads || showing_ || !ended_.empty() || !engine_.video) return false;
    return fetched();
}

void HouseAds::show(std::string_view placement, Completion done) {
    if (!done) done = [](ShowResult) {};
    if (!isReady(placement)) {
        ended_.emplace_back(std::move(done), ShowResult::Failed);
        return;
    }
    // The film itself, read now or ahead; one that no longer reads fails the showing.
    const fs::path file = *chosen_;
    chosen_.reset();
    judged_ = false;
    Read film = reading_.valid() ? reading_.get() : readFilm(file);
    if (!film.bytes) {
        engine_.log.warning("house ads: no advert can be read: " + file.string() + ": " + film.error);
        ended_.emplace_back(std::move(done), ShowResult::Failed);
        return;
    }
    World& world = engine_.world;
    SceneObject* screenTemplate = world.prefab(kScreenTemplate);
    SceneObject* screen = screenTemplate ? world.instantiate(*screenTemplate, {}) : nullptr;
    AdScreen* player = screen ? screen->get<AdScreen>() : nullptr;
    if (!player) {
        engine_.log.error(std::string("house ads: the template \"") + kScreenTemplate + "\" has no HouseAdScreen");
        if (screen) world.destroy(*screen);
        ended_.emplace_back(std::move(done), ShowResult::Failed);
        return;
    }
    done_ = std::move(done);
    world.surviveLoads(*screen);
    if (!screen->activeSelf()) world.setActive(*screen, true);
    showing_ = true;
    screen_ = screen;
    engine_.log.info("house ads: showing " + file.string());
    player->begin([this](ShowResult result) { ended(result); }, std::move(film.bytes), file.string());
}

void HouseAds::ended(ShowResult result) {
    if (!showing_) return;
    showing_ = false;
    screen_ = Ref{};
    ended_.emplace_back(std::move(done_), result);
    done_ = nullptr;
}

void HouseAds::dispatch() {
    // An advert screen that went away without a word (destroyed from outside) failed.
    if (showing_ && !screen_) ended(ShowResult::Failed);
    // Each handler once, in the order the showings ended; one that asks for a new showing
    // meanwhile hears of it at a later dispatch.
    auto handOver = std::move(ended_);
    ended_.clear();
    for (auto& [done, result] : handOver)
        if (done) done(result);
}

} // namespace vigil
