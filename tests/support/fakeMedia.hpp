#pragma once

// Stand-ins for the video back end and the ads service, driven by the test: a film that opens
// when told, shows one colour a second and ends at its length; a service whose readiness the
// test sets and whose showings the test ends with a result.

#include "platform/ads/ads.hpp"
#include "platform/video/video.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vigil::test {

struct FakeFilm {
    VideoStream::State state = VideoStream::State::Ready;
    std::string error = "cannot be opened: Connection refused";
    double length = 2;
    bool stalls = false;             // never done: a host that trickles its bytes
    std::vector<std::string> opened; // every address asked for
};

class FakeStream : public VideoStream {
public:
    explicit FakeStream(FakeFilm& film) : film_(film) {}
    State state() override { return film_.state; }
    const std::string& error() const override { return film_.error; }
    int width() const override { return 2; }
    int height() const override { return 1; }
    double duration() const override { return film_.length; }
    bool pictureAt(double seconds, Picture& p) override {
        if (film_.state != State::Ready) return false;
        const auto shade = static_cast<Rgba>(static_cast<int>(seconds) & 0xff);
        p.width = 2;
        p.height = 1;
        p.rgba.assign(2, (shade << 24) | 0xffu);
        return true;
    }
    bool endedAt(double seconds) override {
        return film_.state == State::Failed || (!film_.stalls && seconds + 1e-9 >= film_.length);
    }
    std::shared_ptr<AudioFeed> audio() override { return nullptr; }

private:
    FakeFilm& film_;
};

class FakeVideo : public VideoBackend {
public:
    explicit FakeVideo(FakeFilm& film) : film_(film) {}
    std::unique_ptr<VideoStream> open(const VideoAddress& address, bool) override {
        film_.opened.push_back(address.location);
        return std::make_unique<FakeStream>(film_);
    }
    std::unique_ptr<VideoStream> openBytes(std::shared_ptr<const std::vector<std::uint8_t>>, const std::string& shown,
                                           bool) override {
        film_.opened.push_back(shown);
        return std::make_unique<FakeStream>(film_);
    }
    VideoPacing pacing() const override { return VideoPacing::Deterministic; }

private:
    FakeFilm& film_;
};

/// An ads service the test drives. `finish` hands the result over between frames, as a real
/// service must; the handler may then be called again by a faulty `repeat`.
class FakeAds : public AdsService {
public:
    bool ready = true;
    int shows = 0;
    std::vector<std::string> placements;

    bool isReady(std::string_view placement) override { return ready && !showing_ && placement == "rewardedVideo"; }
    void show(std::string_view placement, Completion done) override {
        ++shows;
        placements.emplace_back(placement);
        done_ = std::move(done);
        showing_ = true;
    }
    bool showing() const override { return showing_; }
    void dispatch() override {
        if (!pending_ || !done_) return;
        const ShowResult r = *pending_;
        pending_.reset();
        showing_ = false;
        Completion done = std::move(done_);
        done_ = nullptr;
        done(r);
    }
    /// Ends the showing with `result`, delivered at the start of the next frame.
    void finish(ShowResult result) { pending_ = result; }
    /// Calls the last handler directly with any value (a faulty service).
    void deliverRaw(std::int32_t value) {
        if (done_) done_(static_cast<ShowResult>(value));
    }

private:
    bool showing_ = false;
    Completion done_;
    std::optional<ShowResult> pending_;
};

} // namespace vigil::test
