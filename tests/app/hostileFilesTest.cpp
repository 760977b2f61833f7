// Every kind of file the program reads, against every hostile form a file can take: a pipe no one
// writes to, a folder, a link to /dev/zero, a link to nowhere, nothing in it, half of it, random
// bytes, more than its bound, nesting 100,000 deep, a number beyond a double, NaN, bytes that are
// not UTF-8. The real program runs on each, killed with everything it started if it is not done
// within the limit: every case ends in its exit status and one line naming the file and the
// fault, or in the fallback the README gives for that kind, and a good save keeps every key.

#include "platform/core/fileText.hpp"
#include "support/tempFolder.hpp"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <random>
#include <regex>
#include <signal.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vigil::test {
namespace {

namespace fs = std::filesystem;

const fs::path kData = VIGIL_GAME_DATA_DIR;

// A case that runs past this hangs. Each takes a few tens of milliseconds (a window run with its
// script about a quarter second); the sanitizers slow every start several times over.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kLimitSeconds = 5;
#else
constexpr double kLimitSeconds = 1;
#endif

enum class Form { Pipe, Folder, DevZero, Dangling, Empty, Truncated, Random, Huge, Nested, TooLarge, NaN, NotUtf8 };

constexpr Form kForms[] = {Form::Pipe,   Form::Folder, Form::DevZero, Form::Dangling, Form::Empty, Form::Truncated,
                           Form::Random, Form::Huge,   Form::Nested,  Form::TooLarge, Form::NaN,   Form::NotUtf8};

const char* formName(Form f) {
    switch (f) {
    case Form::Pipe:
        return "a pipe";
    case Form::Folder:
        return "a folder";
    case Form::DevZero:
        return "a link to /dev/zero";
    case Form::Dangling:
        return "a link to nowhere";
    case Form::Empty:
        return "empty";
    case Form::Truncated:
        return "cut in half";
    case Form::Random:
        return "random bytes";
    case Form::Huge:
        return "past its bound";
    case Form::Nested:
        return "nested 100,000 deep";
    case Form::TooLarge:
        return "1e400";
    case Form::NaN:
        return "NaN";
    case Form::NotUtf8:
        return "not UTF-8";
    }
    return "?";
}

// --- running the program ------------------------------------------------------------------------

struct Ran {
    int status = -1;
    bool hung = false;
    std::vector<std::string> lines; // stdout and stderr as they came
    std::string text() const {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
};

using Env = std::vector<std::pair<std::string, std::string>>;

// The program with `args`, its output read until it ends; past the limit it is killed with
// everything it started (a film decoder), and counts as hung.
Ran runVigil(const std::vector<std::string>& args, const Env& env) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>("vigil")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VIGIL_BINARY, argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(out[1]);
    Ran r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLimitSeconds);
    const auto left = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    };
    std::string bytes;
    int status = 0;
    bool ended = false;
    while (!ended) {
        if (left() <= 0) {
            r.hung = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, std::min(left(), 50)) > 0) {
            char chunk[4096];
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
        }
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    ::kill(-pid, SIGKILL);
    if (r.hung) ::waitpid(pid, &status, 0);
    // What was written before the end, to the last byte.
    for (char chunk[4096];;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (std::size_t at = 0; at < bytes.size();) {
        const auto nl = bytes.find('\n', at);
        const std::string line = bytes.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty()) r.lines.push_back(line);
        at = nl == std::string::npos ? bytes.size() : nl + 1;
    }
    return r;
}

// --- the hostile forms ----------------------------------------------------------------------------

std::string nested() { return std::string(100000, '[') + std::string(100000, ']'); }

std::string randomBytes() {
    std::mt19937 draw(20);
    std::string s(4096, '\0');
    for (char& c : s) c = static_cast<char>(draw() & 0xff);
    return s;
}

// `text` with the first match of `pattern` in it (its first group) replaced by `by`.
std::string replaceFirst(const std::string& text, const std::string& pattern, const std::string& by) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return text + by;
    const auto at = static_cast<std::size_t>(m.position(1));
    return text.substr(0, at) + by + text.substr(at + static_cast<std::size_t>(m.length(1)));
}

