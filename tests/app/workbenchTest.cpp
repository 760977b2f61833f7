// The designer's workbench in a real window: a scene file edited while the game runs shows in
// it, a broken edit keeps the old scene and says what is wrong, and the F3 overlay draws.

#include "app/workbench.hpp"

#include "app/game.hpp"
#include "app/gameScreen.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/widgets.hpp"
#include "runSupport.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vigil::test {

namespace {

namespace fs = std::filesystem;
const fs::path kData = VIGIL_GAME_DATA_DIR;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// A program of the test's, its output into a file; ended when the test is done with it.
class Child {
public:
    Child(std::vector<std::string> args, const fs::path& output, std::vector<std::string> env = {}) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = std::move(env);
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    /// The exit status, waiting at most `seconds`; -1 if it is still running then.
    int wait(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

bool waitFor(const fs::path& file, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // written whole
    return true;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const auto i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Picture load(const fs::path& file) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
    if (data) p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    stbi_image_free(data);
    return p;
}

// The rows where the error's panel lies: mostly dark red.
int redRows(const Picture& p) {
    int rows = 0;
    for (int y = 0; y < p.height; ++y) {
        int red = 0;
        for (int x = 0; x < p.width; ++x) {
            const auto c = p.at(x, y);
            red += c[0] > 60 && c[0] < 140 && c[1] < 40 && c[2] < 40;
        }
        rows += red > p.width / 2;
    }
    return rows;
}

} // namespace

// A reload in a fight: the scene restarts on the new data with everything the game holds kept
// and running, not paused; a template or a picture that does not read changes nothing and says
// which file; a change on disk is seen by itself.
TEST(Workbench, AReloadRestartsTheSceneWithTheProgressKeptAndABadFileChangesNothing) {
    TempDir dir;
    fs::copy(kData, dir / "data", fs::copy_options::recursive);
    GameOptions g;
    g.dataDir = dir / "data";
    g.memoryStore = true;
    g.startScene = "scene_1";
    g.quietLog = true;
    Game game(g);
    ASSERT_TRUE(game.boot());
    Engine& e = game.engine();
    for (int i = 0; i < 120; ++i) e.world.frame(1.0 / 60);
    HeroVariables* hv = e.world.findAny("HeroVariables")->get<HeroVariables>();
    hv->coins = hv->current_coins = 1234;
    const auto stored = e.store.entries();
    GameScreen screen(e.world, g.dataDir / "art", game.log());
    Workbench bench(game, screen, g.dataDir, false);

    const fs::path scene = g.dataDir / "scenes" / "scene_1.json";
    const std::string original = readBytes(scene);
    const std::string marker = "\"set\": {";
    ASSERT_NE(original.find(marker), std::string::npos);
    auto withSet = [&](const std::string& line) {
        std::string t = original;
        t.replace(t.find(marker), marker.size(), marker + "\n    " + line);
        return t;
    };
    dir.write("data/scenes/scene_1.json", withSet("\"Hero:Sprite\": { \"flipX\": true },"));
    e.clock.setTimeScale(0); // a window had paused the game
    bench.reloadAll();
    ASSERT_EQ(bench.error(), "");
    EXPECT_EQ(e.world.sceneName(), "scene_1");
    ASSERT_NE(e.world.find("Hero"), nullptr);
    EXPECT_TRUE(e.world.find("Hero")->get<Sprite>()->flipX);
    EXPECT_EQ(e.world.findAny("HeroVariables")->get<HeroVariables>(), hv);
    EXPECT_EQ(hv->current_coins, 1234);
    EXPECT_EQ(e.store.entries().size(), stored.size());
    EXPECT_EQ(e.clock.timeScale(), 1);
    for (int i = 0; i < 120; ++i) e.world.frame(1.0 / 60);

    // A template and then a picture that do not read: the same scene objects run on.
    const SceneObject* hero = e.world.find("Hero");
    for (const auto& [file, text] : {std::pair{"data/prefabs/enemy_slime.json", "{ \"name\": "},
                                     std::pair{"data/art/cues.txt", "picture cue_broken 2x2\n??\n"}}) {
        const std::string good = readBytes(dir / file);
        ASSERT_FALSE(good.empty()) << file;
        dir.write(file, text);
        bench.reloadAll();
        EXPECT_NE(bench.error().find(fs::path(file).filename().string()), std::string::npos) << bench.error();
        EXPECT_EQ(e.world.find("Hero"), hero);
        for (int i = 0; i < 120; ++i) e.world.frame(1.0 / 60);
        dir.write(file, good);
    }

    // Mended on disk, and seen without a key: the next look after the save has settled.
    dir.write("data/scenes/scene_1.json", original);
    for (int i = 0; i < 100 && !bench.error().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        bench.beforeFrame();
    }
    EXPECT_EQ(bench.error(), "");
    EXPECT_FALSE(e.world.find("Hero")->get<Sprite>()->flipX);
}

// The balance values are data like the rest: an edit of balance.json is in the game at the next
// reload (the scene restarts on it), and one that does not read keeps the values the game had.
TEST(Workbench, TheBalanceValuesReloadAndABrokenFileKeepsTheOldOnes) {
    TempDir dir;
    fs::copy(kData, dir / "data", fs::copy_options::recursive);
    GameOptions g;
    g.dataDir = dir / "data";
    g.memoryStore = true;
    g.startScene = "scene_1";
    g.quietLog = true;
    Game game(g);
    ASSERT_TRUE(game.boot());
    Engine& e = game.engine();
    for (int i = 0; i < 60; ++i) e.world.frame(1.0 / 60);
    GameScreen screen(e.world, g.dataDir / "art", game.log());
    Workbench bench(game, screen, g.dataDir, false);
    const auto shipped = balanceOf(e).prices.attribute.plus;

    const std::string original = readBytes(g.dataDir / "balance.json");
    const std::string from = "\"attribute\": { \"t\": 4, \"plus\": " + std::to_string(shipped) + " }";
    ASSERT_NE(original.find(from), std::string::npos);
    std::string cheaper = original;
    cheaper.replace(cheaper.find(from), from.size(),
                    "\"attribute\": { \"t\": 4, \"plus\": " + std::to_string(shipped + 5) + " }");
    dir.write("data/balance.json", cheaper);
    bench.reloadAll();
    ASSERT_EQ(bench.error(), "");
    EXPECT_EQ(balanceOf(e).prices.attribute.plus, shipped + 5);

    dir.write("data/balance.json", "{ \"prices\": ");
    game.log().capture(true);
    bench.reloadAll();
    EXPECT_NE(bench.error().find("balance.json"), std::string::npos) << bench.error();
    EXPECT_EQ(balanceOf(e).prices.attribute.plus, shipped + 5);
    // The same fault in the log as on the screen (it was on the screen alone).
    const auto& lines = game.log().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind("error: ", 0) == 0 && l.find(bench.error()) != std::string::npos;
    })) << ::testing::PrintToString(lines);
    game.log().capture(false);

    // Mended on disk, and seen without a key.
    dir.write("data/balance.json", original);
    for (int i = 0; i < 100 && !bench.error().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        bench.beforeFrame();
    }
    EXPECT_EQ(bench.error(), "");
    EXPECT_EQ(balanceOf(e).prices.attribute.plus, shipped);
}

