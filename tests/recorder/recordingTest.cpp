#include "recorder/recording.hpp"

#include "app/game.hpp"
#include "app/runSupport.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "state/progressFormat.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace vigil::test {

namespace {

const std::filesystem::path kData = VIGIL_GAME_DATA_DIR;

// A session as the window plays it: uneven frame times, taps where a finger would put them (on
// the title's continue, then on the field), a change of the window's shape, a focus loss, all
// through the engine's input path. F9 is pressed half a minute in: the file still holds the
// session from its first frame.
struct Session {
    std::filesystem::path file;
    std::vector<Store::Entry> finalStore;
};

Session playAndRecord(const TempDir& dir) {
    GameOptions g;
    g.dataDir = kData;
    g.savePath = dir / "save.db";
    g.seed = 7;
    g.quietLog = true;
    {
        // The session starts from a save with some progress in it: stage 3, in scene_2.
        Log quiet;
        quiet.quiet(true);
        auto seed = openSaveStore(dir / "save.db", quiet, &progressFormat());
        Store::Group whole(*seed);
        writeInitialRecord(*seed, kTagValid);
        seed->setInt("cutscene", 1);
        seed->setString("currentStage", "scene_2");
        seed->setInt("stageNum", 3);
        seed->setInt("currentCoins", 40);
        seed->setInt("strLvl", 2);
    }
    Game game(g);
    Engine& e = game.engine();
    // As the window does: what the intro film and the adverts answer is written down too.
    auto answers = std::make_shared<AnswerLog>();
    e.video = recordingVideo(std::move(e.video), answers);
    e.ads = recordingAds(std::move(e.ads), answers);
    SessionRecorder recorder(g.seed, "", 160, 720, e.settings, game.store().entries(), answers);
    EXPECT_TRUE(game.boot());
    recorder.afterBoot();
    Session s{dir / "rec" / "session.vrec", {}};
    double t = 0;
    float width = 160;
    for (int frame = 0; frame < 75 * 60; ++frame) {
        // Frame times wander as a real display's do.
        const double step = 1.0 / 60 + 0.004 * std::sin(frame * 0.7);
        if (frame == 30 * 60) {
            std::string error;
            EXPECT_TRUE(recorder.startFile(s.file, error)) << error;
        }
        if (frame == 50 * 60) width = 216, e.input.queueFocusLost();
        if (std::fmod(t, 0.25) < step) {
            if (t > 10 && t < 12)
                e.input.queueTap({80, 80}); // continue, once the intro film is over
            else if (t >= 14)
                e.input.queueTap({100, 60}); // the attack control
        }
        e.world.setScreenWidth(width);
        e.world.frame(step);
        recorder.afterFrame(e, step, width, 720);
        t += step;
    }
    recorder.stopFile(e);
    s.finalStore = game.store().entries();
    return s;
}

nlohmann::json asJson(const std::vector<Store::Entry>& entries) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& e : entries) {
        if (const auto* i = std::get_if<std::int32_t>(&e.value))
            j[e.key] = *i;
        else
            j[e.key] = std::get<std::string>(e.value);
    }
    return j;
}

} // namespace