// Where a JSON file holds its first number, and its first text.
std::string jsonNumber(const std::string& text, const std::string& token) {
    return replaceFirst(text, R"(: *(-?[0-9][0-9.]*))", token);
}
std::string jsonBadText(const std::string& text) { return replaceFirst(text, R"(: *"()[a-zA-Z])", "\xff\xfe"); }

struct Shapes {
    std::string good;                                      // the kind's own content
    std::function<std::string(const std::string&)> number; // good, with this token in a number's place
    std::function<std::string()> badText;                  // good, with bytes that are not UTF-8 in a text
    std::size_t bound = kLargestDataFile;                  // the reader's bound for the kind
};

Shapes jsonShapes(const std::string& good, std::size_t bound = kLargestDataFile) {
    return {good, [good](const std::string& t) { return jsonNumber(good, t); }, [good] { return jsonBadText(good); },
            bound};
}

void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Puts `form` at `p`, in place of whatever was there.
void place(const fs::path& p, Form form, const Shapes& s) {
    std::error_code ec;
    fs::remove_all(p, ec);
    switch (form) {
    case Form::Pipe:
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        break;
    case Form::Folder:
        fs::create_directory(p);
        break;
    case Form::DevZero:
        fs::create_symlink("/dev/zero", p);
        break;
    case Form::Dangling:
        fs::create_symlink(p.parent_path() / "nowhere", p);
        break;
    case Form::Empty:
        writeFile(p, "");
        break;
    case Form::Truncated:
        writeFile(p, s.good.substr(0, s.good.size() / 2));
        break;
    case Form::Random:
        writeFile(p, randomBytes());
        break;
    case Form::Huge: {
        // One byte past the bound, and sparse: it costs no disk.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(s.bound) + 1), 0);
        ::close(fd);
        break;
    }
    case Form::Nested:
        writeFile(p, nested());
        break;
    case Form::TooLarge:
        writeFile(p, s.number("1e400"));
        break;
    case Form::NaN:
        writeFile(p, s.number("NaN"));
        break;
    case Form::NotUtf8:
        writeFile(p, s.badText());
        break;
    }
}

// The game's data folder as links to the shipped files, so a case can put its form in the place
// of one of them without copying the rest.
void shadowData(const fs::path& to) {
    for (auto it = fs::recursive_directory_iterator(kData); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path here = to / fs::relative(it->path(), kData);
        if (it->is_directory())
            fs::create_directories(here);
        else
            fs::create_symlink(it->path(), here);
    }
}

// --- saves ----------------------------------------------------------------------------------------

void sql(const fs::path& db, const std::string& statement) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(raw);
}

// The shapes of a save: its own bytes, and the numbers and texts as values of its keys.
void placeSave(const fs::path& p, Form form, const fs::path& good) {
    const Shapes bytes{readBytes(good), {}, {}, kLargestDataFile};
    if (form != Form::TooLarge && form != Form::NaN && form != Form::NotUtf8) return place(p, form, bytes);
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::copy_file(good, p);
    if (form == Form::TooLarge) sql(p, "UPDATE kv SET v = 1e400 WHERE k = 'currentCoins'");
    if (form == Form::NaN) sql(p, "UPDATE kv SET v = 'NaN' WHERE k = 'currentCoins'");
    if (form == Form::NotUtf8) sql(p, "UPDATE kv SET v = CAST(x'fffe' AS TEXT) WHERE k = 'currentStage'");
}

// Every line of `vigil save dump`, or nothing when it does not read.
std::vector<std::string> dumpOf(const fs::path& save) {
    const Ran r = runVigil({"save", "dump", "--save", save.string()}, {});
    return r.status == 0 ? r.lines : std::vector<std::string>{};
}

// --- the kinds ------------------------------------------------------------------------------------

// What a case must end in: its exit status, and one line holding every one of `says`.
struct Expect {
    int status;
    std::vector<std::string> says;
};

class Case {
public:
    Case() {
        env_ = {{"XDG_DATA_HOME", (dir_ / "home").string()},
                {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                {"SDL_VIDEODRIVER", "dummy"},
                {"SDL_AUDIODRIVER", "dummy"}};
    }
    const TempFolder& dir() const { return dir_; }
    fs::path data() {
        if (!shadowed_) shadowData(dir_ / "data");
        shadowed_ = true;
        return dir_ / "data";
    }
    /// Puts the shipped `file` back in the data folder.
    void restore(const std::string& file) {
        std::error_code ec;
        fs::remove_all(data() / file, ec);
        fs::create_symlink(kData / file, data() / file);
    }
    /// Removes the save at `path` with everything beside it that bears its name.
    void clearSaves(const fs::path& path) const {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(path.parent_path()))
            if (e.path().filename().string().starts_with(path.filename().string())) fs::remove_all(e.path(), ec);
    }
    /// A save with progress: 777 coins, stage 1 begun.
    fs::path goodSave() {
        const fs::path save = dir_ / "good.db";
        if (!fs::exists(save)) {
            const auto script = dir_.write("reward.txt", "at 0.5 invoke HeroVariables ContinueGame\n"
                                                         "at 1 invoke HeroVariables giveReward 777\n");
            const Ran r = run({"--headless", "--data", kData.string(), "--seconds", "1.5", "--save", save.string(),
                               "--script", script});
            EXPECT_EQ(r.status, 0) << r.text();
        }
        return save;
    }
    Ran run(const std::vector<std::string>& args) const { return runVigil(args, env_); }
    /// A window run on SDL's dummy drivers that quits by itself.
    Ran window(std::vector<std::string> args) const {
        const auto quit = dir_.write("quit.txt", "at 0.05 quit\n");
        args.insert(args.end(), {"--script", quit});
        return run(args);
    }

private:
    TempFolder dir_{"hostile"};
    Env env_;
    bool shadowed_ = false;
};

