/*
 * Turns the program's arguments into one run and its exit status. The words are first gathered
 * into one options record, and combinations that contradict each other, or outputs that would land
 * on an input, are refused there, before a game is built. The record then leads to a listing,
 * check or restore of the save, a replay of a recording, a headless run or a window; simulate
 * branches off before parsing, with its own arguments. Bad usage travels as an exception to a
 * single catch, while failures to read or start are written to the error stream where they occur
 * and returned as 2.
 */
#include "app/commandLine.hpp"

#include "app/game.hpp"
#include "app/gameScreen.hpp"
#include "app/headlessRunner.hpp"
#include "app/terminalLines.hpp"
#include "app/windowRunner.hpp"
#include "platform/core/fileText.hpp"
#include "platform/core/text.hpp"
#include "platform/core/userPaths.hpp"
#include "platform/core/world.hpp"
#include "platform/render/screenLayout.hpp"
#include "platform/settings/settingsFile.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "platform/video/video.hpp"
#include "recorder/recording.hpp"
#include "simulator/simulateCommand.hpp"
#include "state/progressFormat.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vigil {

namespace {

// Only --help prints this. Its defaults and limits are plain text, while the parser takes its own
// from the initial values of Options and from constants, so a change to either has to be made here
// too.
constexpr const char* kUsage = R"(Usage: vigil [OPTIONS]
       vigil --headless --seconds N [--script FILE] [--report FILE] [OPTIONS]
       vigil --headless --replay FILE [--report FILE]
       vigil save dump [--save PATH]
       vigil save check [--save PATH]
       vigil save restore [--save PATH]
       vigil simulate [--policy NAME] [--hours H] [--runs N] [--jobs J] [--out DIR] ...
       vigil simulate --compare A B [--out DIR]

Vigil: a knight holds the road while the scenery scrolls and enemies walk in.

Options:
  --save PATH      the save file (default: $XDG_DATA_HOME/vigil/save.db)
  --seed S         seed of the random numbers (default 1)
  --scene NAME     start in this scene, after the first scene has set the game up
  --data DIR       the game's data folder (default: $VIGIL_DATA, else the one it was built with)
  --headless       no window and no sound: a fixed frame time of 1/60 s
  --seconds N      with --headless: how many seconds to run (default 10)
  --script FILE    timed input and expectations, one action a line (headless or in the window)
  --report FILE    with --headless: write a JSON report of the run
  --screenshot-at T:FILE
                   at T seconds write a picture of the screen to FILE as PNG (repeatable)
  --window WxH     the window's size in pixels, at least 160x144, for this run (default: as
                   last left, else the largest that fits the screen)
  --width W        with --headless: the virtual screen's width, 160 to 320 (default 160)
  --fullscreen     start in full screen (F11 or Alt+Enter switches; F12 saves a screenshot)
  --video-host BASE
                   where the intro film is fetched from: an https:// address, an http://
                   address on this machine, or a folder (default: the game's own video/)
  --ads on|off     offer rewarded videos for the buffs (default on)
  --ads-video PATH the one film to show as the rewarded video
  --mute           no sound for this run
  --overlay        in the window: start with the debug overlay shown (F3 shows and hides
                   it; F5 reads the data folder again, as a change to it on disk does)
  --log-level L    the least level written to the terminal and the log file: debug, info,
                   warning or error (default info)
  --record FILE    in the window: record the session to FILE (F9 stops and starts recording)
  --replay FILE    with --headless: play a recording again, frame for frame, and stop with
                   exit status 1 at the first second that went another way
  --help, -h       show this text
  --version        show the version

The settings (volumes, sound switches, the window) are kept in
$XDG_CONFIG_HOME/vigil/settings.json; options given here last for the run only.

Exit status: 0 done, 1 an expectation, a save check, a save restore or a replay failed, 2 a
usage error or a game that could not start.
)";

