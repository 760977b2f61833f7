#include "platform/ads/house/houseAds.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/video/videoPlayer.hpp"
#include "platform/core/widgets.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

namespace vigil {

namespace fs = std::filesystem;

namespace {

struct Read {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string error;
};

Read readFilm(const fs::path& file) {
    Read r;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        r.error = ec.message();
        return r;
    }
    if (size > HouseAds::kLargestFilm) {
        r.error = "larger than " + std::to_string(HouseAds::kLargestFilm >> 20) + " MiB";
        return r;
    }
    std::ifstream in(file, std::ios::binary);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size))) {
        r.error = "cannot be read";
        return r;
    }
    r.bytes = std::move(bytes);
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
    HouseAdScreen* player = screen ? screen->get<HouseAdScreen>() : nullptr;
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
    player->begin(*this, std::move(film.bytes), film.name);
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

// --- the advert screen ---------------------------------------------------------------------------

void HouseAdScreen::describe(ClassBuilder<HouseAdScreen>& c) {
    c.field("filmImage", &HouseAdScreen::filmImage).field("skipBtn", &HouseAdScreen::skipBtn);
    c.field("timeLeft", &HouseAdScreen::timeLeft).field("skipAfter", &HouseAdScreen::skipAfter);
    c.op("skip", &HouseAdScreen::skip);
}

void HouseAdScreen::begin(HouseAds& service, std::shared_ptr<const std::vector<std::uint8_t>> film, std::string name) {
    service_ = &service;
    film_ = std::move(film);
    name_ = std::move(name);
}

// The screen covers the whole width, whatever the window's shape, so its corners are the screen's.
void HouseAdScreen::fitScreen() {
    if (auto* r = object().get<UiRect>()) {
        r->anchorX = r->anchorY = r->pivotX = r->pivotY = 0.5f;
        r->x = r->y = 0;
        r->width = world().screenWidth();
        r->height = world().screenHeight();
    }
}

void HouseAdScreen::start() {
    fitScreen();
    if (skipBtn) world().setActive(*skipBtn, false);
    auto* player = object().get<VideoPlayer>();
    if (!player) player = &world().add<VideoPlayer>(object(), "VideoPlayer");
    auto* sound = object().get<SoundSource>();
    if (!sound) sound = &world().add<SoundSource>(object(), "SoundSource");
    sound->exclusive = true;
    player->playOnAwake = false;
    player->audioOutputMode = VideoPlayer::AudioOutput::AudioSource;
    player->setTargetAudioSource(0, sound);
    if (!film_) {
        end(ShowResult::Failed);
        return;
    }
    player->setBytes(film_, name_);
    if (filmImage) player->showIn(*filmImage);
    player->play();
    if (player->failed()) end(ShowResult::Failed);
}

void HouseAdScreen::update() {
    if (over_) return;
    auto* player = object().get<VideoPlayer>();
    if (!player) return;
    fitScreen();
    shown_ += clock().realDelta();
    const bool mayClose = shown_ + 1e-9 >= skipAfter;
    if (skipBtn && mayClose && !skipBtn->activeSelf()) world().setActive(*skipBtn, true);
    if (timeLeft)
        if (auto* label = timeLeft->get<TextLabel>()) {
            const auto left = static_cast<long>(std::max(0.0, std::ceil(player->length() - player->time() - 1e-6)));
            std::string text = left > 0 ? "REWARD IN " + std::to_string(left) : std::string();
            if (label->text != text) label->text = std::move(text);
        }
    if (player->failed()) end(ShowResult::Failed);
    else if (player->finished()) end(ShowResult::Finished);
}

void HouseAdScreen::skip() {
    if (over_ || shown_ + 1e-9 < skipAfter) return;
    end(ShowResult::Skipped);
}

void HouseAdScreen::end(ShowResult result) {
    if (over_) return;
    over_ = true;
    if (auto* player = object().get<VideoPlayer>()) player->stop();
    const char* how = result == ShowResult::Finished ? "watched to the end" : result == ShowResult::Skipped ? "skipped" : "failed";
    log().info(std::string("house ads: ") + name_ + " " + how);
    if (service_) service_->ended(result);
    world().destroy(object());
}

} // namespace vigil
