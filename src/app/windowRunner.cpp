#include "app/windowRunner.hpp"

#include "app/gameScreen.hpp"
#include "app/scriptPlayer.hpp"
#include "app/userFiles.hpp"
#include "app/workbench.hpp"
#include "platform/core/fileText.hpp"
#include "platform/sdl/sdlApplication.hpp"
#include "platform/sdl/soundOutput.hpp"
#include "recorder/recording.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <future>
#include <malloc.h>
#include <ostream>

namespace vigil {

namespace {

namespace fs = std::filesystem;

// The picture of the window's icon in the game's art.
constexpr const char* kIconPicture = "icon_large";

WindowOptions windowFromSettings(const Settings& s) {
    WindowOptions w;
    w.width = s.windowWidth;
    w.height = s.windowHeight;
    w.x = s.windowX;
    w.y = s.windowY;
    w.fullscreen = s.fullscreen;
    return w;
}

// The window's place goes into the settings when it differs, so the next start opens it there.
void followWindow(const WindowPlace& p, Settings& s) {
    const bool changed = s.windowWidth != p.width || s.windowHeight != p.height || s.fullscreen != p.fullscreen ||
                         (p.x && s.windowX != p.x) || (p.y && s.windowY != p.y);
    if (!changed) return;
    s.windowWidth = p.width;
    s.windowHeight = p.height;
    if (p.x && p.y) {
        s.windowX = p.x;
        s.windowY = p.y;
    }
    s.fullscreen = p.fullscreen;
    s.touch();
}

class WindowRun {
public:
    WindowRun(Game& game, Window& window, const WindowRunOptions& options, const fs::path& dataDir,
              const fs::path& userFolder, std::chrono::steady_clock::time_point started, SessionRecorder& recorder)
        : started_(started), game_(game), engine_(game.engine()), window_(window), userFolder_(userFolder),
          log_(game.log()), recorder_(recorder), recordTo_(options.record),
          screen_(engine_.world, dataDir / "art", game.log()), workbench_(game, screen_, dataDir, options.overlay),
          script_(engine_, options.script, [this](const std::string& file) { return screen_.screenshot(file); }) {
        if (const Picture* icon = screen_.picture(kIconPicture))
            window_.setIcon(icon->width, icon->height, icon->rgba.data());
        // The window shows its first frames while the audio device opens and the effects are
        // synthesized; the sound joins in once it is ready. Its lines wait in a log of its own
        // until then, as the game's log belongs to this thread.
        if (!options.mute) {
            soundLog_.quiet(true);
            soundLog_.capture(true);
            opening_ = std::async(std::launch::async,
                                  [this, dir = dataDir] { return SoundOutput::openOnWorker(dir, soundLog_); });
        }
    }

    bool artLoaded() const { return screen_.loaded(); }
    const std::string& artError() const { return screen_.loadError(); }