// The line of `r` that holds every one of `says`; failures name what was found.
void expectOneLine(const Ran& r, const Expect& e, const std::string& what) {
    EXPECT_FALSE(r.hung) << what << ": still running after " << kLimitSeconds << " s\n" << r.text();
    EXPECT_EQ(r.status, e.status) << what << "\n" << r.text();
    const auto holds = [&](const std::string& line) {
        return std::all_of(e.says.begin(), e.says.end(),
                           [&](const std::string& s) { return line.find(s) != std::string::npos; });
    };
    EXPECT_TRUE(std::any_of(r.lines.begin(), r.lines.end(), holds))
        << what << ": no line says all of: " << ::testing::PrintToString(e.says) << "\n"
        << r.text();
}

// What the reader says of each form that never reaches the kind's own parser.
std::string readerSays(Form f, std::size_t bound) {
    switch (f) {
    case Form::Pipe:
        return "is a pipe, not a plain file";
    case Form::Folder:
        return "is a folder, not a file";
    case Form::DevZero:
        return "is a device, not a plain file";
    case Form::Dangling:
        return "is a link to a file that does not exist";
    case Form::Huge:
        return "is larger than " + sizeText(bound);
    default:
        return {};
    }
}

// What the one JSON reader says of the rest.
std::string jsonSays(Form f, std::size_t bound) {
    switch (f) {
    case Form::Empty:
        return "parse error at line 1, column 1";
    case Form::Truncated:
        return "parse error";
    case Form::Random:
        return "parse error at line 1";
    case Form::Nested:
        return "nests deeper than 64 levels";
    case Form::TooLarge:
        return "the number 1e400 is too large";
    case Form::NaN:
        return "NaN is not a number JSON can hold";
    case Form::NotUtf8:
        return "ill-formed UTF-8 byte";
    default:
        return readerSays(f, bound);
    }
}

struct Kind {
    const char* name;
    std::function<void(Case&, Form)> run;
};

