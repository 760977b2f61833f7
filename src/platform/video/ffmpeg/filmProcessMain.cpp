// vigil-film: the film decoder as a process of its own. The game starts one for every film it
// opens and asks it, over the socket it gets as descriptor 3, what the film's stream would answer
// (the film's sound, when it has one, comes back on descriptor 4). It loads the decoder module
// beside it, so FFmpeg's libraries and the decoder's pictures live here, never in the game, and a
// decoder that breaks on a bad film breaks only the film. Before it decodes a byte it takes the
// whole film in (from the game, a file or the web) and locks itself down (filmSandbox.hpp), so
// a film made to break FFmpeg finds a process that can do nothing but talk to the game. With
// --timing it loads no FFmpeg at all: it takes a film of the game's or from memory in, locks
// itself down the same way, reads the film's timing from its index (filmIndex.hpp) and answers
// that once, for a run that shows no pictures. Not a program to run by hand.

#include "platform/core/fileText.hpp"
#include "platform/video/ffmpeg/ffmpegVideo.hpp"
#include "platform/video/ffmpeg/filmIndex.hpp"
#include "platform/video/ffmpeg/filmSandbox.hpp"
#include "platform/video/ffmpeg/filmWire.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace vigil;
using filmWire::Kind;

constexpr int kControl = kFilmControlFd;
constexpr int kSound = kFilmSoundFd;
// A film of ours is a few MB; one past this is not.
constexpr std::size_t kLargestFilm = std::size_t{64} << 20;
bool soundOpen = false; // whether the game handed over a socket for the sound

// The film's sound as it is decoded, sent on as it comes; the game's end keeps what fits.
void pumpSound(AudioFeed& feed, const std::atomic<bool>& stop) {
    std::vector<std::int16_t> samples;
    while (!stop.load(std::memory_order_relaxed)) {
        const std::size_t frames = std::min<std::size_t>(feed.buffered(), 4096);
        if (frames == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            continue;
        }
        samples.resize(frames * AudioFeed::kChannels);
        feed.read(samples.data(), frames);
        if (!filmWire::Writer::sendAll(kSound, samples.data(), samples.size() * sizeof(std::int16_t))) return;
    }
}

bool answerPicture(VideoStream& stream, double seconds, Picture& picture) {
    const bool fresh = stream.pictureAt(seconds, picture);
    filmWire::Writer w(Kind::PictureReply);
    return filmWire::putPicture(w, fresh, picture.width, picture.height, picture.rgba.data()).send(kControl);
}

bool answerEnded(VideoStream& stream, double seconds) {
    filmWire::EndedReply r;
    r.ended = stream.endedAt(seconds);
    r.state = static_cast<std::uint8_t>(stream.state());
    r.error = stream.error();
    filmWire::Writer w(Kind::EndedReply);
    return filmWire::put(w, r).send(kControl);
}

// A film that could not be taken in: every question gets the reason.
class FailedStream final : public VideoStream {
public:
    explicit FailedStream(std::string why) : why_(std::move(why)) {}
    State state() override { return State::Failed; }
    const std::string& error() const override { return why_; }
    int width() const override { return 0; }
    int height() const override { return 0; }
    double duration() const override { return 0; }
    bool pictureAt(double, Picture&) override { return false; }
    bool endedAt(double) override { return true; }
    std::shared_ptr<AudioFeed> audio() override { return nullptr; }

private:
    std::string why_;
};

// The whole film at `address`: a plain file read as every file of the game is, a web address
// through FFmpeg. Null with the reason, worded as a film that cannot be opened, otherwise.
std::shared_ptr<std::vector<std::uint8_t>> fetchFilm(FfmpegModule& module, const VideoAddress& address,
                                                     std::string& why) {
    auto film = std::make_shared<std::vector<std::uint8_t>>();
    if (address.protocols == "file") {
        const std::string path =
            address.location.rfind("file:", 0) == 0 ? address.location.substr(5) : address.location;
        std::string error;
        const auto text = readDataFile(path, error);
        if (!text) {
            why = "cannot be opened: " + error;
            return nullptr;
        }
        film->assign(text->begin(), text->end());
        return film;
    }
    if (!module.fetch(address, kLargestFilm, *film, why)) return nullptr;
    return film;
}

// A film's timing from its index. Only a film held in memory or a file is taken (a film on the
// web would need FFmpeg to fetch it); anything that cannot be timed is answered as such, and the
// game has it decoded instead, with whatever fault that finds.
int timeOnly() {
    filmWire::Message m;
    if (!m.receive(kControl) || m.kind() != Kind::Open) return 2;
    std::optional<filmWire::OpenRequest> open = filmWire::takeOpen(m);
    if (!open) return 2;
    std::vector<std::uint8_t> film = std::move(open->film);
    bool taken = open->fromMemory;
    if (!taken && open->protocols == "file") {
        const std::string path = open->location.rfind("file:", 0) == 0 ? open->location.substr(5) : open->location;
        std::string error;
        if (const auto text = readFile(path, kLargestFilm, error)) {
            film.assign(text->begin(), text->end());
            taken = true;
        }
    }
    std::string why;
    const bool locked = lockDownFilmDecoder(why);
    filmWire::TimedReply r;
    if (taken && locked) {
        const FilmTiming t = timeFilm(film.data(), film.size());
        r.timed = t.timed;
        r.width = t.width;
        r.height = t.height;
        r.duration = t.duration;
        r.lastEnd = t.lastEnd;
        r.lateError = t.lateError;
    }
    filmWire::Writer w(Kind::Timed);
    return filmWire::put(w, r).send(kControl) ? 0 : 2;
}

