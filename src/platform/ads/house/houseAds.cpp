#include "platform/ads/house/houseAds.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/video/videoPlayer.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/fileText.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vigil {

namespace fs = std::filesystem;

namespace {

struct Read {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string error;
};

Read readFilm(const fs::path& file) {
    Read r;
    auto text = readFile(file, HouseAds::kLargestFilm, r.error);
    if (text) r.bytes = std::make_shared<const std::vector<std::uint8_t>>(text->begin(), text->end());
    return r;
}

} // namespace

HouseAds::HouseAds(Engine& engine, std::vector<fs::path> films) : engine_(engine), films_(std::move(films)) {
    fetchNext();
}

HouseAds::~HouseAds() {
    if (fetching_.valid()) fetching_.wait();
}

std::vector<fs::path> HouseAds::filmsIn(const fs::path& dataDir) {
    std::vector<fs::path> films;
    std::error_code ec;
    for (fs::directory_iterator it(dataDir / "video" / "ads", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".m4v") films.push_back(it->path());
    std::sort(films.begin(), films.end());
    return films;
}

// The fetch of the next film in turn, on its own thread. A film that cannot be read is passed
// over with a warning, once; if none can be, the service stays not ready.
void HouseAds::fetchNext() {
    if (films_.empty() || fetching_.valid()) return;
    std::vector<fs::path> order;
    for (std::size_t i = 0; i < films_.size(); ++i) order.push_back(films_[(next_ + i) % films_.size()]);
    next_ = (next_ + 1) % films_.size();
    fetching_ = std::async(std::launch::async, [order] {
        Fetched f;
        for (const auto& file : order) {
            Read r = readFilm(file);
            if (r.bytes) {
                f.bytes = std::move(r.bytes);
                f.name = file.string();
                return f;
            }
            f.name += (f.name.empty() ? "" : "; ") + file.string() + ": " + r.error;
        }
        return f;
    });
}

bool HouseAds::fetched() {
    if (ready_.bytes) return true;
    if (!fetching_.valid()) return false;
    const bool wait = engine_.video && engine_.video->pacing() == VideoPacing::Deterministic;
    if (!wait && fetching_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    Fetched f = fetching_.get();
    if (!f.bytes) {
        engine_.log.warning("house ads: no advert can be read: " + f.name);
        return false;
    }
    ready_ = std::move(f);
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
    Fetched film = std::move(ready_);
    ready_ = {};
    engine_.log.info("house ads: showing " + film.name);
    player->begin([this](ShowResult result) { ended(result); }, std::move(film.bytes), film.name);
    fetchNext();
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