// What the arguments said, before anything acts on it. An empty optional means the option was not
// given, which lets the later steps choose a default, leave the settings alone or refuse a
// combination.
struct Options {
    bool help = false, version = false, headless = false;
    std::optional<std::filesystem::path> save, script, report, data, record, replay;
    std::optional<std::string> scene;
    std::uint64_t seed = 1;
    // Tells an explicit `--seed 1` from the default of 1: a replay refuses the first and must
    // accept the second.
    bool seedGiven = false;
    double seconds = 10;
    // The words that are not options, in their order. Empty means that a game is to be run.
    std::vector<std::string> command; // "save dump" / "save check"
    // Time in seconds and file name, in the order given; the option may be repeated, and each use
    // adds one.
    std::vector<std::pair<double, std::string>> screenshots;
    bool fullscreen = false, mute = false, overlay = false;
    std::optional<std::pair<int, int>> window;
    std::optional<int> width; // of the virtual screen in a headless run
    std::optional<std::string> videoHost;
    std::optional<bool> ads;
    std::optional<std::filesystem::path> adsVideo;
    LogLevel logLevel = LogLevel::Info;
};

// Thrown while the arguments are parsed and caught in runArguments, which prints the message and
// returns 2. It does not derive from std::exception, so the second catch there would not stop one
// thrown later, during the run. The message may quote an argument as typed; control bytes are
// dealt with when it is printed.
struct UsageError {
    std::string message;
};

// Reads the whole text as a number or throws. std::from_chars ignores the locale and skips no
// leading blanks, and it gives an error for an empty text and for a value that T cannot hold.
template <class T> T parseNumber(const std::string& flag, const std::string& text) {
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both halves are needed: "160x" converts to 160 without an error, and only the pointer left
    // at the "x" shows that something followed the number.
    if (ec != std::errc{} || p != text.data() + text.size())
        throw UsageError{flag + " expects a number, not \"" + text + "\""};
    return v;
}

// A run longer than this is a typing slip, and its frame count would overflow long before
// floating point ran out.
constexpr double kLongestRun = 1e7;

// Seconds for --seconds and for the time of a screenshot, both ends of the range allowed.
double parseSeconds(const std::string& flag, const std::string& text) {
    const double v = parseNumber<double>(flag, text);
    // Written as a negated range because std::from_chars also accepts "nan" and "inf" for a
    // double. Each comparison with NaN is false, so the negation refuses it, where `v < 0 || v >
    // kLongestRun` would let it through.
    if (!(v >= 0 && v <= kLongestRun))
        throw UsageError{flag + " expects seconds from 0 to " + std::to_string(static_cast<long>(kLongestRun)) +
                         ", not \"" + text + "\""};
    return v;
}

// The virtual screen at one device pixel per pixel; a window smaller would cut the game off.
constexpr int kSmallestWidth = ScreenLayout::kMinVirtualWidth, kSmallestHeight = ScreenLayout::kVirtualHeight;
// The largest side accepted, itself included: 16384 passes and 16385 is a usage error.
constexpr int kLargestWindow = 16384;

// What a run writes is never what it reads, by any path: `--report save.db` or a screenshot over
// the script would destroy it, and a link or another spelling of the name must not get round it.
void refuseOutputsOverInputs(const Options& o) {
    using Path = std::filesystem::path;
    // Each path goes with the words that name it in the error message.
    std::vector<std::pair<std::string, Path>> reads, writes;
    const auto withSides = [](const Path& p) {
        // The file itself and the four names that can stand beside it, so save.db also brings
        // save.db-wal, save.db-shm, save.db-journal and save.db-log.
        std::vector<Path> all{p};
        for (const char* side : {"-wal", "-shm", "-journal", "-log"}) all.push_back(p.string() + side);
        return all;
    };
    // A replay starts from the copy kept with the recording and not from the player's save, so
    // that copy is what needs guarding here.
    if (o.replay) {
        reads.emplace_back("the recording", *o.replay);
        for (const Path& p : withSides(SessionRecorder::saveCopy(*o.replay))) reads.emplace_back("its save copy", p);
    } else {
        // Without --save the default save is still read, so it is guarded even when the arguments
        // never mention it.
        for (const Path& p : withSides(o.save.value_or(defaultSavePath()))) reads.emplace_back("the save", p);
    }
    if (o.script) reads.emplace_back("the script", *o.script);
    if (o.adsVideo) reads.emplace_back("the --ads-video film", *o.adsVideo);
    if (o.report) writes.emplace_back("--report", *o.report);
    for (const auto& [at, file] : o.screenshots) writes.emplace_back("--screenshot-at", file);
    // Recording writes two things, the session and a copy of the save, and both can collide with
    // an input.
    if (o.record) {
        writes.emplace_back("--record", *o.record);
        for (const Path& p : withSides(SessionRecorder::saveCopy(*o.record)))
            writes.emplace_back("--record's save copy", p);
    }
    // Every output is held against every input, and the first pair that names one file ends the
    // parse. Nothing has been opened for writing by then.
    for (const auto& [flag, out] : writes)
        for (const auto& [what, in] : reads)
            if (sameFile(out, in))
                throw UsageError{flag + " " + shownPath(out) + " is " + what + " (" + shownPath(in) +
                                 "): it would be written over; choose another file"};
}