int run(pid_t parent) {
    filmWire::Message m;
    if (!m.receive(kControl) || m.kind() != Kind::Open) return 2;
    std::optional<filmWire::OpenRequest> open = filmWire::takeOpen(m);
    if (!open) return 2;
    const bool withSound = open->withSound;
    FfmpegVideoOptions options;
    options.pacing = open->deterministic ? VideoPacing::Deterministic : VideoPacing::RealTime;
    options.timeoutSeconds = open->timeoutSeconds;
    options.queuedPictures = open->queuedPictures;
    options.fitWidth = open->fitWidth;
    options.fitHeight = open->fitHeight;
    options.fitKeepsShape = open->fitKeepsShape;
    VideoAddress address;
    address.location = std::move(open->location);
    address.shown = std::move(open->shown);
    address.protocols = std::move(open->protocols);
    std::shared_ptr<std::vector<std::uint8_t>> film;
    if (open->fromMemory) film = std::make_shared<std::vector<std::uint8_t>>(std::move(open->film));

    // Everything the decoder will need comes in now: FFmpeg (in the decoder module beside this
    // program) and the whole film. After the lockdown nothing more can be opened.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return 2;
    options.modulePath = (self.parent_path() / kFfmpegModuleName).string();
    std::string why;
    std::unique_ptr<FfmpegModule> module = FfmpegModule::load(options, why);
    if (module && !film) film = fetchFilm(*module, address, why);
    if (why.empty() && !lockDownFilmDecoder(why)) why = "the film decoder could not lock itself down: " + why;
    std::unique_ptr<VideoStream> stream;
    if (why.empty())
        stream = module->video().openBytes(std::move(film), address.shown, withSound);
    else
        stream = std::make_unique<FailedStream>(why);
    film.reset();

    // The opening. In deterministic pacing the stream's state waits for its end; in real time it
    // is looked at every few milliseconds, and new sizes on screen are taken meanwhile.
    VideoStream::State state = stream->state();
    while (state == VideoStream::State::Opening) {
        pollfd p{kControl, POLLIN, 0};
        if (poll(&p, 1, 4) > 0) {
            if (!m.receive(kControl) || m.kind() != Kind::Fit) return getppid() == parent ? 2 : 0;
            const auto size = filmWire::takeFit(m);
            if (!size) return 2;
            stream->fitPictures(size->width, size->height, size->keepShape);
        }
        state = stream->state();
    }
    std::shared_ptr<AudioFeed> feed = stream->audio();
    {
        filmWire::OpenedReply r;
        r.state = static_cast<std::uint8_t>(state);
        r.error = stream->error();
        r.width = stream->width();
        r.height = stream->height();
        r.duration = stream->duration();
        r.sound = feed != nullptr;
        filmWire::Writer w(Kind::Opened);
        if (!filmWire::put(w, r).send(kControl)) return 0;
    }
    std::atomic<bool> stop{false};
    std::thread sound;
    if (feed && soundOpen) sound = std::thread([&] { pumpSound(*feed, stop); });

    Picture picture;
    int status = 0;
    while (m.receive(kControl)) {
        bool sent = true;
        if (m.kind() == Kind::Fit) {
            const auto size = filmWire::takeFit(m);
            if (size)
                stream->fitPictures(size->width, size->height, size->keepShape);
            else
                status = 2;
        } else if (m.kind() == Kind::Picture || m.kind() == Kind::Ended) {
            const auto at = filmWire::takeTime(m);
            if (!at)
                status = 2;
            else
                sent = m.kind() == Kind::Picture ? answerPicture(*stream, *at, picture) : answerEnded(*stream, *at);
        } else {
            status = 2;
        }
        if (!sent || status != 0) break;
    }
    // The game closed the film (or went away): stop decoding and end.
    stop.store(true);
    if (sound.joinable()) sound.join();
    // Everything the module made goes before the module: the sound's feed was made in it, and
    // released after it was unloaded it crashed the decoder on its way out of every film with sound.
    feed.reset();
    stream.reset();
    module.reset();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Ends with the game, however the game ends; and only ever runs under the game that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // One heap for every thread: the C library gives a thread's own heap back to the system by
    // way of a file it reads when it first does (/proc/sys/vm/overcommit_memory), which the
    // locked-down decoder could no longer open.
    mallopt(M_ARENA_MAX, 1);
    const bool named = (argc == 3 || argc == 4) && std::string(argv[1]) == "--parent";
    const pid_t parent = named ? static_cast<pid_t>(std::atoll(argv[2])) : 0;
    const bool withSound = argc == 4 && std::string(argv[3]) == "--sound";
    const bool timing = argc == 4 && std::string(argv[3]) == "--timing";
    if (parent <= 0 || getppid() != parent || fcntl(kControl, F_GETFD) == -1) return 2;
    // Nothing of the game's is kept open here (its save, its log) but what it handed over.
    close_range(withSound ? kSound + 1 : kSound, ~0U, 0);
    soundOpen = withSound;
    signal(SIGPIPE, SIG_IGN);
    if (timing) _exit(timeOnly());
    // Out without the exit handlers: what they would do (a sanitizer's leak check among them)
    // needs rights the locked-down process no longer has, and there is nothing left to keep.
    _exit(run(parent));
}
