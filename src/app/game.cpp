#include "app/game.hpp"

#include "game/registerGame.hpp"
#include "platform/ffmpeg/ffmpegVideo.hpp"
#include "platform/houseAds.hpp"
#include "platform/sqlite/sqliteStore.hpp"
#include "state/progressKeys.hpp"

namespace vigil {

Game::Game(const GameOptions& options, std::unique_ptr<Application> app)
    : options_(options), app_(app ? std::move(app) : std::make_unique<Application>()) {
    log_.quiet(options.quietLog);
    if (options.logFile) log_.attachFile(options.logFile->string());
    registerGame(registry_);
    std::unique_ptr<Store> save;
    SaveOpening opening;
    if (options.memoryStore) save = std::make_unique<MemoryStore>();
    else save = openSaveStore(options.savePath.value_or(defaultSavePath()), log_, &progressFormat(), &opening);
    store_ = std::make_unique<ObservedStore>(std::move(save));
    engine_ = std::make_unique<Engine>(registry_, *store_, log_, *app_, options.seed);
    engine_->world.setDataDirectory(options.dataDir);
    if (opening.movedAside) {
        // Said on the title, where the player meets the fresh save; the log line has the details.
        engine_->world.onSceneLoaded = [this, told = false](const std::string& name) mutable {
            if (told || name.rfind("scene_enter", 0) != 0) return;
            engine_->notices.post("DAMAGED SAVE MOVED ASIDE, NEW GAME STARTED", 6.0);
            told = true;
        };
    }
    if (options.videoHost) engine_->settings.videoHost = *options.videoHost;
    if (options.ads) engine_->settings.ads = *options.ads;
    FfmpegVideoOptions video;
    video.pacing = options.videoPacing;
    video.timeoutSeconds = options.videoTimeout;
    engine_->video = makeFfmpegVideo(video);
    auto films = options.adsVideo ? std::vector<std::filesystem::path>{*options.adsVideo} : HouseAds::filmsIn(options.dataDir);
    engine_->ads = std::make_unique<HouseAds>(*engine_, std::move(films));
}

Game::~Game() = default;

bool Game::boot() {
    World& world = engine_->world;
    if (!world.hasScene(kFirstScene)) {
        log_.error("no first scene \"" + std::string(kFirstScene) + "\" in " + (options_.dataDir / "scenes").string());
        return false;
    }
    if (!world.loadSceneNow(kFirstScene)) return false;
    if (!options_.startScene.empty() && !world.loadSceneNow(options_.startScene)) return false;
    return true;
}

} // namespace vigil