TEST(Recording, ASessionReplaysToTheSameHashesAndStoreAndChangedDataStopsAtTheFirstSecondThatDiffers) {
    TempDir dir;
    const Session s = playAndRecord(dir);
    std::string error;
    std::ifstream in(s.file);
    std::stringstream text;
    text << in.rdbuf();
    const auto rec = Recording::parse(text.str(), error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->frames.size(), 75u * 60);
    EXPECT_GE(rec->checks.size(), 70u);
    EXPECT_EQ(rec->seed, 7u);
    std::size_t filmAnswers = rec->bootAnswers.size();
    for (const auto& f : rec->frames) filmAnswers += f.answers.size();
    EXPECT_GT(filmAnswers, 100u); // the intro film, asked every frame while it plays
    EXPECT_TRUE(std::filesystem::exists(SessionRecorder::saveCopy(s.file)));

    const auto report = (dir / "replay.json").string();
    auto r = vigilRun({"--headless", "--data", kData.string(), "--replay", s.file.string(), "--report", report});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("the replay went as recorded"), std::string::npos) << r.out;
    const auto played = readJson(report);
    EXPECT_EQ(played["store"], asJson(s.finalStore));
    EXPECT_EQ(played["store"]["strLvl"], 2);     // from the save it started with
    EXPECT_GT(played["store"]["kill_count"], 0); // and it fought
    // Replaying leaves the save copy as it was: it can be played again and again.
    r = vigilRun({"--headless", "--data", kData.string(), "--replay", s.file.string()});
    EXPECT_EQ(r.code, 0) << r.err;

    // The same session against a slime with one more HP: it goes another way once the first
    // slime is struck, and the replay stops there, naming the second.
    const auto changed = dir / "data";
    std::filesystem::copy(kData, changed, std::filesystem::copy_options::recursive);
    {
        const auto file = changed / "prefabs" / "enemy_slime.json";
        std::ifstream f(file);
        auto j = nlohmann::json::parse(f);
        bool done = false;
        for (auto& c : j["components"])
            if (c["class"] == "enemyBehavior") c["defaultHp"] = c["defaultHp"].get<int>() + 1, done = true;
        ASSERT_TRUE(done);
        std::ofstream(file) << j.dump(2);
    }
    r = vigilRun({"--headless", "--data", changed.string(), "--replay", s.file.string()});
    EXPECT_EQ(r.code, 1);
    const auto at = r.err.find("replay: second ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const int second = std::stoi(r.err.substr(at + 15));
    EXPECT_GT(second, 6); // the fight began after the title
    EXPECT_LT(second, 75);
    EXPECT_NE(r.err.find("differs from the recording"), std::string::npos) << r.err;
}