// Reads the arguments from left to right, then judges the combinations once all of them are known,
// so the order in which options are typed does not matter to those rules. An option given twice
// keeps its last value, except --screenshot-at, which collects.
Options parse(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            // Moves the loop's own index past the value, so the loop does not see it as an option
            // of its own. The next argument is taken whatever it looks like: in `--scene --mute`
            // the scene is named "--mute".
            if (i + 1 >= argc) throw UsageError{a + " needs a value"};
            return argv[++i];
        };
        // An empty name is no file: left to the readers, `--save ""` played in memory with a blank name.
        auto path = [&]() -> std::filesystem::path {
            // Calls value(), so it too uses up one argument, and may be called only once for an
            // option.
            std::string v = value();
            if (v.empty()) throw UsageError{a + " needs a file name, not an empty text"};
            return v;
        };
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--headless")
            o.headless = true;
        else if (a == "--save")
            o.save = path();
        else if (a == "--script")
            o.script = path();
        else if (a == "--report")
            o.report = path();
        else if (a == "--data")
            o.data = path();
        else if (a == "--scene")
            o.scene = value();
        else if (a == "--seed")
            o.seed = parseNumber<std::uint64_t>(a, value()), o.seedGiven = true;
        else if (a == "--record")
            o.record = path();
        else if (a == "--replay")
            o.replay = path();
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--screenshot-at") {
            const std::string v = value();
            // The first colon divides the two parts, so the file name may hold more of them:
            // "2.5:a:b.png" is 2.5 seconds and the file "a:b.png". A missing time, as in ":a.png",
            // is refused by parseSeconds.
            const auto colon = v.find(':');
            if (colon == std::string::npos || colon + 1 == v.size())
                throw UsageError{a + " expects TIME:FILE, not \"" + v + "\""};
            o.screenshots.emplace_back(parseSeconds(a, v.substr(0, colon)), v.substr(colon + 1));
        } else if (a == "--window") {
            const std::string v = value();
            // "640x480" splits at index 3 into 640 and 480. In "640x480x2" the second part is
            // "480x2", which parseNumber refuses for its tail.
            const auto x = v.find('x');
            if (x == std::string::npos) throw UsageError{a + " expects WIDTHxHEIGHT, not \"" + v + "\""};
            const int w = parseNumber<int>(a, v.substr(0, x)), h = parseNumber<int>(a, v.substr(x + 1));
            if (w < kSmallestWidth || h < kSmallestHeight)
                throw UsageError{a + " " + v + " is too small: the game needs at least " +
                                 std::to_string(kSmallestWidth) + "x" + std::to_string(kSmallestHeight) + " pixels"};
            if (w > kLargestWindow || h > kLargestWindow)
                throw UsageError{a + " " + v + " is too large: at most " + std::to_string(kLargestWindow) +
                                 " pixels a side"};
            o.window = std::pair{w, h};
        } else if (a == "--mute")
            o.mute = true;
        else if (a == "--overlay")
            o.overlay = true;
        else if (a == "--log-level") {
            const std::string v = value();
            // Gives no level for a name it does not know, which becomes the usage error below.
            const auto level = logLevelFromName(v);
            if (!level) throw UsageError{a + " expects debug, info, warning or error, not \"" + v + "\""};
            o.logLevel = *level;
        } else if (a == "--width") {
            const int w = parseNumber<int>(a, value());
            if (w < ScreenLayout::kMinVirtualWidth || w > ScreenLayout::kMaxVirtualWidth)
                throw UsageError{a + " expects a width from " + std::to_string(ScreenLayout::kMinVirtualWidth) +
                                 " to " + std::to_string(ScreenLayout::kMaxVirtualWidth) + " virtual pixels"};
            o.width = w;
        } else if (a == "--seconds")
            o.seconds = parseSeconds(a, value());
        else if (a == "--video-host") {
            o.videoHost = value();
            // An empty answer means the address is accepted; otherwise it is the reason to show.
            // Checked here so that a mistyped host ends the program before a game starts.
            if (const std::string why = videoHostError(*o.videoHost); !why.empty())
                throw UsageError{a + " \"" + *o.videoHost + "\": " + why};
        } else if (a == "--ads") {
            const std::string v = value();
            if (v != "on" && v != "off") throw UsageError{a + " expects on or off, not \"" + v + "\""};
            o.ads = v == "on";
        } else if (a == "--ads-video")
            o.adsVideo = path();
        else if (!a.empty() && a[0] == '-')
            throw UsageError{"unknown option " + a};
        else
            o.command.push_back(a);
    }
    // A lone "save" fails on the count of words and is reported as unknown, as are extra words
    // after a valid pair. The check of the size comes first because the ones after it read both
    // words.
    if (!o.command.empty()) {
        if (o.command.size() != 2 || o.command[0] != "save" ||
            (o.command[1] != "dump" && o.command[1] != "check" && o.command[1] != "restore"))
            throw UsageError{"unknown command \"" + o.command[0] +
                             "\" (the commands are: save dump, save check, save restore)"};
        if (o.headless || o.script || o.report || o.scene)
            throw UsageError{"save " + o.command[1] + " takes only --save"};
    }
    if (!o.headless && o.report) throw UsageError{"--report needs --headless"};
    if (o.headless && (o.fullscreen || o.window))
        throw UsageError{"--fullscreen and --window need a window, not --headless"};
    if (!o.headless && o.width) throw UsageError{"--width needs --headless (a window takes its width from its shape)"};
    if (o.overlay && o.headless) throw UsageError{"--overlay needs a window: it draws over the window's frames"};
    if (o.record && o.headless)
        throw UsageError{"--record needs a window: a headless run is a replay of itself already"};
    if (o.replay && !o.headless) throw UsageError{"--replay needs --headless"};
    // A recording brings its own seed, save, scene, screen and time: nothing may stand in for them.
    if (o.replay && (o.script || o.seedGiven || o.save || o.scene || o.width || !o.screenshots.empty()))
        throw UsageError{"--replay takes only --report and --data: the recording holds the rest"};
    // The save commands never reach runGame, where these outputs are used. Their one way to write
    // over the save, a redirected standard output, is checked in runArguments.
    if (o.command.empty()) refuseOutputsOverInputs(o);
    return o;
}

