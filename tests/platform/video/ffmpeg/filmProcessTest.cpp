#include "platform/video/ffmpeg/filmProcess.hpp"

#include "platform/video/ffmpeg/ffmpegVideo.hpp"
#include "platform/video/ffmpeg/filmIndex.hpp"
#include "platform/video/loopbackServer.hpp"
#include "platform/video/video.hpp"
#include "support/tempFolder.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace vigil::test {

namespace {

namespace fs = std::filesystem;

const fs::path kIntro = fs::path(VIGIL_GAME_DATA_DIR) / "video/intro/648x432_v1.m4v";

// The decoder in the test's own process, its films fitted from their first picture to the size
// given (as the decoder process fits its one film to the size the game sends with it).
std::unique_ptr<VideoBackend> inProcess(VideoPacing pacing = VideoPacing::Deterministic, int fitWidth = 0,
                                        int fitHeight = 0) {
    FfmpegVideoOptions o;
    o.pacing = pacing;
    o.fitWidth = fitWidth;
    o.fitHeight = fitHeight;
    return makeFfmpegVideo(o);
}

std::unique_ptr<VideoBackend> ownProcess(const std::string& program = {},
                                         VideoPacing pacing = VideoPacing::Deterministic, double timeout = 4,
                                         bool pictures = true) {
    FilmProcessOptions o;
    o.video.pacing = pacing;
    o.video.timeoutSeconds = timeout;
    o.program = program;
    o.pictures = pictures;
    return makeFilmProcessVideo(o);
}

// Everything a film shows and says, frame by frame at 60 a second, with its sound read as a mixer
// would read it.
struct Watched {
    std::vector<std::string> frames; // "w x h: first texels" of each fresh picture, "-" for none
    std::vector<std::int16_t> sound;
    VideoStream::State end = VideoStream::State::Opening;
    std::string error;
    double duration = 0;
};

Watched watch(VideoStream& s, int fitWidth, int fitHeight) {
    Watched w;
    s.fitPictures(fitWidth, fitHeight, false);
    EXPECT_EQ(s.state(), VideoStream::State::Ready) << s.error();
    w.duration = s.duration();
    Picture p;
    std::vector<std::int16_t> chunk(735 * AudioFeed::kChannels);
    auto feed = s.audio();
    for (int frame = 0; frame < 60 * 8; ++frame) {
        const double t = frame / 60.0;
        if (s.pictureAt(t, p)) {
            std::ostringstream o;
            o << p.width << "x" << p.height << ":";
            std::size_t h = 0;
            for (Rgba c : p.rgba) h = h * 1099511628211ull ^ c;
            o << h;
            w.frames.push_back(o.str());
        } else {
            w.frames.push_back("-");
        }
        if (feed) {
            const std::size_t n = feed->read(chunk.data(), 735);
            w.sound.insert(w.sound.end(), chunk.begin(),
                           chunk.begin() + static_cast<std::ptrdiff_t>(n * AudioFeed::kChannels));
        }
        if (s.endedAt(t)) break;
    }
    // The last of the sound may still be on its way from another process.
    for (int i = 0; feed && i < 100; ++i) {
        const std::size_t n = feed->read(chunk.data(), 735);
        w.sound.insert(w.sound.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(n * AudioFeed::kChannels));
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    w.end = s.state();
    w.error = s.error();
    return w;
}

// The decoder processes this test process has started and not yet seen end.
std::vector<pid_t> children() {
    std::vector<pid_t> pids;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid; in >> pid;) pids.push_back(pid);
    }
    return pids;
}

