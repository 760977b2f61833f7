#include "app/game.hpp"

#include "flow/LevelDetails.hpp"
#include "flow/RestoreOffer.hpp"
#include "game/registerGame.hpp"
#include "platform/ads/house/houseAds.hpp"
#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/core/sceneCatalogue.hpp"
#include "platform/core/text.hpp"
#include "platform/core/world.hpp"
#include "platform/core/worldHooks.hpp"
#include "platform/store/memoryStore.hpp"
#include "platform/store/observedStore.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "platform/video/ffmpeg/filmProcess.hpp"
#include "state/balance.hpp"
#include "state/balanceFile.hpp"
#include "state/progressFormat.hpp"
#include "state/progressKeys.hpp"

#include <functional>
#include <optional>

namespace vigil {

Game::Game(const GameOptions& options, std::unique_ptr<Application> app)
    : options_(options), app_(app ? std::move(app) : std::make_unique<Application>()) {
    log_.quiet(options.quietLog);
    log_.showFrom(options.logLevel);
    if (options.logFile) log_.attachFile(options.logFile->string());
    registerGame(registry_);
    std::unique_ptr<Store> save;
    SaveOpening opening;
    if (options.memoryStore)
        save = std::make_unique<MemoryStore>();
    else
        save = openSaveStore(options.savePath.value_or(defaultSavePath()), log_, &progressFormat(), &opening);
    store_ = std::make_unique<ObservedStore>(std::move(save));
    engine_ = std::make_unique<Engine>(registry_, *store_, log_, *app_, options.seed);
    clipsRead_ = engine_->world.setDataDirectory(options.dataDir);
    if (!clipsRead_) clipsError_ = log_.lastError();
    // Read once for the run; behaviours read the struct, never the file.
    if (!loadBalance(*engine_, options.dataDir, balanceFault_)) balanceRead_ = false;
    log_.debug("data folder: " + options.dataDir.string());
    if (opening.movedAside || opening.logLeftOut) {
        // Said on the title, where the player meets the save; the log line has the details. A
        // save moved aside with a backup beside it is offered back before the new one is played.
        const char* notice = opening.movedAside ? "DAMAGED SAVE MOVED ASIDE, NEW GAME STARTED"
                                                : "THE SAVE'S LAST CHANGES WERE DAMAGED AND LEFT OUT";
        engine_->world.hooks().onSceneLoaded = [this, notice, told = false](const std::string& name) mutable {
            if (told || name.rfind("scene_enter", 0) != 0) return;
            if (!RestoreOffer::show(*engine_)) engine_->notices.post(notice, 6.0);
            told = true;
        };
    }
    Settings& settings = engine_->settings;
    if (options.settingsFile) {
        settingsFile_.emplace(*options.settingsFile);
        settingsFile_->load(settings, log_);
    }
    if (options.videoHost) settings.videoHost = *options.videoHost;
    if (options.ads) settings.ads = *options.ads;
    if (options.overrideSettings) options.overrideSettings(settings);
    if (settingsFile_) settingsFile_->startRun(settings);
    settings.takeChanged();
    FilmProcessOptions video;
    video.video.pacing = options.videoPacing;
    video.video.timeoutSeconds = options.videoTimeout;
    video.pictures = options.filmPictures;
    engine_->video = makeFilmProcessVideo(video);
    auto films =
        options.adsVideo ? std::vector<std::filesystem::path>{*options.adsVideo} : HouseAds::filmsIn(options.dataDir);
    engine_->ads = std::make_unique<HouseAds>(*engine_, std::move(films));
}

void Game::keepSettings(double realSeconds, bool now) {
    // A change goes out after this long without another.
    constexpr double kStill = 0.3;
    if (engine_->settings.takeChanged()) {
        settingsPending_ = true;
        settingsStill_ = 0;
    } else {
        settingsStill_ += realSeconds;
    }
    if (!settingsPending_ || !settingsFile_ || (!now && settingsStill_ < kStill)) return;
    settingsPending_ = false;
    std::string error;
    if (settingsFile_->save(engine_->settings, error)) {
        settingsFailed_ = false;
        engine_->notices.release("settings");
    } else if (!settingsFailed_) {
        // Said once, not at every change: the game goes on with the settings in memory, and
        // the notice's mark stays until a save of them works again.
        settingsFailed_ = true;
        log_.warning("settings: not saved: " + error);
        engine_->notices.hold("settings", "SETTINGS ARE NOT BEING SAVED");
    }
}

Game::~Game() = default;

namespace {

// Why the stage chooser cannot lead on: a name in its list that no scene file declares a stage
// (a slip in its list would leave a player on an empty screen at some stage's end, with one line
// in the log), or a list with nothing in it. Nothing when all is well or there is no chooser.
std::optional<std::string> stageChooserFault(const SceneCatalogue& scenes) {
    const SceneCatalogue::Scene* chooser = scenes.find(LevelDetails::kStageChooser);
    if (!chooser) return std::nullopt;
    const std::string display = chooser->file.filename().string();
    std::string error;
    const auto file = tryReadJsonFile(chooser->file, kLargestDataFile, error);
    if (!file) return error;
    std::optional<std::string> fault;
    const auto check = [&](const nlohmann::json& list) {
        if (fault) return;
        if (!list.is_array() || list.empty()) {
            fault = display + ": the stage chooser's \"scenes\" must list the stages it draws from";
            return;
        }
        for (const auto& name : list)
            if (!name.is_string() || !scenes.isStageSpelt(name.get<std::string>())) {
                fault = display + ": the stage chooser's " + jsonPrefix(name) +
                        " is no stage (a scene file of that name that says \"stage\": N)";
                return;
            }
    };
    // The chooser placed as a component ("class") or set on a base's object ("Name:sceneManager").
    const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            if (j.value("class", "") == "sceneManager" && j.contains("scenes")) check(j["scenes"]);
            for (const auto& [key, value] : j.items()) {
                const std::string_view k = key;
                if (k.size() > 13 && k.substr(k.size() - 13) == ":sceneManager" && value.is_object() &&
                    value.contains("scenes"))
                    check(value["scenes"]);
                walk(value);
            }
        } else if (j.is_array()) {
            for (const auto& v : j) walk(v);
        }
    };
    walk(*file);
    return fault;
}

} // namespace