    int go(std::ostream& err) {
        using Clock = std::chrono::steady_clock;
        if (recordTo_) {
            std::string error;
            if (!recorder_.startFile(*recordTo_, error)) {
                err << "vigil: cannot record the session: " << error << "\n";
                return 2;
            }
            recordingStarted(false);
        }
        script_.runDue(0);
        auto last = Clock::now();
        bool skipDelta = false;
        while (!script_.finished()) {
            const WindowEvents events = window_.poll(engine_.input);
            if (events.quit) break;
            if (events.screenshot) takeScreenshot();
            if (events.moved) followWindow(window_.place(), engine_.settings);
            if (events.record) toggleRecording(err);
            if (events.overlay) workbench_.toggleOverlay();
            bool reloaded = events.reload && workbench_.reloadAll();
            reloaded = workbench_.beforeFrame() || reloaded;
            // A replay plays the data as it is then, without the restart: a recording that went
            // on past a reload could never be replayed, so it ends here, whole up to it.
            if (reloaded && recorder_.writing()) {
                log_.info("the recording ends at the reload of the data: a replay could not follow it");
                stopRecording(err);
            }
            // Minimised, the game waits, unless it asked to run on in the background (the intro film).
            takeSound();
            if (window_.suspended() && !engine_.app.runInBackground()) {
                if (sound_) sound_->suspend(true);
                game_.keepSettings(0.1);
                window_.waitForEvent();
                skipDelta = true;
                continue;
            }
            if (sound_) sound_->suspend(false);
            const auto now = Clock::now();
            double delta = std::chrono::duration<double>(now - last).count();
            last = now;
            const double realDelta = std::min(delta, vigil::Clock::kMaxFrame);
            // Back from the background the time away is no game time, not even a capped frame.
            if (skipDelta || events.resumed) delta = 0;
            skipDelta = false;

            const auto width = static_cast<float>(window_.layout().virtualWidth);
            engine_.world.setScreenWidth(width);
            // The overlay's figures are taken only while it shows.
            const bool measuring = workbench_.overlayShown();
            const auto frameBegan = measuring ? Clock::now() : Clock::time_point{};
            engine_.world.frame(delta);
            const auto frameEnded = measuring ? Clock::now() : Clock::time_point{};
            const bool recording = recorder_.writing();
            recorder_.afterFrame(engine_, delta, width, engine_.app.screenPixelHeight());
            if (recording && !recorder_.writing()) recordingCutShort(err);
            clock_ += std::min(delta, vigil::Clock::kMaxFrame);
            game_.keepSettings(realDelta);
            if (engine_.app.quitRequested()) break;
            script_.runDue(clock_);
            if (sound_) {
                sound_->setVolumes(engine_.settings.musicVolume, engine_.settings.effectsVolume,
                                   engine_.settings.musicOn);
                sound_->update(engine_.world);
            }
            window_.present(screen_.draw());
            if (measuring)
                workbench_.frameTook(std::chrono::duration<double>(frameEnded - frameBegan).count(),
                                     std::chrono::duration<double>(Clock::now() - frameEnded).count());
            if (engine_.world.sceneName() != trimmedAfter_) {
                // Reading a scene, its templates, art and sounds leaves freed memory that the
                // allocator keeps resident: give it back once the scene shows.
                trimmedAfter_ = engine_.world.sceneName();
                malloc_trim(0);
            }
            if (!shownFirst_) {
                shownFirst_ = true;
                const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
                engine_.log.info("first frame shown " + std::to_string(std::lround(ms)) + " ms after the run began");
            }
            window_.pace();
        }
        game_.keepSettings(0, true);
        // A run that ends before its sound is ready waits for it all the same (the future does on
        // its way out); its lines, a sound file that does not read among them, go to the log.
        if (opening_.valid()) {
            opening_.wait();
            takeSound();
        }
        const struct mallinfo2 heap = mallinfo2();
        engine_.log.info("memory at the end: heap in use " + std::to_string((heap.uordblks + heap.hblkhd) / 1024) +
                         " KB");
        if (recorder_.writing()) stopRecording(err);
        for (const auto& f : script_.failures()) err << f << "\n";
        for (const auto& file : script_.unwrittenShots()) err << "vigil: cannot write the screenshot " << file << "\n";
        if (script_.failed()) return 1;
        return script_.unwrittenShots().empty() ? 0 : 2;
    }

private:
    // F9: the session so far into a new file and on from there, or the file closed.
    void toggleRecording(std::ostream& err) {
        if (recorder_.writing()) {
            stopRecording(err);
            return;
        }
        std::string error;
        if (!recorder_.startFile(newRecordingFile(userFolder_), error)) {
            log_.error("cannot record the session: " + error);
            engine_.notices.post("CANNOT RECORD: SEE THE LOG", 4);
            return;
        }
        recordingStarted(true);
    }

    void recordingStarted(bool byKey) {
        log_.info("recording the session to " + recorder_.file().string());
        engine_.notices.hold("recording", byKey ? "RECORDING (F9 STOPS)" : "RECORDING");
    }

    void stopRecording(std::ostream& err) {
        recorder_.stopFile(engine_);
        if (!recorder_.failure().empty()) return recordingCutShort(err);
        engine_.notices.release("recording");
        std::string name = recorder_.file().filename().string();
        for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        engine_.notices.post("RECORDING SAVED: " + name, 5);
        log_.info("the recording is in " + recorder_.file().string() + " (replay: vigil --headless --replay FILE)");
        err << "vigil: the session is recorded in " << shownPath(recorder_.file()) << "\n";
    }

    // A write of the recording failed: the file keeps what it had, and the player hears of it.
    void recordingCutShort(std::ostream& err) {
        engine_.notices.release("recording");
        engine_.notices.post("RECORDING CUT SHORT: SEE THE LOG", 5);
        log_.error("the recording " + recorder_.failure());
        err << "vigil: the recording " << recorder_.failure() << "\n";
    }

