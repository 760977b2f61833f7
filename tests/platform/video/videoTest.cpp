#include "platform/video/video.hpp"

#include "platform/render/canvas.hpp"
#include "platform/render/letterbox.hpp"
#include "platform/video/ffmpeg/ffmpegVideo.hpp"
#include "platform/video/loopbackServer.hpp"
#include "support/tempFolder.hpp"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <link.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace vigil::test {

namespace {

const std::filesystem::path kIntro = std::filesystem::path(VIGIL_GAME_DATA_DIR) / "video/intro/648x432_v1.m4v";

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::unique_ptr<VideoBackend> backend(double timeout = 4) {
    FfmpegVideoOptions o;
    o.pacing = VideoPacing::Deterministic;
    o.timeoutSeconds = timeout;
    return makeFfmpegVideo(o);
}

std::size_t hashOf(const Picture& p) {
    std::size_t h = std::hash<int>{}(p.width * 131 + p.height);
    for (Rgba c : p.rgba) h = h * 1099511628211ull ^ c;
    return h;
}

// The pictures a film shows at these times, as hashes.
std::vector<std::size_t> watch(VideoStream& s, const std::vector<double>& times) {
    std::vector<std::size_t> seen;
    Picture p;
    for (double t : times) {
        s.pictureAt(t, p);
        seen.push_back(hashOf(p));
    }
    return seen;
}

// Whether the film decoder's module is in the program now.
bool moduleLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name && std::string(info->dlpi_name).find(kFfmpegModuleName) != std::string::npos)
                *static_cast<bool*>(out) = true;
            return 0;
        },
        &found);
    return found;
}

// Under the address sanitizer a closed module stays mapped (the loader says why), so that a
// sanitizer build cannot see it go; the normal build checks it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kClosedModulesStayMapped = true;
#else
constexpr bool kClosedModulesStayMapped = false;
#endif

bool moduleUnloadedWithin(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (moduleLoaded() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !moduleLoaded();
}

} // namespace

