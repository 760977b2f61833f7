#pragma once

#include "platform/art/pixelArt.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vigil {

/// How a film keeps time. Real time (the window): opening and decoding run on a worker and a
/// frame shows the picture that is ready, never waiting. Deterministic (headless runs and
/// tests): the same worker, but every question waits for its answer, so the same frame shows at
/// the same time of the film on every run.
enum class VideoPacing { RealTime, Deterministic };

/// Where a film comes from, checked: what the decoder may open and through which protocols.
struct VideoAddress {
    std::string location;  // what the decoder opens ("file:/..." or a web address)
    std::string shown;     // for log lines
    std::string protocols; // the decoder's protocol whitelist
    std::string error;     // why the address was refused; empty when it is good

    bool ok() const { return error.empty(); }
};

/// Why a video host is refused, or empty when it is good: an https:// address, an http://
/// address on this machine only (127.x.x.x, localhost, [::1]), or a local folder.
std::string videoHostError(const std::string& host);

/// The address of the film at `path` (starting with '/') under `host`; an empty host is the
/// game's own video/ folder in `dataDir`.
std::string videoUrl(const std::string& host, const std::string& path, const std::filesystem::path& dataDir);

/// Checks a whole film address (a web address or a file path) by the rules of `videoHostError`.
VideoAddress checkVideoAddress(const std::string& url);

/// A film's sound as interleaved 16-bit stereo samples at `kRate`, filled by the decoder and
/// drained by the mixer. One writer and one reader; neither ever waits for the other.
class AudioFeed {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    explicit AudioFeed(std::size_t capacityFrames = kRate * 2);

    /// The decoder's side: appends what fits and drops the rest, so a reader that has stopped
    /// can never hold the film up. Returns the frames taken.
    std::size_t write(const std::int16_t* samples, std::size_t frames);
    /// The mixer's side (its own thread): up to `frames` frames; the rest of `out` is silence.
    /// Returns the frames that were real sound.
    std::size_t read(std::int16_t* out, std::size_t frames);
    /// Frames waiting to be read.
    std::size_t buffered() const;
    /// Every frame the reader has taken since the start.
    std::uint64_t framesRead() const;

private:
    std::vector<std::int16_t> ring_;
    std::size_t capacity_;
    std::atomic<std::uint64_t> written_{0}; // frames, only ever growing
    std::atomic<std::uint64_t> read_{0};
};

/// One film being opened and decoded by a back end. Every call is made on the game thread.
class VideoStream {
public:
    enum class State {
        Opening, // still connecting or reading the header
        Ready,   // opened, the first picture decoded
        Failed,  // could not be opened or decoded; `error()` says why
    };

    virtual ~VideoStream() = default;
    /// Where it stands now; in deterministic pacing it waits until the opening is over.
    virtual State state() = 0;
    virtual const std::string& error() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    /// The film's length in seconds as its header gives it (0 when unknown).
    virtual double duration() const = 0;
    /// Puts the latest picture due at `seconds` into `picture`; false when no newer one is due.
    virtual bool pictureAt(double seconds, Picture& picture) = 0;
    /// Whether the film has nothing more to show at `seconds`: every picture shown and the
    /// decoder done. A film that stopped short of its length, or broke while decoding, is then
    /// `Failed`.
    virtual bool endedAt(double seconds) = 0;
    /// The sound, when the film has a sound track and it was asked for; else null.
    virtual std::shared_ptr<AudioFeed> audio() = 0;
    /// The size on screen the pictures are drawn at. Pictures decoded from now on come at that
    /// size when it is smaller than the film's, sampled as the renderer samples a stretched
    /// picture, so they look the same and take a fraction of the memory; 0 x 0: the film's size.
    /// With `keepShape` (a letterboxed image) they come at the film's own shape inside that
    /// size, as the renderer letterboxes them: known before the film is, from its first picture.
    virtual void fitPictures(int /*width*/, int /*height*/, bool /*keepShape*/) {}
};

/// Opens films: the decoding back end, chosen by whoever runs the game.
class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    /// Starts opening a checked address in the background.
    virtual std::unique_ptr<VideoStream> open(const VideoAddress& address, bool withSound) = 0;
    /// Starts opening a film that is already in memory (a fetched advert).
    virtual std::unique_ptr<VideoStream> openBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                   const std::string& shown, bool withSound) = 0;
    virtual VideoPacing pacing() const = 0;
};

} // namespace vigil