// Shared by the replay and the ordinary run, so both find the data in the same way; --data goes
// before the environment and the installed folder.
std::filesystem::path dataDirectory(const Options& o) { return o.data ? *o.data : defaultDataDirectory(); }

// Far past any script a person writes, and past a day of recording at 240 frames a second; a
// larger input is the wrong file (or a device that never ends). A script holds at most a million
// actions, a few tens of MB; within 64 MiB even one of nothing but blank lines is read in a
// fraction of a second (at 256 MiB it took more than one).
constexpr std::size_t kLargestScript = std::size_t{64} << 20;
constexpr std::size_t kLargestRecording = std::size_t{1} << 30;

// Prints every key of a sound save, sorted: key, type, value, tab-separated. The file is only
// read, so dumping never moves a broken save aside nor folds its log into it.
bool writeReport(const std::filesystem::path& file, const nlohmann::json& report, std::ostream& err) {
    // Opening empties a file that is already there. A failed open needs no check of its own, as
    // the stream stays in its failed state and the writes after it do nothing.
    std::ofstream rep(file);
    // Texts come from saves and scripts: bytes that are not UTF-8 are replaced, not fatal.
    rep << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    rep.close(); // a short report is still in the buffer until the close writes it out
    // One test for three failures: the open, the writing and the flush made by the close each
    // leave the stream failed.
    if (!rep) {
        err << "vigil: cannot write the report " << shownPath(file) << "\n";
        return false;
    }
    return true;
}