TEST(VideoAddress, OnlyHttpsHttpOnThisMachineAndFoldersAreTaken) {
    struct Case {
        const char* host;
        bool ok;
    };
    const Case cases[] = {
        {"", true},
        {"https://films.example.org", true},
        {"https://films.example.org/vigil/", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.8.9.10", true},
        {"http://localhost:1234/base", true},
        {"http://[::1]:80", true},
        {"/srv/films", true},
        {"relative/folder", true},
        {"file:///srv/films", true},
        {"http://example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://127.0.0.1@example.org", false}, // the host is example.org
        {"http://128.0.0.1", false},
        {"http://127.0.0.1:80x", false},
        {"https://", false},
        {"ftp://films.example.org", false},
        {"rtmp://127.0.0.1", false},
        {"https://films.example.org/a\r\nX-Evil: 1", false},
        {"https://films.example.org/a b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoHostError(c.host).empty(), c.ok) << c.host << ": " << videoHostError(c.host);

    const VideoAddress web =
        checkVideoAddress(videoUrl("https://films.example.org/", "/intro/648x432_v1.m4v", "/data"));
    EXPECT_EQ(web.location, "https://films.example.org/intro/648x432_v1.m4v");
    EXPECT_EQ(web.protocols, "https,tls,tcp");
    const VideoAddress local = checkVideoAddress(videoUrl("", "/intro/648x432_v1.m4v", "/data"));
    EXPECT_EQ(local.location, "file:/data/video/intro/648x432_v1.m4v");
    EXPECT_EQ(local.protocols, "file");
    // A file name that looks like one of FFmpeg's protocols is still a file.
    EXPECT_EQ(checkVideoAddress("/tmp/concat:a|b").location, "file:/tmp/concat:a|b");
    EXPECT_FALSE(checkVideoAddress("").ok());
}

TEST(FfmpegVideo, TheIntroDecodesToTheSamePicturesAtTheSameTimesEveryRun) {
    const std::vector<double> times{0, 0.5, 1.0, 2.25, 4.0, 5.9};
    std::vector<std::size_t> first;
    for (int run = 0; run < 2; ++run) {
        auto video = backend();
        auto s = video->open(checkVideoAddress(kIntro.string()), true);
        ASSERT_EQ(s->state(), VideoStream::State::Ready) << s->error();
        EXPECT_EQ(s->width(), 648);
        EXPECT_EQ(s->height(), 432);
        EXPECT_NEAR(s->duration(), 6.0, 0.1);
        const auto seen = watch(*s, times);
        EXPECT_FALSE(s->endedAt(5.9));
        EXPECT_TRUE(s->endedAt(6.05));
        EXPECT_EQ(s->state(), VideoStream::State::Ready); // ended whole, not failed
        ASSERT_TRUE(s->audio());
        EXPECT_GT(s->audio()->buffered(), 0u);
        if (run == 0)
            first = seen;
        else
            EXPECT_EQ(seen, first);
    }
    // The film moves: its pictures differ over time.
    EXPECT_NE(first[1], first[4]);
}

// A film drawn smaller than it is comes decoded at the size it is drawn at, and shows on screen
// pixel for pixel what the whole picture stretched over the same rectangle shows; sizes it cannot
// fit (larger, or not smaller) leave the pictures whole.
TEST(FfmpegVideo, PicturesFittedToTheirImageShowWhatTheWholePicturesShow) {
    const auto drawn = [](const Picture& p, int left, int top, int width, int height) {
        Frame frame;
        frame.resize(320, 144);
        std::vector<int> columns;
        Canvas canvas(frame, columns);
        Blit b;
        b.picture = &p;
        b.left = left;
        b.top = top;
        b.right = left + width;
        b.bottom = top + height;
        b.originX = static_cast<float>(left);
        b.originY = static_cast<float>(top);
        b.scaleX = static_cast<float>(width) / static_cast<float>(p.width);
        b.scaleY = static_cast<float>(height) / static_cast<float>(p.height);
        canvas.draw(b);
        return frame.pixels;
    };
    struct Case {
        int width, height; // the image's size on screen
        int left, top;
        int expectWidth, expectHeight;
        bool keepShape = false; // a letterboxed image: the film's shape inside it
    };
    const Case cases[] = {
        {216, 144, 52, 0, 216, 144}, // the splash and the advert at every screen width
        {160, 107, -3, 20, 160, 107},     {97, 61, 5, 5, 97, 61},
        {648, 432, 0, 0, 648, 432},       // the film's own size
        {700, 100, 0, 0, 648, 432},       // wider than the film: kept whole
        {0, 0, 0, 0, 648, 432},           // no image
        {160, 144, 0, 0, 160, 107, true}, // letterboxed: the shape of the film inside the image
        {320, 144, 0, 0, 216, 144, true}, {700, 500, 0, 0, 648, 432, true}, // larger than the film: kept whole
    };
    auto video = backend();
    for (const Case& c : cases) {
        auto whole = video->open(checkVideoAddress(kIntro.string()), false);
        auto fitted = video->open(checkVideoAddress(kIntro.string()), false);
        fitted->fitPictures(c.width, c.height, c.keepShape);
        ASSERT_EQ(fitted->state(), VideoStream::State::Ready) << fitted->error();
        for (double t : {0.0, 2.0}) {
            Picture a, b;
            ASSERT_TRUE(whole->pictureAt(t, a));
            ASSERT_TRUE(fitted->pictureAt(t, b));
            // Pictures decoded from the fit on come at its size; the very first ones may have
            // been decoded before it reached the worker, and show the same either way.
            if (t > 0) {
                EXPECT_EQ(b.width, c.expectWidth) << c.width << "x" << c.height;
                EXPECT_EQ(b.height, c.expectHeight) << c.width << "x" << c.height;
            }
            if (c.width > 0 && c.width <= 320) {
                // A letterboxed image draws its picture at the film's shape inside it.
                const Letterbox box =
                    c.keepShape ? letterbox(c.width, c.height, a.width, a.height) : Letterbox{0, 0, c.width, c.height};
                EXPECT_EQ(drawn(a, c.left + box.left, c.top + box.top, box.width, box.height),
                          drawn(b, c.left + box.left, c.top + box.top, box.width, box.height))
                    << c.width << "x" << c.height << " at " << t << " s";
            }
        }
    }
}

TEST(FfmpegVideo, AFilmServedOverLoopbackHttpPlaysAsTheFileDoes) {
    LoopbackServer server(LoopbackServer::Mode::Serve, readAll(kIntro));
    auto video = backend();
    auto web = video->open(checkVideoAddress(server.base() + "/intro/648x432_v1.m4v"), false);
    ASSERT_EQ(web->state(), VideoStream::State::Ready) << web->error();
    auto file = video->open(checkVideoAddress(kIntro.string()), false);
    EXPECT_EQ(watch(*web, {0, 3.0}), watch(*file, {0, 3.0}));
    EXPECT_GE(server.requests(), 1);
}

// Every way a film can be out of reach ends in Failed, soon, with a reason; none hangs.
TEST(FfmpegVideo, UnreachableMissingCutAndDamagedFilmsFailWithAReason) {
    const std::string intro = readAll(kIntro);
    TempFolder dir;
    dir.write("header_cut.m4v", intro.substr(0, 600));
    dir.write("garbage.m4v", std::string(20000, '\x5a'));
    dir.write("empty.m4v", "");
    // A pipe no one writes to: opening it would wait for ever.
    ASSERT_EQ(mkfifo(dir.path("pipe.m4v").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path("folder.m4v"));
    LoopbackServer missing(LoopbackServer::Mode::NotFound);
    LoopbackServer silent(LoopbackServer::Mode::Silent);
    struct Case {
        std::string address;
        const char* reason;
    };
    const Case cases[] = {
        {missing.base() + "/intro/648x432_v1.m4v", "cannot be opened"},
        {"http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/intro/648x432_v1.m4v",
         "cannot be opened"},
        {silent.base() + "/intro/648x432_v1.m4v", "no answer within"},
        {dir.path("nowhere.m4v"), "cannot be opened"},
        {dir.path("header_cut.m4v"), "cannot be"},
        {dir.path("garbage.m4v"), "cannot be opened"},
        {dir.path("empty.m4v"), "cannot be"},
        {dir.path("pipe.m4v"), "not a plain file"},
        {dir.path("folder.m4v"), "cannot be opened"},
        {"/dev/zero", "cannot be opened"},
    };
    auto video = backend(0.3);
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        auto s = video->open(checkVideoAddress(c.address), true);
        EXPECT_EQ(s->state(), VideoStream::State::Failed) << c.address;
        EXPECT_NE(s->error().find(c.reason), std::string::npos) << c.address << ": " << s->error();
        EXPECT_TRUE(s->endedAt(0)) << c.address;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.address;
    }
}

TEST(FfmpegVideo, AFilmCutShortPlaysWhatItHasThenCountsAsFailed) {
    const std::string intro = readAll(kIntro);
    TempFolder dir;
    dir.write("half.m4v", intro.substr(0, intro.size() / 2));
    auto video = backend();
    auto s = video->open(checkVideoAddress(dir.path("half.m4v")), false);
    ASSERT_EQ(s->state(), VideoStream::State::Ready) << s->error();
    Picture p;
    EXPECT_TRUE(s->pictureAt(0.5, p));
    double t = 0.5;
    while (!s->endedAt(t) && t < 10) {
        s->pictureAt(t, p);
        t += 1.0 / 60;
    }
    EXPECT_LT(t, 5.9);
    EXPECT_EQ(s->state(), VideoStream::State::Failed);
    EXPECT_FALSE(s->error().empty()); // damaged pictures, or a film that stops short
}

TEST(FfmpegVideo, AFilmInMemoryOpensWithoutAProtocol) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    const std::string intro = readAll(kIntro);
    bytes->assign(intro.begin(), intro.end());
    auto video = backend();
    auto s = video->openBytes(bytes, "the intro", true);
    ASSERT_EQ(s->state(), VideoStream::State::Ready) << s->error();
    auto file = video->open(checkVideoAddress(kIntro.string()), false);
    EXPECT_EQ(watch(*s, {1.0}), watch(*file, {1.0}));
    std::vector<std::int16_t> sound(2 * 4410);
    EXPECT_EQ(s->audio()->read(sound.data(), 4410), 4410u);
    EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](std::int16_t v) { return v != 0; }));
}