    // F12: at the window's scale and at 1x beside it, and a word on screen either way.
    void takeScreenshot() {
        const int scale = std::max(1, static_cast<int>(window_.layout().scale));
        const bool saved = screen_.playerScreenshot(newScreenshotFile(userFolder_), scale);
        engine_.notices.post(saved ? "SAVED SCREENSHOT" : "SCREENSHOT NOT SAVED");
    }

    void takeSound() {
        using namespace std::chrono_literals;
        if (!opening_.valid() || opening_.wait_for(0s) != std::future_status::ready) return;
        sound_ = opening_.get();
        for (const std::string& line : soundLog_.lines()) {
            const auto colon = line.find(": ");
            const std::string_view level = std::string_view(line).substr(0, colon);
            const std::string_view text = std::string_view(line).substr(colon + 2);
            engine_.log.write(level == "error"     ? LogLevel::Error
                              : level == "warning" ? LogLevel::Warning
                              : level == "debug"   ? LogLevel::Debug
                                                   : LogLevel::Info,
                              text);
        }
        if (sound_)
            sound_->logTo(engine_.log);
        else
            engine_.notices.hold("sound", "NO SOUND DEVICE"); // for the whole run: the mark stays
    }

    std::chrono::steady_clock::time_point started_;
    Game& game_;
    Engine& engine_;
    Window& window_;
    fs::path userFolder_;
    Log& log_;
    SessionRecorder& recorder_;
    std::optional<fs::path> recordTo_;
    GameScreen screen_;
    Workbench workbench_;
    Log soundLog_;
    std::future<std::unique_ptr<SoundOutput>> opening_;
    std::unique_ptr<SoundOutput> sound_;
    ScriptPlayer script_;
    double clock_ = 0;
    bool shownFirst_ = false;
    std::string trimmedAfter_; // the scene after whose first frame freed memory was last given back
};

} // namespace

int runWindowed(const GameOptions& gameOptions, const WindowRunOptions& options, std::ostream& err) {
    const auto started = std::chrono::steady_clock::now();
    const fs::path userFolder = userDataFolder();
    GameOptions g = gameOptions;
    g.logFile = newLogFile(userFolder);
    g.videoPacing = VideoPacing::RealTime;
    std::string failure;
    bool noDisplay = false;
    int code = 0;
    std::string logFile;
    {
        auto app = std::make_unique<SdlApplication>();
        SdlApplication& sdlApp = *app;
        Game game(g, std::move(app));
        // Named only when it is there: with a home that cannot be written there is none.
        logFile = game.log().file();
        if (!logFile.empty()) game.log().info("log file: " + logFile);
        std::string error;
        auto window = Window::open(windowFromSettings(game.engine().settings), error);
        if (!window) {
            noDisplay = error == Window::kNoDisplay;
            // Without a display the run ends with its one terminal line below; the file keeps it.
            if (noDisplay) game.log().quiet(true);
            game.log().error(error);
            failure = error;
        } else {
            // The first scene reads the screen's size as it wakes.
            sdlApp.attach(window.get());
            game.engine().world.setScreenWidth(static_cast<float>(window->layout().virtualWidth));
            // The session is kept from before its first scene, so that F9 can record it whole, with
            // what the films and adverts answer when the machine gets to them.
            auto answers = std::make_shared<AnswerLog>();
            Engine& engine = game.engine();
            engine.video = recordingVideo(std::move(engine.video), answers);
            engine.ads = recordingAds(std::move(engine.ads), answers);
            SessionRecorder recorder(g.seed, g.startScene, static_cast<float>(window->layout().virtualWidth),
                                     sdlApp.screenPixelHeight(), engine.settings, game.store().entries(), answers);
            const bool booted = game.boot();
            recorder.afterBoot();
            if (!booted)
                failure = game.bootFailure();
            else {
                WindowRun run(game, *window, options, g.dataDir, userFolder, started, recorder);
                if (!run.artLoaded())
                    failure = "its art does not read: " + run.artError();
                else
                    code = run.go(err);
            }
            sdlApp.attach(nullptr);
        }
    } // the game's log is complete on disk from here
    if (failure.empty()) return code;
    // Without a display there is nowhere to show a box, and the terminal line says it all.
    if (noDisplay) {
        err << "vigil: " << failure << "\n";
        return 2;
    }
    const std::string logLine = logFile.empty() ? "No log file could be written (" + shownPath(*g.logFile) + ")."
                                                : "The log is in " + shownPath(logFile);
    const std::string message = "Vigil could not start: " + failure + ".\n" + logLine;
    err << "vigil: " << message << "\n";
    showErrorBox(message);
    return 2;
}

} // namespace vigil