// The save is read in full before the first line is printed, so one that does not read gives no
// partial listing, only the reason on the error stream and status 1.
int dumpSave(const std::filesystem::path& path, std::ostream& out, std::ostream& err) {
    std::vector<Store::Entry> entries;
    std::string why;
    if (!readSaveFile(path, &progressFormat(), entries, why)) {
        err << "save file " << shownPath(path) << " " << why << "\n";
        return 1;
    }
    for (const auto& e : entries) {
        // One line a key whatever it holds: control bytes escaped, anything not UTF-8 replaced.
        const std::string key = printable(e.key, std::string::npos);
        if (const auto* i = std::get_if<std::int32_t>(&e.value))
            out << printable(key, std::string::npos) << "\tint\t" << *i << "\n";
        else
            out << printable(key, std::string::npos) << "\ttext\t"
                << printable(std::get<std::string>(e.value), std::string::npos) << "\n";
    }
    return 0;
}

// A headless replay of a recording: on a copy in memory of the save it began from, so that it can
// be played again and again.
int runReplay(const Options& o, std::ostream& out, std::ostream& err) {
    std::string error;
    // Its first bytes first: a gigabyte of something else is named at once, not read whole.
    auto text = readFileStart(*o.replay, Recording::kHead, kLargestRecording, error);
    // Skipped when the read itself failed, so that the message below gives the reason of the read.
    // On success the short text is replaced by the whole file.
    if (text && !Recording::startsAsOne(*text, error)) {
        err << "vigil: " << shownPath(*o.replay) << ": " << error << "\n";
        return 2;
    }
    if (text) text = readFile(*o.replay, kLargestRecording, error);
    if (!text) {
        err << "vigil: the recording " << shownPath(*o.replay) << " " << error << "\n";
        return 2;
    }
    const auto recording = Recording::parse(*text, error);
    if (!recording) {
        err << "vigil: " << shownPath(*o.replay) << ": " << error << "\n";
        return 2;
    }
    std::vector<Store::Entry> save;
    // Without a named copy the list stays empty and nothing is put into the store before the game
    // boots.
    if (!recording->save.empty()) {
        // The name is taken relative to the recording's folder, not the working directory, so the
        // two files can be moved together.
        const auto copy = o.replay->parent_path() / recording->save;
        // The parser could only guard the copy's name as derived from the recording's path. The
        // name written inside the recording is known only now and may be another, so the report is
        // compared again.
        if (o.report && sameFile(*o.report, copy)) {
            err << "vigil: --report " << shownPath(*o.report) << " is the recording's save copy " << shownPath(copy)
                << ": it would be written over; choose another file\n";
            return 2;
        }
        std::string why;
        if (!readSaveFile(copy, &progressFormat(), save, why)) {
            err << "vigil: the recording's save copy " << shownPath(copy) << " " << why << "\n";
            return 2;
        }
    }
    GameOptions g;
    g.dataDir = dataDirectory(o);
    g.memoryStore = true;
    g.seed = recording->seed;
    g.startScene = recording->scene;
    auto app = std::make_unique<ReplayApplication>(recording->pixels);
    // Taken before the move below leaves `app` null. The object itself stays where it is, so the
    // reference holds for as long as the game keeps it, and the pixel height can be changed
    // through it during the replay.
    ReplayApplication& replayApp = *app;
    Game game(g, std::move(app));
    // The store has to hold the session's starting values before boot, as do the settings and the
    // screen width set next.
    for (const auto& e : save) {
        if (const auto* i = std::get_if<std::int32_t>(&e.value))
            game.store().setInt(e.key, *i);
        else
            game.store().setString(e.key, std::get<std::string>(e.value));
    }
    game.engine().settings = recording->settings;
    game.engine().world.setScreenWidth(recording->width);
    // Films and adverts answer as they did in the session.
    auto answers = std::make_shared<AnswerLog>();
    // Video, adverts and the runner share one log: the runner is handed it as well, so that all of
    // them work from the same recorded answers.
    game.engine().video = replayVideo(answers);
    game.engine().ads = replayAds(std::move(game.engine().ads), answers);
    // Supplied ahead of boot, so that they are there if something asks during it.
    answers->supply(recording->bootAnswers);
    if (!game.boot()) {
        err << "vigil: the game could not start (see the error above)\n";
        return 2;
    }
    HeadlessOptions run;
    // A plain pointer into the local `recording`, which therefore has to outlive the run.
    run.replay = &*recording;
    run.answers = answers;
    run.setPixelHeight = [&](int pixels) { replayApp.pixels = pixels; };
    const HeadlessResult result = runHeadless(game, run);
    for (const auto& f : result.failures) err << f << "\n";
    // A report that cannot be written gives 2 even when the replay had already failed with 1; the
    // failures are on the error stream by then.
    if (o.report && !writeReport(*o.report, result.report, err)) return 2;
    if (result.exitCode == 0)
        out << "vigil: the replay went as recorded: " << recording->frames.size() << " frames, "
            << recording->checks.size() << " seconds hashed alike"
            << (recording->endStoreHash ? ", the same store at the end"
                                        : "; the recording has no end line (its session was cut short), so the "
                                          "store at the end was not compared")
            << "\n";
    return result.exitCode;
}