// The decoder is a module loaded by the first film. One that is missing, is no library, or is
// not ours makes every film fail with the reason, in either pacing, and never hangs; the real one
// opens films in real time too, from "opening" to "ready" without a question waiting.
TEST(FfmpegVideo, AFilmDecoderThatCannotBeLoadedFailsEveryFilmWithTheReason) {
    TempFolder dir;
    dir.write("garbage.so", std::string(4096, '\x5a'));
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::puts), &libc), 0);
    struct Case {
        std::string module;
        const char* reason;
    };
    const Case cases[] = {
        {dir.path("nowhere.so"), "is not installed"},
        {dir.path("garbage.so"), "could not be loaded"},
        {libc.dli_fname, "belongs to another build"},
    };
    for (const Case& c : cases)
        for (VideoPacing pacing : {VideoPacing::Deterministic, VideoPacing::RealTime}) {
            FfmpegVideoOptions o;
            o.pacing = pacing;
            o.modulePath = c.module;
            auto video = makeFfmpegVideo(o);
            for (int film = 0; film < 2; ++film) {
                auto s = video->open(checkVideoAddress(kIntro.string()), true);
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
                while (s->state() == VideoStream::State::Opening && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_EQ(s->state(), VideoStream::State::Failed) << c.module;
                EXPECT_NE(s->error().find(c.reason), std::string::npos) << c.module << ": " << s->error();
                EXPECT_TRUE(s->endedAt(0));
                EXPECT_FALSE(s->audio());
            }
        }

    FfmpegVideoOptions o;
    o.pacing = VideoPacing::RealTime;
    auto video = makeFfmpegVideo(o);
    auto s = video->open(checkVideoAddress(kIntro.string()), true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s->state() == VideoStream::State::Opening && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(s->state(), VideoStream::State::Ready) << s->error();
    EXPECT_EQ(s->width(), 648);
    Picture p;
    EXPECT_TRUE(s->pictureAt(0, p));
    EXPECT_TRUE(s->audio());
}

// FFmpeg's libraries are in the program only while a film is open: the module goes when the last
// film closes (two open at once keep it), and the next film loads it again and shows the same
// pictures. A film's sound feed, still held by the sound output, outlives the module safely.
TEST(FfmpegVideo, TheDecoderIsUnloadedWhenNoFilmIsOpenAndLoadedAgainForTheNext) {
    const std::vector<double> times{0, 1.0, 4.0};
    auto video = backend();
    auto first = video->open(checkVideoAddress(kIntro.string()), true);
    ASSERT_EQ(first->state(), VideoStream::State::Ready) << first->error();
    const auto seen = watch(*first, times);
    auto second = video->open(checkVideoAddress(kIntro.string()), false);
    ASSERT_EQ(second->state(), VideoStream::State::Ready) << second->error();
    std::shared_ptr<AudioFeed> feed = first->audio();
    ASSERT_TRUE(feed);

    first.reset();
    EXPECT_FALSE(moduleUnloadedWithin(0.2)) << "unloaded while a film was still open";
    EXPECT_EQ(watch(*second, times), seen);
    second.reset();
    if (!kClosedModulesStayMapped) {
        ASSERT_TRUE(moduleUnloadedWithin(10));
    }

    std::vector<std::int16_t> sound(2 * 1024);
    EXPECT_EQ(feed->read(sound.data(), 1024), 1024u);
    feed.reset();

    auto again = video->open(checkVideoAddress(kIntro.string()), true);
    ASSERT_EQ(again->state(), VideoStream::State::Ready) << again->error();
    EXPECT_TRUE(moduleLoaded());
    EXPECT_EQ(watch(*again, times), seen);
    ASSERT_TRUE(again->audio());
    again.reset();
    video.reset();
    if (!kClosedModulesStayMapped) {
        EXPECT_FALSE(moduleLoaded());
    }
}

TEST(AudioFeed, NeverBlocksTheWriterAndFillsWithSilence) {
    AudioFeed feed(4);
    const std::int16_t six[12] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6};
    EXPECT_EQ(feed.write(six, 6), 4u); // the rest is dropped, never waited for
    std::int16_t out[12];
    EXPECT_EQ(feed.read(out, 6), 4u);
    EXPECT_EQ(out[6], 4);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[11], 0);
    EXPECT_EQ(feed.write(six, 3), 3u);
    EXPECT_EQ(feed.read(out, 2), 2u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(feed.framesRead(), 6u);
}

// The films tool still makes films the game plays: short ones, to keep the test quick.
TEST(FilmsTool, MakesAnIntroAndAnAdvertThatPlayWithSound) {
    TempFolder dir;
    const std::string command = std::string(VIGIL_FILMS_TOOL) + " " + VIGIL_GAME_DATA_DIR + " " + dir.path("films") +
                                " --short > " + dir.path("out.txt") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readAll(dir.path("out.txt"));
    auto video = backend();
    for (const char* film : {"films/intro/648x432_v1.m4v", "films/ads/trailer_v1.m4v"}) {
        auto s = video->open(checkVideoAddress(dir.path(film)), true);
        ASSERT_EQ(s->state(), VideoStream::State::Ready) << film << ": " << s->error();
        EXPECT_EQ(s->width(), 648) << film;
        EXPECT_NEAR(s->duration(), 1.0, 0.1) << film;
        EXPECT_TRUE(s->endedAt(1.1)) << film;
        EXPECT_EQ(s->state(), VideoStream::State::Ready) << film;
        ASSERT_TRUE(s->audio()) << film;
        EXPECT_GT(s->audio()->buffered(), 30000u) << film;
    }
}

} // namespace vigil::test