// A data file read at the start: the run stops with exit status 2 and the file's fault.
void dataFileCase(Case& c, Form form, const std::string& file, std::vector<std::string> extraArgs,
                  const std::function<std::string(Form)>& says, const Shapes& shapes,
                  const std::map<Form, Expect>& otherwise = {}) {
    const fs::path data = c.data();
    place(data / file, form, shapes);
    std::vector<std::string> args{
        "--headless", "--data", data.string(), "--seconds", "0.1", "--save", (c.dir() / "save.db").string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const std::string name = fs::path(file).filename().string();
    const auto it = otherwise.find(form);
    expectOneLine(c.run(args), it != otherwise.end() ? it->second : Expect{2, {"vigil: ", name, says(form)}}, file);
    c.restore(file);
}

void jsonDataCase(Case& c, Form form, const std::string& file, std::vector<std::string> extraArgs = {}) {
    const Shapes shapes = jsonShapes(readBytes(kData / file));
    dataFileCase(
        c, form, file, std::move(extraArgs), [](Form f) { return jsonSays(f, kLargestDataFile); }, shapes);
}

// The balance holds numbers only: its text that is not UTF-8 is in a key.
void balanceCase(Case& c, Form form) {
    const std::string good = readBytes(kData / "balance.json");
    const Shapes shapes{good, [good](const std::string& t) { return jsonNumber(good, t); },
                        [good] { return replaceFirst(good, R"(\"()[a-z])", "\xff\xfe"); }, kLargestDataFile};
    dataFileCase(
        c, form, "balance.json", {}, [](Form f) { return jsonSays(f, kLargestDataFile); }, shapes);
}

void artCase(Case& c, Form form, const std::string& file, const std::string& numberPattern) {
    const std::string good = readBytes(kData / file);
    const Shapes shapes{good,
                        [good, numberPattern](const std::string& t) { return replaceFirst(good, numberPattern, t); },
                        [good] { return replaceFirst(good, R"(\n(\S)[^\n]*\n)", "\xff\xfe"); }, kLargestDataFile};
    const auto shot = c.dir().write("shot.txt", "at 0.05 screenshot " + (c.dir() / "shot.png").string() + "\n");
    const auto says = [](Form f) {
        const std::string reader = readerSays(f, kLargestDataFile);
        return reader.empty() ? std::string("its art does not read: ") : reader;
    };
    // An empty art file holds no pictures (one a scene names is drawn as nothing, with a warning);
    // colours the palette no longer holds are an error in the art that uses them.
    const std::map<Form, Expect> otherwise =
        file == "art/palette.txt"
            ? std::map<Form, Expect>{{Form::Truncated,
                                      {2, {"vigil: ", "its art does not read: ", "unknown colour key"}}}}
            : std::map<Form, Expect>{{Form::Empty, {0, {"[info] screenshot: "}}}};
    dataFileCase(c, form, file, {"--script", shot}, says, shapes, otherwise);
}

// A sound or a piece of music: read by the window's sound output; one that does not read is
// played without, with one error line naming it.
void soundCase(Case& c, Form form, const std::string& file) {
    const fs::path data = c.data();
    place(data / file, form, jsonShapes(readBytes(kData / file)));
    std::string says = jsonSays(form, kLargestDataFile);
    if (form == Form::Truncated || form == Form::Empty) says = "parse error";
    const Ran r = c.window({"--data", data.string(), "--save", (c.dir() / "save.db").string()});
    expectOneLine(r, {0, {"[error] sound ", fs::path(file).filename().string(), says}}, file);
    c.restore(file);
}

// The intro film from the data folder: one that does not play costs a warning, and the title
// follows as it does after the film.
void filmCase(Case& c, Form form) {
    const fs::path data = c.data();
    const std::string file = "video/intro/648x432_v1.m4v";
    place(data / file, form, jsonShapes(randomBytes()));
    const auto script = c.dir().write("title.txt", "at 7.5 expect scene scene_enter\nat 7.6 quit\n");
    const Ran r = c.run({"--headless", "--data", data.string(), "--seconds", "8", "--save",
                         (c.dir() / "save.db").string(), "--script", script});
    const std::string says = readerSays(form, kLargestDataFile);
    expectOneLine(r, {0, {"[warning] film ", "648x432_v1.m4v: ", says}}, file);
    c.restore(file);
}

// The settings file of a run in the window: moved aside and the defaults used, or a value out of
// range replaced by the nearest allowed one; the save beside it keeps every key.
void settingsCase(Case& c, Form form) {
    const fs::path save = c.goodSave();
    const auto before = dumpOf(save);
    ASSERT_FALSE(before.empty());
    const fs::path settings = c.dir() / "config" / "vigil" / "settings.json";
    fs::create_directories(settings.parent_path());
    const std::string good = R"({"music_volume": 40, "effects_volume": 60, "fullscreen": false, "video_host": "x"})";
    place(settings, form,
          {good, [good](const std::string& t) { return jsonNumber(good, t); }, [good] { return jsonBadText(good); },
           std::size_t{1} << 20});
    const Ran r = c.window({"--data", kData.string(), "--save", save.string(), "--mute"});
    if (form == Form::TooLarge) {
        expectOneLine(
            r, {0, {"[warning] settings: settings.json: music_volume 1e400 is out of range (0 to 100); using 100"}},
            "1e400");
    } else if (form == Form::NaN) {
        expectOneLine(r, {0, {"[warning] settings: settings.json: music_volume is NaN, not a number; using"}}, "NaN");
    } else {
        std::string says = readerSays(form, std::size_t{1} << 20);
        if (says.empty()) says = form == Form::Nested ? "nests deeper than 64 levels" : "is not valid JSON (";
        expectOneLine(r,
                      {0,
                       {"[error] settings: ", settings.string(), says, "; moved it to settings.json.broken-",
                        "using the defaults"}},
                      "settings");
    }
    EXPECT_EQ(dumpOf(save), before) << "the save lost something beside a bad settings file";
}

// The save itself: `save check` says what is wrong in one line with exit status 1, and a run plays
// on (from a fresh save, with the bad one moved aside, or in memory with it left alone).
void saveCase(Case& c, Form form) {
    const fs::path good = c.goodSave();
    const fs::path save = c.dir() / "save.db";
    c.clearSaves(save);
    placeSave(save, form, good);
    std::string says;
    int checked = 1;
    switch (form) {
    case Form::Pipe:
        says = "is a pipe, not a plain file";
        break;
    case Form::Folder:
        says = "is a folder, not a file";
        break;
    case Form::DevZero:
        says = "is a device, not a plain file";
        break;
    case Form::Dangling:
        says = "cannot be opened";
        break;
    case Form::Empty:
        says = "is an empty database";
        break;
    case Form::Truncated:
        says = "is damaged";
        break;
    // A value of the wrong kind is read past, as the settings' are: the save is sound.
    case Form::TooLarge:
        says = "holds \"currentCoins\" as a real number, not an integer; it reads as its whole part";
        checked = 0;
        break;
    case Form::NaN:
        says = "holds \"currentCoins\" as a text, not an integer; it reads as 0";
        checked = 0;
        break;
    case Form::NotUtf8:
        says = "is sound";
        checked = 0;
        break; // a text the game only looks up
    default:
        says = "is not a database";
        break;
    }
    expectOneLine(c.run({"save", "check", "--save", save.string()}), {checked, {"save file ", save.string(), says}},
                  "save check");
    const Ran played = c.run({"--headless", "--data", kData.string(), "--seconds", "0.5", "--save", save.string()});
    switch (form) {
    case Form::Pipe:
    case Form::Folder:
    case Form::DevZero: // left alone
        expectOneLine(played,
                      {0, {"[error] save file ", save.string(), says, "progress will not be kept after this session"}},
                      "played");
        break;
    case Form::Dangling: // followed, and the file it names made
    case Form::Empty:
    case Form::NotUtf8:
        expectOneLine(played, {0, {"[info] scene \"scene_splash\" loaded"}}, "played");
        break;
    case Form::TooLarge:
    case Form::NaN: // played, the value read as its default, with one warning
        expectOneLine(played, {0, {"[warning] save file ", save.string(), says}}, "played");
        break;
    default:
        expectOneLine(played,
                      {0, {"[error] save file ", save.string(), says, "moved it to ", "and started a new save"}},
                      "played");
    }
}

// A side file beside a good save: the save's keys are kept, in the file or in the copy moved
// aside whole with its side files.
void sideFileCase(Case& c, Form form, const std::string& side) {
    const fs::path good = c.goodSave();
    const auto before = dumpOf(good);
    const fs::path save = c.dir() / "save.db";
    c.clearSaves(save);
    fs::copy_file(good, save);
    const fs::path file = save.string() + side;
    place(file, form,
          {randomBytes(), [](const std::string& t) { return t; }, [] { return std::string("\xff\xfe"); },
           side == "-log" ? std::size_t{16} << 20 : kLargestDataFile});
    const Ran checked = c.run({"save", "check", "--save", save.string()});
    EXPECT_FALSE(checked.hung) << side << ": save check still running after " << kLimitSeconds << " s";
    EXPECT_TRUE(checked.status == 0 || checked.status == 1) << checked.text();
    ASSERT_EQ(checked.lines.size(), 1u) << checked.text();
    EXPECT_EQ(checked.lines[0].rfind("save file " + save.string() + " ", 0), 0u) << checked.text();
    const Ran played = c.run({"--headless", "--data", kData.string(), "--seconds", "0.5", "--save", save.string()});
    expectOneLine(played, {0, {"[info] scene \"scene_splash\" loaded"}}, side + " played");
    // Where the save is now: in place (its reader refuses to look past a side file that is no
    // plain file, so that goes first), or moved aside whole.
    if (form == Form::Pipe || form == Form::Folder || form == Form::DevZero) fs::remove_all(file);
    fs::path kept = save;
    for (const auto& e : fs::directory_iterator(c.dir().path()))
        if (e.path().filename().string().starts_with("save.db.broken-")) kept = e.path();
    EXPECT_EQ(dumpOf(kept), before) << side << ": the save lost something (looked in " << kept.string() << ")";
}

// A file named on the command line: a usage error, exit status 2, naming the file.
void namedFileCase(Case& c, Form form, const fs::path& file, const Shapes& shapes, const std::vector<std::string>& args,
                   const std::function<std::string(Form)>& says, const std::map<Form, Expect>& otherwise = {}) {
    place(file, form, shapes);
    const Ran r = c.run(args);
    if (const auto it = otherwise.find(form); it != otherwise.end())
        return expectOneLine(r, it->second, formName(form));
    expectOneLine(r, {2, {file.filename().string(), says(form)}}, formName(form));
}

void scriptCase(Case& c, Form form) {
    const fs::path file = c.dir() / "script.txt";
    const std::string good = "at 0.05 key space\nat 0.1 quit\n";
    const Shapes shapes{good, [good](const std::string& t) { return replaceFirst(good, R"(at (0\.05))", t); },
                        [good] { return replaceFirst(good, R"(key (space))", "\xff\xfe"); }, std::size_t{64} << 20};
    const auto says = [](Form f) {
        switch (f) {
        case Form::Truncated:
            return std::string("line 1: ");
        case Form::Random:
            return std::string("line 1: ");
        case Form::Nested:
            return std::string("line 1: longer than 4096 characters");
        case Form::TooLarge:
            return std::string("line 1: ");
        case Form::NaN:
            return std::string("line 1: ");
        case Form::NotUtf8:
            return std::string("line 1: unknown key \"\xEF\xBF\xBD\xEF\xBF\xBD\"");
        default:
            return readerSays(f, std::size_t{64} << 20);
        }
    };
    // An empty script is a script with nothing to do.
    namedFileCase(c, form, file, shapes,
                  {"--headless", "--data", kData.string(), "--seconds", "0.2", "--script", file.string()}, says,
                  {{Form::Empty, {0, {"[info] scene \"scene_splash\" loaded"}}}});
}

void policyCase(Case& c, Form form) {
    const fs::path file = c.dir() / "mine.json";
    const std::string good = readBytes(kData / "policies" / "idle.json");
    const auto says = [](Form f) { return jsonSays(f, std::size_t{1} << 20); };
    namedFileCase(
        c, form, file, jsonShapes(good, std::size_t{1} << 20),
        {"simulate", "--policy", file.string(), "--runs", "1", "--hours", "0.001", "--out", (c.dir() / "out").string()},
        says);
}

// The summary of a report that --compare reads.
void summaryCase(Case& c, Form form) {
    const fs::path a = c.dir() / "a", b = c.dir() / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    const std::string good = R"({"policy": "idle", "curves": {"stage": [[0, 1], [60, 2]]}, "runs": 1})";
    writeFile(b / "summary.json", good);
    const auto says = [](Form f) {
        if (f == Form::Empty || f == Form::Truncated || f == Form::Random) return std::string("parse error");
        return jsonSays(f, std::size_t{64} << 20);
    };
    namedFileCase(c, form, a / "summary.json", jsonShapes(good, std::size_t{64} << 20),
                  {"simulate", "--compare", a.string(), b.string(), "--out", (c.dir() / "out").string()}, says);
}

// A recording made in the window (once a test), put back as it was made for each case; then its
// file or its save copy in a hostile form.
fs::path record(Case& c) {
    const fs::path file = c.dir() / "rec" / "session.vrec";
    const fs::path copy = file.string() + ".save.db";
    const fs::path kept = c.dir() / "kept";
    if (!fs::exists(kept)) {
        fs::create_directories(file.parent_path());
        const Ran r =
            c.window({"--data", kData.string(), "--save", c.goodSave().string(), "--mute", "--record", file.string()});
        EXPECT_EQ(r.status, 0) << r.text();
        fs::create_directories(kept);
        fs::copy_file(file, kept / "session.vrec");
        fs::copy_file(copy, kept / "copy.db");
    }
    c.clearSaves(file);
    fs::copy_file(kept / "session.vrec", file);
    fs::copy_file(kept / "copy.db", copy);
    return file;
}

void recordingCase(Case& c, Form form) {
    const fs::path file = record(c);
    const std::string good = readBytes(file);
    const Shapes shapes{good, [good](const std::string& t) { return replaceFirst(good, R"(\nf (\S+))", t); },
                        [good] { return replaceFirst(good, R"(\nsave ()\S)", "\xff\xfe"); }, std::size_t{1} << 30};
    const auto says = [](Form f) {
        switch (f) {
        case Form::Empty:
            return std::string("an empty file is no recording");
        case Form::Random:
        case Form::Nested:
            return std::string("not a recording of this game");
        case Form::TooLarge:
        case Form::NaN:
            return std::string("a frame needs its time step");
        case Form::NotUtf8:
            return std::string("the recording's save copy");
        default:
            return readerSays(f, std::size_t{1} << 30);
        }
    };
    // Cut short, it plays what it holds: the end of a session a kill or a crash cut off.
    namedFileCase(c, form, file, shapes, {"--headless", "--data", kData.string(), "--replay", file.string()}, says,
                  {{Form::Truncated, {0, {"vigil: the replay went as recorded: ", "the recording has no end line"}}}});
}

void recordingSaveCase(Case& c, Form form) {
    const fs::path file = record(c);
    const fs::path copy = file.string() + ".save.db";
    placeSave(copy, form, c.dir() / "kept" / "copy.db");
    const Ran r = c.run({"--headless", "--data", kData.string(), "--replay", file.string()});
    std::string says;
    switch (form) {
    case Form::Dangling:
        says = "cannot be opened";
        break;
    case Form::Empty:
        says = "is an empty database";
        break;
    case Form::Truncated:
        says = "is damaged";
        break;
    case Form::TooLarge:
        says = "as a real number";
        break;
    case Form::NaN:
        says = "as a text";
        break;
    case Form::Random:
    case Form::Huge:
    case Form::Nested:
        says = "is not a database";
        break;
    default:
        says = readerSays(form, 0);
        break;
    }
    // A text the game only looks up, or a value of the wrong kind read as its default: the save is
    // read, and it is not the save the session began with.
    if (form == Form::NotUtf8 || form == Form::TooLarge || form == Form::NaN)
        return expectOneLine(r, {1, {"replay: ", "differs from the recording"}}, formName(form));
    expectOneLine(r, {2, {"vigil: the recording's save copy ", copy.string(), says}}, formName(form));
}

void advertCase(Case& c, Form form) {
    const fs::path film = c.dir() / "advert.m4v";
    place(film, form,
          {randomBytes(), [](const std::string& t) { return t; }, [] { return std::string("\xff\xfe"); },
           std::size_t{64} << 20});
    const Ran r = c.run({"--headless", "--data", kData.string(), "--scene", "scene_1", "--seconds", "0.5", "--save",
                         (c.dir() / "save.db").string(), "--ads-video", film.string()});
    // A film of any bytes is read; it fails only when it plays. The rest cannot be read at all.
    const std::string says = readerSays(form, std::size_t{64} << 20);
    if (says.empty()) return expectOneLine(r, {0, {"[info] scene \"scene_1\" loaded"}}, formName(form));
    expectOneLine(r, {0, {"[warning] house ads: no advert can be read: ", film.string(), says}}, formName(form));
}

const Kind kKinds[] = {
    {"scene", [](Case& c, Form f) { jsonDataCase(c, f, "scenes/scene_splash.json"); }},
    {"sceneBase",
     [](Case& c, Form f) {
         jsonDataCase(c, f, "scenes/_stage.json", {"--scene", "scene_1"});
     }},
    {"template", [](Case& c, Form f) { jsonDataCase(c, f, "prefabs/fade_canvas.json"); }},
    {"clips", [](Case& c, Form f) { jsonDataCase(c, f, "animations/effects.json"); }},
    {"balance", balanceCase},
    {"art", [](Case& c, Form f) { artCase(c, f, "art/knight.txt", R"(fps (\d+))"); }},
    {"palette", [](Case& c, Form f) { artCase(c, f, "art/palette.txt", R"(\n\S (#)[0-9a-f])"); }},
    {"sound", [](Case& c, Form f) { soundCase(c, f, "sounds/button.json"); }},
    {"music", [](Case& c, Form f) { soundCase(c, f, "music/castle.json"); }},
    {"film", filmCase},
    {"advert", advertCase},
    {"script", scriptCase},
    {"settings", settingsCase},
    {"save", saveCase},
    {"saveWal", [](Case& c, Form f) { sideFileCase(c, f, "-wal"); }},
    {"saveShm", [](Case& c, Form f) { sideFileCase(c, f, "-shm"); }},
    {"saveLog", [](Case& c, Form f) { sideFileCase(c, f, "-log"); }},
    {"policy", policyCase},
    {"reportSummary", summaryCase},
    {"recording", recordingCase},
    {"recordingSave", recordingSaveCase},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class HostileFiles : public ::testing::TestWithParam<Kind> {};

TEST_P(HostileFiles, EndInOneLineOrTheirFallbackAndNeverHang) {
    Case c; // one folder for the kind's twelve cases: each puts back what it changed
    for (Form form : kForms) {
        SCOPED_TRACE(std::string(GetParam().name) + ": " + formName(form));
        GetParam().run(c, form);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostileFiles, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

// A scene whose template names itself as what its copies copy: refused at once, naming the loop,
// instead of copying until the object limit.
TEST(HostileFiles, ASceneWhoseTemplateCopiesItselfEndsAtOnce) {
    Case c;
    const fs::path data = c.data();
    writeFile(data / "prefabs" / "loop.json",
              R"({"name": "Loop", "children": [{"name": "Spawn"}],
                  "components": [{"class": "EnemySpawner", "enemies": ["prefab:loop"], "spawnPos": "./Spawn"}]})");
    writeFile(data / "scenes" / "loopy.json", R"({"objects": [{"prefab": "loop", "name": "L"}]})");
    const Ran r = c.run({"--headless", "--data", data.string(), "--scene", "loopy", "--seconds", "10", "--save",
                         (c.dir() / "save.db").string()});
    expectOneLine(r,
                  {2,
                   {"vigil: the game could not start: the scene \"loopy\" could not be loaded: ",
                    "field \"enemies\" of EnemySpawner: template \"loop\" copies itself (loop -> loop)"}},
                  "loopy");
}

// The redo log is mapped and written: one that is a link would have the game write its records
// into whatever file the link names. It is refused as not a plain file, and that file untouched.
TEST(HostileFiles, ARedoLogThatIsALinkIsNeverWrittenThrough) {
    Case c;
    const fs::path save = c.dir() / "save.db";
    fs::copy_file(c.goodSave(), save);
    const std::string victim = std::string(300000, 'v');
    writeFile(c.dir() / "victim.txt", victim);
    fs::create_symlink(c.dir() / "victim.txt", save.string() + "-log");
    const Ran r = c.run({"--headless", "--data", kData.string(), "--seconds", "0.5", "--save", save.string()});
    expectOneLine(r, {0, {"[error] save file ", "is a symbolic link, not a plain file"}}, "a log that is a link");
    EXPECT_EQ(readBytes(c.dir() / "victim.txt"), victim);
}

} // namespace
} // namespace vigil::test

namespace vigil::test {
namespace {

// Files of nothing within their bound: a gigabyte of zeros given as a recording is named by its
// first bytes (it was read whole first, a gigabyte of memory and more than the limit), and a
// script of blank lines is read through within the limit (each line was split by a stream of its
// own: two seconds for these 16 MiB, half a minute for the 256 MiB the bound was).
TEST(HostileFiles, FilesOfNothingUpToTheirBoundEndInTime) {
    Case c;
    const fs::path zeros = c.dir() / "zeros.vrec";
    {
        const int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, (off_t{1} << 30) - 1), 0); // sparse: it costs no disk
        ::close(fd);
    }
    expectOneLine(c.run({"--headless", "--data", kData.string(), "--replay", zeros.string()}),
                  {2, {"vigil: ", "zeros.vrec: line 1: not a recording of this game"}}, "a gigabyte of zeros");
    // The recorder writes its first line first: one that is not within the first 64 KiB is not one.
    const fs::path blank = c.dir() / "blank.vrec";
    writeFile(blank, std::string(128 << 10, '\n') + "vigil-recording 1\n");
    expectOneLine(c.run({"--headless", "--data", kData.string(), "--replay", blank.string()}),
                  {2, {"vigil: ", "blank.vrec: line ", ": not a recording of this game"}}, "blank lines first");
    const fs::path script = c.dir() / "blank.txt";
    writeFile(script, std::string(std::size_t{16} << 20, '\n'));
    expectOneLine(c.run({"--headless", "--data", kData.string(), "--seconds", "0.1", "--save",
                         (c.dir() / "save.db").string(), "--script", script.string()}),
                  {0, {"[info] scene \"scene_splash\" loaded"}}, "a script of blank lines");
}

// A key twice in one object of any JSON file is named with the file, as its other faults are,
// and ends as they end; it was read as whichever came last.
TEST(HostileFiles, AKeyTwiceInAnyJsonFileIsNamed) {
    Case c;
    const auto twice = [](const std::string& text) {
        const auto open = text.find('{');
        return text.substr(0, open + 1) + R"("twice": 1, "twice": 2, )" + text.substr(open + 1);
    };
    const std::string says = "the key \"twice\" appears twice in one object";
    const fs::path data = c.data();
    const fs::path save = c.dir() / "save.db";
    for (const std::string file : {"animations/effects.json", "prefabs/fade_canvas.json"}) {
        writeFile(c.dir() / "twice.json", twice(readBytes(kData / file)));
        fs::remove(data / file);
        fs::copy_file(c.dir() / "twice.json", data / file);
        expectOneLine(c.run({"--headless", "--data", data.string(), "--seconds", "0.1", "--save", save.string()}),
                      {2, {"vigil: ", fs::path(file).filename().string(), "appears twice"}}, file);
        c.restore(file);
    }
    for (const std::string file : {"sounds/button.json", "music/castle.json"}) {
        fs::remove(data / file);
        writeFile(data / file, twice(readBytes(kData / file)));
        expectOneLine(c.window({"--data", data.string(), "--save", save.string()}),
                      {0, {"[error] sound ", fs::path(file).filename().string(), says}}, file);
        c.restore(file);
    }
    const fs::path policy = c.dir() / "mine.json";
    writeFile(policy, twice(readBytes(kData / "policies" / "idle.json")));
    expectOneLine(c.run({"simulate", "--policy", policy.string(), "--runs", "1", "--hours", "0.001", "--out",
                         (c.dir() / "out").string()}),
                  {2, {"mine.json", says}}, "policy");
    const fs::path a = c.dir() / "a", b = c.dir() / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    const std::string summary = R"({"policy": "idle", "curves": {"stage": [[0, 1], [60, 2]]}, "runs": 1})";
    writeFile(a / "summary.json", twice(summary));
    writeFile(b / "summary.json", summary);
    expectOneLine(c.run({"simulate", "--compare", a.string(), b.string(), "--out", (c.dir() / "cmp").string()}),
                  {2, {"summary.json", says}}, "summary");
    const fs::path settings = c.dir() / "config" / "vigil" / "settings.json";
    fs::create_directories(settings.parent_path());
    writeFile(settings, twice(R"({"music_volume": 40})"));
    expectOneLine(c.window({"--data", kData.string(), "--save", save.string(), "--mute"}),
                  {0, {"[error] settings: ", says, "moved it to settings.json.broken-", "using the defaults"}},
                  "settings");
}

// What the program prints of a path or an argument stays on its line, whatever bytes the name
// holds: a line break, an escape sequence, bytes that are not UTF-8.
TEST(HostileFiles, MessagesNamingAStrangePathStayOneLine) {
    Case c;
    const std::string strange = "a\nb\x1b[31m\xff";
    fs::create_directories(c.dir() / strange);
    const auto oneClean = [](const Ran& r, const std::string& what) {
        std::vector<std::string> lines; // without the usage error's "Try 'vigil ... --help'."
        for (const auto& line : r.lines)
            if (line.rfind("Try 'vigil", 0) != 0) lines.push_back(line);
        EXPECT_EQ(lines.size(), 1u) << what << "\n" << r.text();
        for (const auto& line : lines) {
            EXPECT_EQ(line.find('\x1b'), std::string::npos) << what << ": " << line;
            EXPECT_EQ(line.find('\xff'), std::string::npos) << what << ": " << line;
            EXPECT_NE(line.find("a\\x0Ab\\x1B[31m\xEF\xBF\xBD"), std::string::npos) << what << ": " << line;
        }
    };
    oneClean(c.run({"save", "check", "--save", (c.dir() / strange).string()}), "save check");
    oneClean(c.run({"save", "dump", "--save", (c.dir() / strange / "save.db").string()}), "save dump");
    oneClean(c.run({"save", "restore", "--save", (c.dir() / strange / "save.db").string()}), "save restore");
    fs::copy_file(c.goodSave(), c.dir() / strange / "save.db");
    fs::copy_file(c.goodSave(), c.dir() / strange / "save.db.backup-20270101-120000");
    oneClean(c.run({"save", "restore", "--save", (c.dir() / strange / "save.db").string()}), "save restored");
    oneClean(c.run({"--headless", "--data", kData.string(), "--script", (c.dir() / strange / "x.txt").string()}),
             "a script");
    oneClean(c.run({"--headless", "--data", kData.string(), "--replay", (c.dir() / strange).string()}), "a replay");
    oneClean(c.run({"simulate", "--merge", (c.dir() / strange / "x").string(), "--out", (c.dir() / "o").string()}),
             "a merge");
    const Ran usage = c.run({"--" + strange});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.lines.size(), 2u) << usage.text(); // the error and "Try 'vigil --help'."
}

} // namespace
} // namespace vigil::test