// Runs a game in one of three ways. A replay leaves at once with its own setup, the window takes
// over after the script and the options are ready, and what follows that branch is the headless
// run.
int runGame(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.replay) return runReplay(o, out, err);
    HeadlessOptions run;
    run.seconds = o.seconds;
    if (o.script) {
        std::string error;
        const auto text = readFile(*o.script, kLargestScript, error);
        if (!text) {
            err << "vigil: the script " << shownPath(*o.script) << " " << error << "\n";
            return 2;
        }
        run.script = parseScript(*text, error);
        if (!run.script) {
            err << "vigil: " << shownPath(*o.script) << ": " << printable(error, 400) << "\n";
            return 2;
        }
    }
    for (const auto& [at, file] : o.screenshots) {
        // Pictures asked for on the command line become actions of the script, so a run without
        // --script gets an empty one to hold them. From here on both kinds of request take the
        // same path.
        if (!run.script) run.script = Script{};
        ScriptAction shot{};
        shot.kind = ScriptAction::Kind::Screenshot;
        shot.at = at;
        shot.target = file;
        run.script->actions.push_back(shot);
    }

    GameOptions g;
    g.dataDir = dataDirectory(o);
    g.savePath = o.save;
    g.seed = o.seed;
    // An empty name stands for no scene asked for.
    g.startScene = o.scene.value_or("");
    g.videoHost = o.videoHost;
    g.ads = o.ads;
    g.adsVideo = o.adsVideo;
    g.logLevel = o.logLevel;
    if (!o.headless) {
        WindowRunOptions w;
        w.script = run.script;
        w.record = o.record;
        w.mute = o.mute;
        w.overlay = o.overlay;
        g.settingsFile = defaultSettingsPath();
        // Changes only what this run's options named. Full screen can be switched on here but not
        // off, as there is no option for that. The callback refers to `o`, which lives in
        // runArguments until the run is over.
        g.overrideSettings = [&o](Settings& s) {
            if (o.fullscreen) s.fullscreen = true;
            if (o.window) std::tie(s.windowWidth, s.windowHeight) = *o.window;
        };
        return runWindowed(g, w, err);
    }
    // The art is read only for a run that takes pictures, and then before the run: a picture of
    // a game whose art did not read would be a picture of nothing. A run that takes none shows
    // no film's pictures either: its films are timed, not decoded.
    const bool takesPictures =
        run.script && std::any_of(run.script->actions.begin(), run.script->actions.end(),
                                  [](const ScriptAction& a) { return a.kind == ScriptAction::Kind::Screenshot; });
    g.filmPictures = takesPictures;
    Game game(g);
    // Set before boot, so that the first scene already meets the chosen width.
    if (o.width) game.engine().world.setScreenWidth(static_cast<float>(*o.width));
    if (!game.boot()) {
        err << "vigil: the game could not start: " << printable(game.bootFailure(), 1000) << "\n";
        return 2;
    }
    std::unique_ptr<GameScreen> screen;
    if (takesPictures) {
        screen = std::make_unique<GameScreen>(game.engine().world, g.dataDir / "art", game.log());
        if (!screen->loaded()) {
            err << "vigil: the game could not start: its art does not read: " << printable(screen->loadError(), 400)
                << "\n";
            return 2;
        }
    }
    // Reuses the screen made above, if there is one. The function refers to locals of this one, so
    // it must not be called after the run has returned.
    run.screenshot = [&](const std::string& file) {
        if (!screen) screen = std::make_unique<GameScreen>(game.engine().world, g.dataDir / "art", game.log());
        return screen->screenshot(file);
    };
    HeadlessResult result = runHeadless(game, run);
    for (const auto& f : result.failures) err << f << "\n";
    if (o.report && !writeReport(*o.report, result.report, err)) return 2;
    (void)out;
    return result.exitCode;
}

} // namespace