namespace {

// A short session from a fresh save, recorded from its first frame into `file`; its text.
std::string recordShort(const TempDir& dir, const std::filesystem::path& file, int seconds) {
    GameOptions g;
    g.dataDir = kData;
    g.savePath = dir / "save.db";
    g.seed = 3;
    g.quietLog = true;
    Game game(g);
    Engine& e = game.engine();
    auto answers = std::make_shared<AnswerLog>();
    e.video = recordingVideo(std::move(e.video), answers);
    e.ads = recordingAds(std::move(e.ads), answers);
    SessionRecorder recorder(g.seed, "", 160, 720, e.settings, game.store().entries(), answers);
    EXPECT_TRUE(game.boot());
    recorder.afterBoot();
    std::string error;
    EXPECT_TRUE(recorder.startFile(file, error)) << error;
    for (int frame = 0; frame < seconds * 60; ++frame) {
        e.world.frame(1.0 / 60);
        recorder.afterFrame(e, 1.0 / 60, 160, 720);
    }
    recorder.stopFile(e);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// A recording's own file name may hold spaces, a percent sign or letters beyond ASCII (F9 names
// it after nothing the player chose, but --record takes any name): its save copy is found again.
TEST(Recording, ARecordingWithAnyFileNameFindsItsSaveCopy) {
    TempDir dir;
    for (const std::string name : {"my session.vrec", "100% \xc3\xa9t\xc3\xa9.vrec"}) {
        const auto file = dir / name;
        std::string error;
        const auto rec = Recording::parse(recordShort(dir, file, 3), error);
        ASSERT_TRUE(rec) << error;
        EXPECT_EQ(rec->save, SessionRecorder::saveCopy(file).filename().string());
        const auto r = vigilRun({"--headless", "--data", kData.string(), "--replay", file.string()});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_NE(r.out.find("the replay went as recorded"), std::string::npos) << r.out;
    }
}

// A session that ends in a crash or a kill leaves its recording without the end line, and its
// last write may stop anywhere, in a frame's line or a hash's: the replay plays what is whole,
// says the store at the end was not compared, and never calls the cut a divergence.
TEST(Recording, ARecordingCutOffAnywhereReplaysWhatItHas) {
    TempDir dir;
    const std::string whole = recordShort(dir, dir / "whole.vrec", 4);
    const std::size_t endLine = whole.rfind("\nend ") + 1;
    const std::size_t lastHash = whole.rfind("\nh ") + 1;
    const std::size_t lastFrame = whole.rfind("\nf ", lastHash - 1) + 1;
    ASSERT_LT(lastFrame, lastHash);
    // Where the write stopped: in the end line, in the last hash line, in a frame's time step
    // and in its answers, just after a whole line.
    for (const std::size_t cut : {whole.size() - 1, endLine + 4, lastHash + 3, lastHash + 12, lastFrame + 5,
                                  whole.find(" v ", lastFrame) + 4, lastFrame}) {
        ASSERT_LT(cut, whole.size());
        const auto file = dir / "cut.vrec";
        std::filesystem::copy_file(SessionRecorder::saveCopy(dir / "whole.vrec"), SessionRecorder::saveCopy(file),
                                   std::filesystem::copy_options::overwrite_existing);
        std::string text = whole.substr(0, cut);
        const auto at = text.find("save whole.vrec.save.db");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 23, "save cut.vrec.save.db");
        dir.write("cut.vrec", text);
        const auto r = vigilRun({"--headless", "--data", kData.string(), "--replay", file.string()});
        EXPECT_EQ(r.code, 0) << "cut at " << cut << " of " << whole.size() << ": " << r.err;
        EXPECT_NE(r.out.find("no end line"), std::string::npos) << r.out;
    }
}

// A full disk part-way through a recording (here a limit on the size of files the process may
// write): the recorder closes the file, says why, and what the file holds replays.
TEST(Recording, AWriteThatFailsClosesTheRecordingAndSaysWhy) {
    TempDir dir;
    GameOptions g;
    g.dataDir = kData;
    g.memoryStore = true;
    g.seed = 3;
    g.quietLog = true;
    Game game(g);
    Engine& e = game.engine();
    auto answers = std::make_shared<AnswerLog>();
    e.video = recordingVideo(std::move(e.video), answers);
    e.ads = recordingAds(std::move(e.ads), answers);
    SessionRecorder recorder(g.seed, "", 160, 720, e.settings, game.store().entries(), answers);
    ASSERT_TRUE(game.boot());
    recorder.afterBoot();
    const auto file = dir / "full.vrec";
    std::string error;
    ASSERT_TRUE(recorder.startFile(file, error)) << error;
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    small.rlim_cur = std::filesystem::file_size(file) + 3000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int frame = 0; frame < 10 * 60; ++frame) {
        e.world.frame(1.0 / 60);
        recorder.afterFrame(e, 1.0 / 60, 160, 720);
    }
    const bool writingOnAFullDisk = recorder.writing();
    recorder.stopFile(e);
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(writingOnAFullDisk);
    EXPECT_NE(recorder.failure().find("cannot write"), std::string::npos) << recorder.failure();
    const auto r = vigilRun({"--headless", "--data", kData.string(), "--replay", file.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("no end line"), std::string::npos) << r.out;
    // A new file starts clean.
    ASSERT_TRUE(recorder.startFile(dir / "again.vrec", error)) << error;
    recorder.stopFile(e);
    EXPECT_EQ(recorder.failure(), "");
}

// A recording that cannot start leaves nothing behind, and one that fails at its start does not
// cost an earlier recording of the same name: both files are put in place only once it runs.
TEST(Recording, ARecordingThatCannotStartLeavesNoFileAndKeepsTheOneItWouldReplace) {
    TempDir dir;
    namespace fs = std::filesystem;
    const auto file = dir / "kept.vrec";
    const std::string kept = recordShort(dir, file, 2);
    const std::string keptCopy = readBytes(SessionRecorder::saveCopy(file));
    ASSERT_FALSE(kept.empty());
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();

    GameOptions g;
    g.dataDir = kData;
    g.memoryStore = true;
    g.quietLog = true;
    Game game(g);
    Engine& e = game.engine();
    game.store().setInt("stageNum", 9); // a start with something to copy
    SessionRecorder recorder(g.seed, "", 160, 720, e.settings, game.store().entries(), nullptr);
    ASSERT_TRUE(game.boot());
    recorder.afterBoot();
    for (int frame = 0; frame < 60; ++frame) {
        e.world.frame(1.0 / 60);
        recorder.afterFrame(e, 1.0 / 60, 160, 720);
    }
    // A folder that cannot be made (a file is in the way).
    dir.write("plain", "a file");
    std::string error;
    EXPECT_FALSE(recorder.startFile(dir / "plain" / "new.vrec", error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
    EXPECT_FALSE(recorder.writing());
    // What is not a plain file at the name is refused, never replaced by the recording (a pipe,
    // here; a device such as /dev/full was replaced by a file); its save copy's name too.
    ASSERT_EQ(::mkfifo((dir / "pipe.vrec").c_str(), 0600), 0);
    EXPECT_FALSE(recorder.startFile(dir / "pipe.vrec", error));
    EXPECT_NE(error.find("pipe.vrec is a pipe, not a plain file"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.vrec"));
    std::filesystem::create_directory(dir / "taken.vrec.save.db");
    EXPECT_FALSE(recorder.startFile(dir / "taken.vrec", error));
    EXPECT_NE(error.find("taken.vrec.save.db is a folder"), std::string::npos) << error;
    EXPECT_FALSE(recorder.writing());
    std::filesystem::remove(dir / "pipe.vrec");
    std::filesystem::remove(dir / "taken.vrec.save.db");

    // A disk that takes nothing more (a limit on the size of files the process may write): the
    // save copy and the file both fail at their start, over an earlier recording of that name.
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = was;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool started = recorder.startFile(file, error);
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(started);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(recorder.writing());

    EXPECT_TRUE(readBytes(file) == kept) << "the earlier recording is whole";
    EXPECT_TRUE(readBytes(SessionRecorder::saveCopy(file)) == keptCopy) << "and its save copy";
    auto after = listing();
    after.erase(std::remove(after.begin(), after.end(), "plain"), after.end());
    EXPECT_EQ(after, before) << "nothing new is left behind";

    // Where it can, the same recorder starts: the file replaces the earlier one whole.
    ASSERT_TRUE(recorder.startFile(file, error)) << error;
    recorder.stopFile(e);
    EXPECT_TRUE(readBytes(file) != kept);
    EXPECT_EQ(listing(), [&] {
        auto b = before;
        b.push_back("plain");
        std::sort(b.begin(), b.end());
        return b;
    }());

    // Through a link, the file it names is written and the link stays a link.
    std::filesystem::create_directory(dir / "kept");
    std::filesystem::create_symlink(dir / "kept" / "real.vrec", dir / "link.vrec");
    ASSERT_TRUE(recorder.startFile(dir / "link.vrec", error)) << error;
    recorder.stopFile(e);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.vrec"));
    EXPECT_EQ(readBytes(dir / "link.vrec").rfind("vigil-recording 1\n", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(SessionRecorder::saveCopy(dir / "kept" / "real.vrec")));
}

TEST(Recording, ABadRecordingIsAUsageErrorThatNamesItsLine) {
    TempDir dir;
    const std::string head = "vigil-recording 1\nseed 1\n";
    struct Case {
        std::string text, says;
    };
    const std::vector<Case> cases = {
        {"", "empty file"},
        {"vigil-recording 2\n", "version 2"},
        {"hello\n", "not a recording"},
        {head + "f -1\n", "time step"},
        {head + "f nan\n", "time step"},
        {head + "f 0.016 t 1\n", "two finite coordinates"},
        {head + "f 0.016 k sparkle\n", "no key"},
        {head + "f 0.016 x\n", "unknown event"},
        {head + "h 0 1 0123456789abcdef\nf 0.016\nh 5 1 0123456789abcdef\n", "follow its frame"},
        {head + "save ../../etc/passwd\n", "beside the recording"},
        {head + "save %2e%2e\n", "beside the recording"},
        {head + "save ..%2fsave.db\n", "beside the recording"},
        {head + "save a%00b\n", "beside the recording"},
        {head + "save %\n", "beside the recording"},
        {head + "f 0.016\nend 2 0123456789abcdef\n", "counts 2 frames"},
        {head + "f 0.016\nend 1 0123456789abcdef\nf 0.016\n", "after the end"},
        {head + "settings turbo=1\n", "unknown setting"},
        {head + "f 0.016 v z 1\n", "an answer is"},
        {head + "f 0.016\nboot v s 1\n", "before the first frame"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Recording::parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " said: " << error;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
    const auto bad = dir.write("bad.vrec", head + "f 0.016 k sparkle\n");
    auto r = vigilRun({"--headless", "--replay", bad});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    // A recording brings its own seed and save, and needs no window.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--headless", "--replay", bad, "--seed", "3"}, {"--replay", bad}, {"--headless", "--record", bad}}) {
        r = vigilRun(args);
        EXPECT_EQ(r.code, 2) << args.back();
    }
    // The save copy it names must be there.
    const auto lost = dir.write("lost.vrec", head + "save lost.vrec.save.db\nf 0.016\n");
    r = vigilRun({"--headless", "--data", kData.string(), "--replay", lost});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("save copy"), std::string::npos) << r.err;
}

} // namespace vigil::test