bool Game::boot() {
    World& world = engine_->world;
    const auto fail = [&](std::string why) {
        bootFailure_ = std::move(why);
        log_.error(bootFailure_);
        return false;
    };
    const std::filesystem::path scenes = options_.dataDir / "scenes";
    std::error_code ec;
    if (!std::filesystem::is_directory(scenes, ec))
        return fail("the game's data folder " + options_.dataDir.string() + " is missing or has no scenes folder" +
                    " (give it with --data or VIGIL_DATA)");
    if (!clipsRead_)
        return fail("the animation clips in " + (options_.dataDir / "animations").string() +
                    " do not read: " + clipsError_);
    // A scene file that does not read, or declares its stage wrongly, would send a continued
    // game somewhere else without a word: the start stops at the first, naming it.
    if (!world.scenes().faults().empty()) return fail(world.scenes().faults().front());
    if (!balanceRead_) return fail(balanceFault_);
    if (auto why = stageChooserFault(world.scenes())) return fail(*why);
    if (!world.hasScene(kFirstScene))
        return fail("no first scene \"" + std::string(kFirstScene) + "\" in " + scenes.string());
    // The name is checked before the first scene runs, so a typing slip costs no start-up.
    if (!options_.startScene.empty() && !world.hasScene(options_.startScene))
        return fail("no scene \"" + options_.startScene + "\" in " + scenes.string());
    if (!world.loadSceneNow(kFirstScene)) return fail("the first scene could not be loaded: " + log_.lastError());
    if (!options_.startScene.empty() && !world.loadSceneNow(options_.startScene))
        return fail("the scene \"" + options_.startScene + "\" could not be loaded: " + log_.lastError());
    return true;
}

} // namespace vigil