// An installed game finds its data beside its binary (bin/../share/vigil), so a copy unpacked
// anywhere runs; a game run from its build folder finds the source tree's.
std::filesystem::path defaultDataDirectory() {
    // A folder named in the environment is taken as it is, without a look inside; an empty
    // variable counts as not set.
    if (const char* env = std::getenv("VIGIL_DATA"); env && *env) return env;
    std::error_code ec;
    const auto binary = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The path is folded as text, so /opt/bin/vigil with ../share/vigil gives /opt/share/vigil. It
    // stays empty when the link to the running binary could not be read.
    const std::filesystem::path installed =
        ec ? std::filesystem::path() : (binary.parent_path() / VIGIL_RELATIVE_DATA_DIR).lexically_normal();
    // A folder counts as the game's data only if it has a scenes folder inside.
    if (!installed.empty() && std::filesystem::is_directory(installed / "scenes", ec)) return installed;
    // With no installed path to name, the built-in folder is returned even if it is missing, so
    // the answer is never empty for want of the link.
    if (std::filesystem::is_directory(std::filesystem::path(VIGIL_DATA_DIR) / "scenes", ec) || installed.empty())
        return VIGIL_DATA_DIR;
    return installed; // named in the message that it is missing
}

namespace {

// Picks the command and gives every outcome its exit status.
int runArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // Must come before parse, which would refuse the word and its options. Moving both arguments
    // by one leaves "simulate" in the place of the program name.
    if (argc >= 2 && std::string_view(argv[1]) == "simulate") return runSimulateCommand(argc - 1, argv + 1, out, err);
    Options o;
    try {
        o = parse(argc, argv);
    } catch (const UsageError& e) {
        err << "vigil: " << printable(e.message, std::string::npos) << "\nTry 'vigil --help'.\n";
        return 2;
    }
    // Reached only if everything parsed, so `--help` beside an unknown option is still a usage
    // error. Help goes before version when both are given.
    if (o.help) {
        out << kUsage;
        return 0;
    }
    if (o.version) {
        out << "vigil " << VIGIL_VERSION << "\n";
        return 0;
    }
    // Whatever a save, a script or a data file holds, the program ends with a message, not an
    // uncaught exception.
    try {
        if (!o.command.empty()) {
            const auto path = o.save.value_or(defaultSavePath());
            // `vigil save dump >> save.db` would write the listing into the save it reads.
            for (const char* side : {"", "-wal", "-shm", "-journal", "-log"})
                if (sameFile("/proc/self/fd/1", path.string() + side)) {
                    err << "vigil: the output of save " << o.command[1] << " is the save file " << shownPath(path)
                        << side << " itself; write it somewhere else\n";
                    return 2;
                }
            if (o.command[1] == "restore") return restoreSaveFile(path, out, &progressFormat());
            return o.command[1] == "dump" ? dumpSave(path, out, err) : checkSaveFile(path, out, &progressFormat());
        }
        return runGame(o, out, err);
    } catch (const std::exception& e) {
        err << "vigil: " << printable(e.what(), 400) << "\n";
        return 2;
    }
}

} // namespace

// Both streams are wrapped for the whole run, so messages from every branch, simulate included,
// pass through the same TerminalLines. The wrappers are destroyed only after the status has been
// decided.
int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    TerminalLines shownOut(out), shownErr(err);
    return runArguments(argc, argv, shownOut, shownErr);
}

} // namespace vigil