// A scene file edited while the window runs: the next screenshot shows it, with what the game
// held kept; then an edit that does not read leaves the scene as it was and the error on the
// screen, naming the file, the object and the field, and in the log. The session's recording
// ends at the reload.
TEST(Workbench, ASceneEditedOnDiskShowsInTheWindowAndABrokenOneKeepsTheOldScene) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb)";
    TempDir dir;
    fs::copy(kData, dir / "data", fs::copy_options::recursive);
    const fs::path scene = dir / "data" / "scenes" / "scene_enter.json";
    const std::string original = readBytes(scene);
    // A display of its own: Xvfb takes the first free number and says which.
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    Child x({"Xvfb", "-displayfd", std::to_string(told[1]), "-screen", "0", "640x480x24", "-nolisten", "tcp"},
            dir / "xvfb.log");
    ::close(told[1]);
    std::string number;
    char digit = 0;
    while (::read(told[0], &digit, 1) == 1 && digit != '\n') number += digit;
    ::close(told[0]);
    ASSERT_FALSE(number.empty()) << readBytes(dir / "xvfb.log");
    const std::string display = ":" + number;

    const fs::path before = dir / "before.png", after = dir / "after.png", broken = dir / "broken.png";
    const std::string script = "at 1 screenshot " + before.string() +
                               "\nat 3.5 expect text NewGameBtn NEW QUEST\n"
                               "at 3.5 screenshot " +
                               after.string() +
                               "\nat 6 expect text NewGameBtn NEW QUEST\n"
                               "at 6 screenshot " +
                               broken.string() + "\nat 6.5 quit\n";
    dir.write("script.txt", script);
    // Under the leak checker: what the X11 back end's D-Bus keeps to the end is the system's.
    const std::string suppressions = dir.write("lsan.txt", "leak:libdbus-1.so\n");
    const fs::path recording = dir / "session.vrec";
    Child game({VIGIL_BINARY, "--data", (dir / "data").string(), "--save", (dir / "save.db").string(), "--scene",
                "scene_enter", "--mute", "--window", "320x288", "--script", (dir / "script.txt").string(), "--record",
                recording.string()},
               dir / "game.log",
               {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "LSAN_OPTIONS=suppressions=" + suppressions,
                "XDG_DATA_HOME=" + (dir / "home").string(), "XDG_CONFIG_HOME=" + (dir / "config").string()});

    ASSERT_TRUE(waitFor(before, 30)) << readBytes(dir / "game.log");
    // Saved as an editor does: a new file renamed over the old.
    auto save = [&](const std::string& text) {
        dir.write("data/scenes/.scene_enter.json.new", text);
        fs::rename(dir / "data" / "scenes" / ".scene_enter.json.new", scene);
    };
    const std::string marker = "\"set\": {";
    ASSERT_NE(original.find(marker), std::string::npos);
    std::string edited = original;
    edited.replace(edited.find(marker), marker.size(),
                   marker + "\n    \"NewGameBtn:TextLabel\": { \"text\": \"NEW QUEST\" },");
    save(edited);
    ASSERT_TRUE(waitFor(after, 30)) << readBytes(dir / "game.log");
    std::string bad = original;
    bad.replace(bad.find(marker), marker.size(), marker + "\n    \"NewGameBtn:TextLabel\": { \"txet\": \"NEW\" },");
    save(bad);
    ASSERT_TRUE(waitFor(broken, 30)) << readBytes(dir / "game.log");
    EXPECT_EQ(game.wait(30), 0) << readBytes(dir / "game.log");

    const std::string log = readBytes(dir / "game.log");
    EXPECT_NE(log.find("reloaded scenes/scene_enter.json: scene \"scene_enter\" restarted"), std::string::npos) << log;
    // The fault as the reader says it, once in the log and once on the screen.
    const auto line = log.find("[error] scene_enter.json");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string fault = log.substr(line + 8, log.find('\n', line) - line - 8);
    EXPECT_NE(fault.find("NewGameBtn"), std::string::npos) << fault;
    EXPECT_NE(fault.find("txet"), std::string::npos) << fault;
    EXPECT_NE(log.find("the game runs on with the data it had"), std::string::npos) << log;

    // A replay plays the data as it is then and restarts nothing: the session's recording ends at
    // the reload, and replays as it went up to it (one that went on past it never could).
    EXPECT_NE(log.find("the recording ends at the reload of the data"), std::string::npos) << log;
    dir.write("data/scenes/scene_enter.json", original);
    const auto replayed = vigilRun({"--headless", "--data", (dir / "data").string(), "--replay", recording.string()});
    EXPECT_EQ(replayed.code, 0) << replayed.out << replayed.err;

    const Picture a = load(before), b = load(after), c = load(broken);
    ASSERT_GT(a.width, 0);
    ASSERT_EQ(a.width, b.width);
    EXPECT_NE(a.rgb, b.rgb);
    EXPECT_EQ(redRows(a), 0);
    EXPECT_EQ(redRows(b), 0);
    EXPECT_GE(redRows(c), 12) << "the error's panel";
    if (const char* keep = std::getenv("VIGIL_KEEP_SHOTS"))
        for (const fs::path& f : {before, after, broken})
            fs::copy_file(f, fs::path(keep) / f.filename(), fs::copy_options::overwrite_existing);
}

