// The game's side of the film decoder process: starts `vigil-film` for a film when the film is
// first asked about, and turns each question of the stream into a message and its answer.

#include "platform/video/ffmpeg/filmProcess.hpp"

#include "platform/video/ffmpeg/filmWire.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vigil {

namespace {

namespace fs = std::filesystem;
using filmWire::Kind;

// A descriptor moved above the ones the child is given (3 and 4), so that handing it over is
// always a real dup2 (which clears close-on-exec) and never closes another.
int raised(int fd) {
    const int r = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return r;
}

struct Request {
    bool fromMemory = false;
    VideoAddress address;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    bool withSound = false;
};

class ProcessStream final : public VideoStream {
public:
    ProcessStream(const FilmProcessOptions& options, Request request)
        : options_(options), request_(std::move(request)) {}

    ~ProcessStream() override {
        if (control_ >= 0) ::close(control_);
        if (sound_ >= 0) ::shutdown(sound_, SHUT_RDWR);
        if (pump_.joinable()) pump_.join();
        if (sound_ >= 0) ::close(sound_);
        // The decoder ends once its socket closes; the game does not wait for it to unload FFmpeg.
        if (child_ > 0) std::thread([pid = child_] { awaitEnd(pid); }).detach();
    }

    State state() override {
        start();
        awaitOpened(deterministic());
        return state_;
    }
    // A film timed from its index (`timed_`) is answered here, as the decoder would answer it.
    const std::string& error() const override { return error_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    double duration() const override { return duration_; }

    bool pictureAt(double seconds, Picture& picture) override {
        start();
        if (!awaitOpened(deterministic()) || timed_ || !alive()) return false;
        filmWire::Writer w(Kind::Picture, question_);
        w.put<double>(seconds);
        filmWire::Message& m = answer_;
        if (!w.send(control_) || !m.receive(control_, answerDeadline()) || m.kind() != Kind::PictureReply)
            return lost();
        const auto size = filmWire::takePictureHead(m, sizeof(Rgba));
        if (!size) return lost();
        if (size->first == 0) return false;
        picture.width = size->first;
        picture.height = size->second;
        picture.rgba.resize(static_cast<std::size_t>(size->first) * static_cast<std::size_t>(size->second));
        return m.raw(picture.rgba.data(), picture.rgba.size() * sizeof(Rgba)) || lost();
    }

    bool endedAt(double seconds) override {
        start();
        if (!awaitOpened(deterministic())) return false;
        if (timed_) {
            if (state_ == State::Failed) return true;
            if (seconds + 1e-9 < lastEnd_) return false;
            // The decoder's late fault (a film that stops short) counts once every picture is due.
            if (!lateError_.empty()) {
                state_ = State::Failed;
                error_ = lateError_;
            }
            return true;
        }
        if (!alive()) return true;
        filmWire::Writer w(Kind::Ended, question_);
        w.put<double>(seconds);
        filmWire::Message& m = answer_;
        if (!w.send(control_) || !m.receive(control_, answerDeadline()) || m.kind() != Kind::EndedReply) {
            lost();
            return true;
        }
        auto reply = filmWire::takeEnded(m);
        if (!reply) {
            lost();
            return true;
        }
        state_ = static_cast<State>(reply->state);
        error_ = std::move(reply->error);
        return reply->ended;
    }

    std::shared_ptr<AudioFeed> audio() override {
        start();
        awaitOpened(deterministic());
        return feed_;
    }

    void fitPictures(int width, int height, bool keepShape) override {
        fitWidth_ = std::clamp(width, 0, filmWire::kLargestScreen);
        fitHeight_ = std::clamp(height, 0, filmWire::kLargestScreen);
        fitShape_ = keepShape;
        if (!started_) {
            start();
            return;
        }
        if (timing_ || !alive()) return;
        filmWire::Writer w(Kind::Fit, question_);
        filmWire::put(w, filmWire::FitRequest{fitWidth_, fitHeight_, fitShape_});
        if (!w.send(control_)) lost();
    }

private:
    bool deterministic() const { return options_.video.pacing == VideoPacing::Deterministic; }
    // Whether the film is first given to a decoder that times it from its index (see
    // FilmProcessOptions::pictures); only a file or a film in memory can be.
    bool timable() const {
        return !options_.pictures && deterministic() && (request_.fromMemory || request_.address.protocols == "file");
    }

    // The questions of every frame and their answers, in storage kept from frame to frame.
    std::vector<std::uint8_t> question_;
    filmWire::Message answer_;

    // By when an answer must have come. In real time the decoder answers at once (it never waits
    // for the film), so a decoder silent for a second has hung and the window must not hang with
    // it; in deterministic pacing an answer may wait for a slow source's reads, each bounded by
    // the timeout.
    // How long a film may take to open: starting the decoder, connecting and reading its header.
    double openingSeconds() const { return 3 * options_.video.timeoutSeconds + 1; }

    std::chrono::steady_clock::time_point answerDeadline() const {
        const double seconds = deterministic() ? openingSeconds() : 1;
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
    bool alive() const { return control_ >= 0; }

    // Starts the decoder with the film and the size on screen known so far; once.
    void start() {
        if (started_) return;
        started_ = true;
        timing_ = timable() && !untimable_;
        const fs::path program = decoderFilePlace(options_.program, kFilmProgramName);
        std::error_code ec;
        if (program.empty() || !fs::exists(program, ec)) {
            fail("the film decoder is not installed (no " +
                 (program.empty() ? std::string(kFilmProgramName) : program.string()) + ")");
            return;
        }
        int control[2] = {-1, -1}, sound[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0 ||
            (request_.withSound && !timing_ && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sound) != 0)) {
            for (int fd : {control[0], control[1], sound[0], sound[1]})
                if (fd >= 0) ::close(fd);
            fail(std::string("the film decoder could not be started: ") + std::strerror(errno));
            return;
        }
        control[1] = raised(control[1]);
        if (sound[1] >= 0) sound[1] = raised(sound[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, control[1], 3);
        if (sound[1] >= 0) posix_spawn_file_actions_adddup2(&actions, sound[1], 4);
        const std::string parent = std::to_string(getpid());
        const std::string path = program.string();
        const char* mode = timing_ ? "--timing" : sound[1] >= 0 ? "--sound" : nullptr;
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--parent"),
                        const_cast<char*>(parent.c_str()), const_cast<char*>(mode), nullptr};
        const int spawned = posix_spawn(&child_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(control[1]);
        if (sound[1] >= 0) ::close(sound[1]);
        if (spawned != 0) {
            child_ = -1;
            ::close(control[0]);
            if (sound[0] >= 0) ::close(sound[0]);
            fail("the film decoder " + path + " could not be started: " + std::strerror(spawned));
            return;
        }
        control_ = control[0];
        sound_ = sound[0];
        startedAt_ = std::chrono::steady_clock::now();
        // A decoder that stops reading must not hold the game up either.
        const timeval sendLimit{5, 0};
        setsockopt(control_, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        filmWire::OpenRequest open;
        open.fromMemory = request_.fromMemory;
        open.withSound = request_.withSound;
        open.deterministic = deterministic();
        open.timeoutSeconds = options_.video.timeoutSeconds;
        open.queuedPictures = options_.video.queuedPictures;
        open.fitWidth = fitWidth_;
        open.fitHeight = fitHeight_;
        open.fitKeepsShape = fitShape_;
        open.location = request_.address.location;
        open.shown = request_.address.shown;
        open.protocols = request_.address.protocols;
        filmWire::Writer w(Kind::Open);
        filmWire::put(w, open);
        if (request_.bytes) w.raw(request_.bytes->data(), request_.bytes->size());
        // Kept while a decoder that times the film may yet hand it on to one that decodes it.
        if (!timing_) request_.bytes.reset();
        if (!w.send(control_)) lost();
    }

    // The timing decoder's answer: the film is then answered here, or handed to a decoder.
    bool takeTiming(filmWire::Message& m) {
        const auto reply = m.kind() == Kind::Timed ? filmWire::takeTimed(m) : std::nullopt;
        ::close(control_);
        control_ = -1;
        // It ends once it has answered; it is waited for only a moment here, else by the destructor.
        int status = 0;
        for (int i = 0; i < 200 && child_ > 0; ++i) {
            if (waitpid(child_, &status, WNOHANG) == child_)
                child_ = -1;
            else
                sched_yield();
        }
        if (!reply || !reply->timed) {
            // Decoded after all, by a decoder of the usual kind, which says what it makes of it.
            untimable_ = true;
            timing_ = false;
            started_ = false;
            opened_ = false;
            if (child_ > 0) std::thread([pid = child_] { awaitEnd(pid); }).detach();
            child_ = -1;
            start();
            return awaitOpened(true);
        }
        request_.bytes.reset();
        timed_ = true;
        state_ = State::Ready;
        width_ = reply->width;
        height_ = reply->height;
        duration_ = reply->duration;
        lastEnd_ = reply->lastEnd;
        lateError_ = reply->lateError;
        // The sound a decoder would have sent, where no one hears it: none.
        if (request_.withSound) feed_ = std::make_shared<AudioFeed>();
        return true;
    }

    // Takes the decoder's word that the opening is over; `wait`: until it comes. True once it has.
    bool awaitOpened(bool wait) {
        if (opened_) return true;
        if (!alive()) return opened_ = true;
        pollfd p{control_, POLLIN, 0};
        if (!wait && poll(&p, 1, 0) <= 0) {
            if (std::chrono::steady_clock::now() - startedAt_ < std::chrono::duration<double>(openingSeconds()))
                return false;
            lost();
            return true;
        }
        opened_ = true;
        filmWire::Message m;
        if (timing_) {
            if (!m.receive(control_, answerDeadline())) m = filmWire::Message{};
            return takeTiming(m);
        }
        if (!m.receive(control_, answerDeadline()) || m.kind() != Kind::Opened) {
            lost();
            return true;
        }
        auto reply = filmWire::takeOpened(m);
        if (!reply) {
            lost();
            return true;
        }
        state_ = static_cast<State>(reply->state);
        error_ = std::move(reply->error);
        width_ = reply->width;
        height_ = reply->height;
        duration_ = reply->duration;
        const bool hasSound = reply->sound;
        if (hasSound && sound_ >= 0) {
            feed_ = std::make_shared<AudioFeed>();
            pump_ = std::thread([fd = sound_, feed = feed_] { pumpSound(fd, *feed); });
        }
        return true;
    }

    // The film's sound from the decoder into the feed the mixer drains, until the decoder ends.
    static void pumpSound(int fd, AudioFeed& feed) {
        constexpr std::size_t kFrame = AudioFeed::kChannels * sizeof(std::int16_t);
        std::vector<std::int16_t> samples(4096 * AudioFeed::kChannels);
        std::size_t held = 0; // bytes of a frame not yet whole
        for (;;) {
            auto* bytes = reinterpret_cast<std::uint8_t*>(samples.data());
            const ssize_t n = ::recv(fd, bytes + held, samples.size() * sizeof(std::int16_t) - held, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            held += static_cast<std::size_t>(n);
            const std::size_t frames = held / kFrame;
            feed.write(samples.data(), frames);
            held -= frames * kFrame;
            std::memmove(bytes, bytes + frames * kFrame, held);
        }
    }

    void fail(std::string why) {
        state_ = State::Failed;
        error_ = std::move(why);
        opened_ = true;
    }

    // The decoder went away or said something that is no answer: the film has failed, and why.
    bool lost() {
        if (control_ >= 0) ::close(control_);
        control_ = -1;
        const std::string how = reap();
        fail("the film decoder stopped" + (how.empty() ? std::string() : " (" + how + ")"));
        return false;
    }

    // Waits for a decoder to end (it does once its socket closes); one that has not within a
    // moment is ended. The status waitpid gives, or -1.
    static int awaitEnd(pid_t pid) {
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 500 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done == 0) {
            kill(pid, SIGKILL);
            done = waitpid(pid, &status, 0);
        }
        return done == pid ? status : -1;
    }

    // Says how the decoder ended when that was not of its own accord.
    std::string reap() {
        if (child_ <= 0) return {};
        const int status = awaitEnd(child_);
        child_ = -1;
        if (status < 0) return {};
        if (WIFSIGNALED(status))
            return std::string("signal ") + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status));
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
        return {};
    }

    FilmProcessOptions options_;
    Request request_;
    bool started_ = false, opened_ = false;
    bool timing_ = false;    // the decoder started is one that times the film from its index
    bool untimable_ = false; // it could not: the film is decoded
    bool timed_ = false;     // it did: what follows is answered here
    double lastEnd_ = 0;
    std::string lateError_;
    pid_t child_ = -1;
    std::chrono::steady_clock::time_point startedAt_;
    int control_ = -1, sound_ = -1;
    int fitWidth_ = 0, fitHeight_ = 0;
    bool fitShape_ = false;
    State state_ = State::Opening;
    std::string error_;
    int width_ = 0, height_ = 0;
    double duration_ = 0;
    std::shared_ptr<AudioFeed> feed_;
    std::thread pump_;
};

class ProcessBackend final : public VideoBackend {
public:
    explicit ProcessBackend(const FilmProcessOptions& options) : options_(options) {}

    std::unique_ptr<VideoStream> open(const VideoAddress& address, bool withSound) override {
        Request r;
        r.address = address;
        r.withSound = withSound;
        return std::make_unique<ProcessStream>(options_, std::move(r));
    }

    std::unique_ptr<VideoStream> openBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                           const std::string& shown, bool withSound) override {
        Request r;
        r.fromMemory = true;
        r.address.shown = shown;
        r.bytes = std::move(bytes);
        r.withSound = withSound;
        return std::make_unique<ProcessStream>(options_, std::move(r));
    }

    VideoPacing pacing() const override { return options_.video.pacing; }

private:
    FilmProcessOptions options_;
};

} // namespace

std::unique_ptr<VideoBackend> makeFilmProcessVideo(const FilmProcessOptions& options) {
    return std::make_unique<ProcessBackend>(options);
}

} // namespace vigil