// A line of a process's status ("Seccomp", "NoNewPrivs"), its value only.
std::string statusOf(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", key.size() + 1));
    return {};
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool gone(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        if (kill(pid, 0) == -1 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(FilmProcess, AFilmDecodedInItsOwnProcessShowsAndSoundsAsTheDecoderInTheGameDoes) {
    for (auto [fitWidth, fitHeight] : {std::pair{216, 144}, std::pair{0, 0}}) {
        auto here =
            inProcess(VideoPacing::Deterministic, fitWidth, fitHeight)->open(checkVideoAddress(kIntro.string()), true);
        auto there = ownProcess()->open(checkVideoAddress(kIntro.string()), true);
        const Watched a = watch(*here, fitWidth, fitHeight);
        const Watched b = watch(*there, fitWidth, fitHeight);
        EXPECT_EQ(a.frames, b.frames) << fitWidth;
        EXPECT_GT(a.sound.size(), 44100u * 2 * 5) << "the intro's sound was not heard";
        EXPECT_EQ(a.sound, b.sound);
        EXPECT_EQ(a.end, b.end);
        EXPECT_EQ(a.error, b.error);
        EXPECT_DOUBLE_EQ(a.duration, b.duration);
    }
    // A film in memory (an advert) the same way. (At its own size: in the game's process a film
    // read from memory may decode its first pictures before the size on screen reaches it; the
    // decoder process is given that size with the film.)
    std::ifstream in(kIntro, std::ios::binary);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    auto here = inProcess()->openBytes(bytes, "advert", false);
    auto there = ownProcess()->openBytes(bytes, "advert", false);
    EXPECT_EQ(watch(*here, 0, 0).frames, watch(*there, 0, 0).frames);
}

// How a film plays to its end when nothing looks at its pictures: the first of 960 steps a
// second at which it has ended, and what it says then.
struct Ending {
    int step = -1;
    VideoStream::State state = VideoStream::State::Opening;
    std::string error;
    double duration = 0;
    bool sound = false;

    bool operator==(const Ending&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Ending& e) {
    return o << "step " << e.step << ", state " << static_cast<int>(e.state) << " \"" << e.error << "\", length "
             << e.duration << (e.sound ? ", sound" : "");
}

Ending playOut(VideoStream& s) {
    Ending e;
    s.state();
    e.duration = s.duration();
    e.sound = s.audio() != nullptr;
    Picture p;
    for (int step = 0; step < 960 * 30; ++step) {
        const double t = step / 960.0;
        s.pictureAt(t, p);
        if (s.endedAt(t)) {
            e.step = step;
            break;
        }
    }
    e.state = s.state();
    e.error = s.error();
    return e;
}

// A film's index alone, of the plain kind the index is read for: one track of `chunks` chunks
// of `perChunk` pictures a byte each, all at the film's start, 24 a second, and an edit that
// keeps its first second.
std::string indexOnly(std::uint32_t chunks, std::uint32_t perChunk) {
    const auto be = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const auto box = [&](const char* type, const std::string& body) { return be(8 + body.size()) + type + body; };
    const auto full = [&](const char* type, const std::string& body) { return box(type, be(0) + body); };
    const std::uint32_t pictures = chunks * perChunk;
    const std::string entry = box("avc1", std::string(24, '\0') + be(80 << 16 | 60) + std::string(50, '\0'));
    const std::string tables = full("stsd", be(1) + entry) +
                               full("stts", be(2) + be(pictures - 1) + be(512) + be(1) + be(512)) +
                               full("stsz", be(1) + be(pictures)) + full("stsc", be(1) + be(1) + be(perChunk) + be(1)) +
                               full("stco", be(chunks) + std::string(4 * std::size_t{chunks}, '\0'));
    const std::string track =
        box("edts", full("elst", be(1) + be(1000) + be(0) + be(0x10000))) +
        box("mdia", full("mdhd", be(0) + be(0) + be(12288) + be(12288) + be(0)) +
                        full("hdlr", be(0) + "vide" + std::string(13, '\0')) + box("minf", box("stbl", tables)));
    const std::string index =
        box("moov", full("mvhd", be(0) + be(0) + be(1000) + be(1000) + std::string(80, '\0')) + box("trak", track));
    return index + std::string(perChunk, '\0');
}

// A run that shows no pictures has a film of the game's timed from its index, by a decoder that
// loads no FFmpeg: it opens, plays and ends step for step where decoding it ends it, with the same
// length, state and fault, from a file or from memory; a film of another kind (too short to tell
// its rate, no index, cut short, not a film at all) is decoded as ever and says what that finds.
TEST(FilmProcess, AFilmTimedFromItsIndexEndsWhereDecodingItEndsIt) {
    TempFolder dir;
    struct Way {
        bool memory, sound;
    };
    struct Film {
        std::string name;
        bool timed;                           // whether its index is of the kind that is read
        std::vector<Way> ways{{false, true}}; // as the intro plays: from a file, with sound
    };
    std::vector<Film> films = {
        {kIntro.string(), true},
        {(fs::path(VIGIL_GAME_DATA_DIR) / "video/ads/trailer_v1.m4v").string(), true, {{true, true}}}};
    const struct {
        int fps, pictures;
        bool sound, timed;
    } samples[] = {{30, 90, true, true}, {24, 48, false, true}, {25, 50, true, true},  {50, 100, false, true},
                   {60, 61, true, true}, {15, 30, false, true}, {30, 7, false, false}, {12, 5, true, false},
                   {1, 3, false, false}, {60, 1, false, false}};
    for (const auto& f : samples) {
        const std::string file = dir.path("s" + std::to_string(f.fps) + "_" + std::to_string(f.pictures) +
                                          (f.sound ? "_sound" : "") + ".m4v");
        const std::string command = std::string(VIGIL_FILM_SAMPLES) + " " + file + " " + std::to_string(f.fps) + " " +
                                    std::to_string(f.pictures) + (f.sound ? " --sound" : "");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        films.push_back({file, f.timed});
    }
    films[2].ways = {{false, true}, {false, false}, {true, false}}; // and once every other way
    const std::string intro = readAll(kIntro);
    std::ofstream(dir.path("cut.m4v"), std::ios::binary) << intro.substr(0, intro.size() / 2);
    std::ofstream(dir.path("noise.m4v"), std::ios::binary) << std::string(5000, 'x');
    films.push_back({dir.path("cut.m4v"), false});
    films.push_back({dir.path("noise.m4v"), false, {{false, true}, {true, true}}});
    // Pictures past the count the decoder indexes (it finds none): ours have some hundreds.
    std::ofstream(dir.path("countless.m4v"), std::ios::binary) << indexOnly(16384, 8192);
    films.push_back({dir.path("countless.m4v"), false, {{false, false}}});
    // Film headers whose length the decoder does not take as it stands, so the index is not read
    // for one: a time scale so fine that a length of 1 comes to no microsecond (the decoder then
    // goes by the track's), and one past 2^31 - 1, which the decoder takes for none and counts in
    // seconds. Their edits keep the first second.
    const std::string plain = readAll(films[3].name);
    const std::size_t header = plain.find("mvhd"), edit = plain.find("elst");
    ASSERT_NE(header, std::string::npos);
    ASSERT_NE(edit, std::string::npos);
    for (const auto& [name, scale, length] :
         {std::tuple{"fineScale.m4v", 0x7fff0000u, 1u}, std::tuple{"wideScale.m4v", 0xffff0000u, 0x10000u}}) {
        std::string film = plain;
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) film[at + i] = static_cast<char>(v >> (24 - 8 * i));
        };
        put32(header + 16, scale);
        put32(header + 20, length);
        put32(edit + 12, scale);
        std::ofstream(dir.path(name), std::ios::binary) << film;
        films.push_back({dir.path(name), false});
    }
    films.push_back({dir.path("nowhere.m4v"), false});

    for (const Film& f : films) {
        SCOPED_TRACE(f.name);
        const std::string bytes = readAll(f.name);
        const FilmTiming t = timeFilm(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(t.timed, f.timed) << t.declined;
        for (const Way& way : f.ways) {
            SCOPED_TRACE(std::string(way.memory ? "from memory" : "from its file") + (way.sound ? ", with sound" : ""));
            auto memory = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
            const auto open = [&](VideoBackend& b) {
                return way.memory ? b.openBytes(memory, "advert", way.sound)
                                  : b.open(checkVideoAddress(f.name), way.sound);
            };
            auto decoded = open(*ownProcess());
            auto timed = open(*ownProcess({}, VideoPacing::Deterministic, 4, false));
            const Ending a = playOut(*decoded), b = playOut(*timed);
            EXPECT_EQ(a, b) << "decoded " << a << "\ntimed " << b;
        }
    }
}

// The decoder ends of its own accord once the game closes its film, whatever the film held: it
// is watched here through a shell that starts it as its own child and writes down how it ended.
TEST(FilmProcess, ADecoderEndsCleanlyOnceItsFilmIsClosed) {
    TempFolder dir;
    const fs::path real = decoderFilePlace({}, kFilmProgramName);
    ASSERT_TRUE(fs::exists(real)) << real;
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        const fs::path ended = dir.path(sound ? "ended_sound" : "ended");
        const fs::path wrapper = dir.path(sound ? "watched_sound" : "watched");
        // The decoder answers only to the process that started it: the shell names itself.
        std::ofstream(wrapper) << "#!/bin/sh\n\"" << real.string() << "\" --parent $$ \"$3\"\necho $? > \""
                               << ended.string() << ".new\"\nmv \"" << ended.string() << ".new\" \"" << ended.string()
                               << "\"\n";
        chmod(wrapper.c_str(), 0755);
        {
            auto s = ownProcess(wrapper.string())->open(checkVideoAddress(kIntro.string()), sound);
            Picture p;
            for (int frame = 0; frame < 30; ++frame) s->pictureAt(frame / 60.0, p);
            EXPECT_EQ(s->state(), VideoStream::State::Ready) << s->error();
        }
        for (int i = 0; i < 500 && !fs::exists(ended); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(ended));
        EXPECT_EQ(readAll(ended), "0\n") << "the shell's status: 128 and a signal's number for one that crashed";
    }
}

TEST(FilmProcess, ADecoderThatIsMissingDiesOrTalksNonsenseFailsTheFilmWithTheReason) {
    TempFolder dir;
    auto script = [&](const std::string& name, const std::string& body) {
        const fs::path p = dir.path() / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        chmod(p.c_str(), 0755);
        return p.string();
    };
    struct Case {
        std::string program;
        std::string reason;
    };
    const Case cases[] = {
        {(dir.path() / "nowhere" / "vigil-film").string(), "the film decoder is not installed"},
        {script("exits", "exit 3"), "the film decoder stopped (exit status 3)"},
        {script("crashes", "kill -SEGV $$"), "the film decoder stopped (signal 11"},
        {script("babbles", "printf 'not a message at all' >&3; exec sleep 30"), "the film decoder stopped"},
        {script("hangs", "exec sleep 30"), "the film decoder stopped (signal 9"},
    };
    for (const VideoPacing pacing : {VideoPacing::Deterministic, VideoPacing::RealTime}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.program);
            const auto started = std::chrono::steady_clock::now();
            {
                auto s = ownProcess(c.program, pacing, 0.2)->open(checkVideoAddress(kIntro.string()), true);
                s->fitPictures(216, 144, false);
                for (int i = 0; i < 500 && s->state() == VideoStream::State::Opening; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                EXPECT_EQ(s->state(), VideoStream::State::Failed);
                EXPECT_NE(s->error().find(c.reason), std::string::npos) << s->error();
                Picture p;
                EXPECT_FALSE(s->pictureAt(1, p));
                EXPECT_TRUE(s->endedAt(1));
                EXPECT_EQ(s->audio(), nullptr);
            }
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        }
    }
}

TEST(FilmProcess, AFilmsDecoderEndsWithTheFilmAndWhenItDiesMidFilmTheFilmFails) {
    for (const pid_t pid : children()) ASSERT_TRUE(gone(pid)) << "a decoder of an earlier test is still running";
    pid_t decoder = 0;
    {
        auto s = ownProcess()->open(checkVideoAddress(kIntro.string()), true);
        ASSERT_EQ(s->state(), VideoStream::State::Ready) << s->error();
        const auto running = children();
        ASSERT_EQ(running.size(), 1u);
        decoder = running[0];
        Picture p;
        EXPECT_TRUE(s->pictureAt(0.5, p));
        // Killed in the middle, it takes the film with it, and says so.
        kill(decoder, SIGKILL);
        EXPECT_FALSE(s->pictureAt(1, p));
        EXPECT_TRUE(s->endedAt(1));
        EXPECT_EQ(s->state(), VideoStream::State::Failed);
        EXPECT_NE(s->error().find("the film decoder stopped (signal 9"), std::string::npos) << s->error();
    }
    EXPECT_TRUE(gone(decoder));
    {
        auto s = ownProcess()->open(checkVideoAddress(kIntro.string()), false);
        ASSERT_EQ(s->state(), VideoStream::State::Ready) << s->error();
        decoder = children().at(0);
    }
    EXPECT_TRUE(gone(decoder)) << "a closed film's decoder went on running";
}

// The decoder takes the whole film in, then locks itself down before it decodes: under its filter
// (seccomp mode 2, no new privileges) a film from a file, from the web and from memory plays as
// the decoder in the game's own process shows it.
TEST(FilmProcess, TheDecoderDecodesLockedDownAndFilmsFromAFileTheWebAndMemoryPlayAsInTheGame) {
    LoopbackServer server(LoopbackServer::Mode::Serve, readAll(kIntro));
    const std::string intro = readAll(kIntro);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(intro.begin(), intro.end());
    const Watched expected = watch(
        *inProcess(VideoPacing::Deterministic, 216, 144)->open(checkVideoAddress(kIntro.string()), true), 216, 144);
    for (const std::string from : {"file", "web", "memory"}) {
        SCOPED_TRACE(from);
        // The one decoder running must be this film's: the last one's may still be unloading.
        for (const pid_t pid : children()) ASSERT_TRUE(gone(pid)) << "an earlier film's decoder is still running";
        auto video = ownProcess();
        auto s = from == "memory"
                     ? video->openBytes(bytes, "the intro", true)
                     : video->open(
                           checkVideoAddress(from == "web" ? server.base() + "/intro/648x432_v1.m4v" : kIntro.string()),
                           true);
        s->fitPictures(216, 144, false);
        ASSERT_EQ(s->state(), VideoStream::State::Ready) << s->error();
        const auto running = children();
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(statusOf(running[0], "Seccomp"), "2");
        EXPECT_EQ(statusOf(running[0], "NoNewPrivs"), "1");
        const Watched seen = watch(*s, 216, 144);
        EXPECT_EQ(seen.frames, expected.frames);
        EXPECT_EQ(seen.sound, expected.sound);
        EXPECT_EQ(seen.end, VideoStream::State::Ready) << seen.error;
    }
}

// What a decoder broken by a hostile film might try next is out of its reach: it is killed by
// its filter at the first such call, and the film fails as a crashed decoder's does.
TEST(FilmProcess, ADecoderThatTriesToOpenConnectOrStartAProcessIsKilledAndTheFilmFails) {
    for (const char* trespass : {"open", "socket", "connect", "exec", "fork", "read", "signal", "map"}) {
        SCOPED_TRACE(trespass);
        setenv("VIGIL_TRESPASS", trespass, 1);
        auto s = ownProcess(VIGIL_FILM_TRESPASSER, VideoPacing::Deterministic, 0.5)
                     ->open(checkVideoAddress(kIntro.string()), true);
        EXPECT_EQ(s->state(), VideoStream::State::Failed);
        EXPECT_NE(s->error().find("the film decoder stopped (signal 31"), std::string::npos) << s->error();
        EXPECT_TRUE(s->endedAt(0));
    }
    unsetenv("VIGIL_TRESPASS");
}

// A host that sends the film at a trickle cannot hold the opening: the decoder takes what comes
// for a bounded time and then fails the film with the reason, well within the game's wait.
TEST(FilmProcess, AFilmTrickledFromTheWebFailsWithinItsBoundAndOneThatNeverAnswersToo) {
    LoopbackServer trickle(LoopbackServer::Mode::Trickle, readAll(kIntro));
    LoopbackServer silent(LoopbackServer::Mode::Silent);
    for (const auto& [server, reason] :
         {std::pair{&trickle, "not all there within"}, std::pair{&silent, "no answer within"}}) {
        const auto started = std::chrono::steady_clock::now();
        auto s = ownProcess({}, VideoPacing::Deterministic, 0.5)
                     ->open(checkVideoAddress(server->base() + "/intro/648x432_v1.m4v"), true);
        EXPECT_EQ(s->state(), VideoStream::State::Failed);
        EXPECT_NE(s->error().find(reason), std::string::npos) << s->error();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

} // namespace vigil::test