// F3's overlay over a fight, from the first frame with --overlay: the frame graph, the pools,
// the store and the bodies' outlines, in the pixel font. The picture is kept for a look.
TEST(Workbench, TheOverlayDrawsOverTheFight) {
    TempDir dir;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    const fs::path plain = dir / "plain.png", shown = dir / "overlay.png";
    auto run = [&](const fs::path& shot, std::vector<std::string> more) {
        std::vector<std::string> args = {
            "--data",
            kData.string(),
            "--save",
            (dir / "save.db").string(),
            "--scene",
            "scene_1",
            "--mute",
            "--script",
            dir.write("script.txt", "every 0.2 invoke Hero regularAttack from 0.5 until 30\n"
                                    "at 2.5 screenshot " +
                                        shot.string() + "\nat 2.6 quit\n")};
        args.insert(args.end(), more.begin(), more.end());
        return vigilRun(args);
    };
    const auto a = run(plain, {}), b = run(shown, {"--overlay"});
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    const Picture p = load(plain), o = load(shown);
    ASSERT_EQ(p.width, o.width);
    // The panel darkens the top left; the rest of the screen is the fight's own.
    auto darkness = [](const Picture& pic, int x0, int y0, int x1, int y1) {
        long sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto c = pic.at(x, y);
                sum += c[0] + c[1] + c[2];
            }
        return static_cast<double>(sum) / ((x1 - x0) * (y1 - y0));
    };
    EXPECT_LT(darkness(o, 0, 40, 60, 80), darkness(p, 0, 40, 60, 80) * 0.7);
    // The graph's bars, in the drawing's orange, under the first two lines.
    int orange = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 0; x < 124; ++x) {
            const auto c = o.at(x, y);
            orange += c[0] > 200 && c[1] > 120 && c[1] < 190 && c[2] < 110;
        }
    EXPECT_GT(orange, 20);
    if (const char* keep = std::getenv("VIGIL_KEEP_SHOTS"))
        fs::copy_file(shown, fs::path(keep) / "overlay.png", fs::copy_options::overwrite_existing);
}

} // namespace vigil::test
