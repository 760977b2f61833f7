#pragma once

#include "platform/sound/limiter.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace vigil {

class AudioFeed;
class Log;
class StreamChannel;
class StreamSource;
struct Sound;
class SoundSource;
class World;

/// Plays what the game's sound sources ask for on SDL_mixer, one mixer channel per source. The
/// game side only sets state on its sources; this reads that state once a frame and follows it.
/// Effects are synthesized once, whole; loops (the music) are synthesized as they play, on a
/// stream channel, so none of them is ever held whole in memory. A source with a feed plays the
/// film's sound in it on a stream channel too; while an exclusive source plays (an advert), every
/// other source is held paused.
class SoundOutput {
public:
    /// Opens the audio device, reads every clip of data/sounds and data/music and synthesizes
    /// the effects. Null, with a warning, when there is no audio device: the game then runs silent.
    static std::unique_ptr<SoundOutput> open(const std::filesystem::path& dataDir, Log& log);
    /// The same on a thread of the caller's own (so the window need not wait for it): frees
    /// what SDL keeps for that thread before it returns.
    static std::unique_ptr<SoundOutput> openOnWorker(const std::filesystem::path& dataDir, Log& log);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    /// Follows every sound source of the world: a new `play` restarts its channel, and stop,
    /// pause, volume and loop carry over; a source switched off or gone falls silent.
    void update(const World& world);
    /// Holds every channel while the game is in the background, and lets them go on after.
    void suspend(bool on);
    /// The player's volumes, 0 to 100, for the music (the streamed loops) and for the effects;
    /// each source's own volume is scaled by them. A film's sound follows the music: its volume,
    /// and silence while the music is switched off.
    void setVolumes(int music, int effects, bool musicOn = true);

    /// Where the music sits under the effects at equal volumes, in decibels: the clips are
    /// mastered alike (tests/platform/synthTest.cpp), and in a fight the strikes, hits and coins
    /// stand some 6 dB over the tune so that they cut through it.
    static constexpr float kMusicUnderEffectsDb = -5.5f;
    static float musicUnderEffects() { return std::pow(10.0f, kMusicUnderEffectsDb / 20); }

    /// Where its lines go from now on (it may have been opened with a log of its own, on a
    /// thread of its own).
    void logTo(Log& log) { log_ = &log; }

    std::size_t clipCount() const { return chunks_.size() + loops_.size(); }
    /// Clips played as streams, synthesized as they sound.
    std::size_t streamedClipCount() const { return loops_.size(); }

    /// A stream on a mixer channel of its own, which this hands out and takes back when the
    /// stream is destroyed (which must be before this is): the sound of a film, say. Null, with
    /// the reason in `error`, when the mixer refuses it.
    std::unique_ptr<StreamChannel> openStream(std::shared_ptr<StreamSource> source, std::string& error);
    /// What a stream's source writes: the device's rate, and 1 or 2 channels.
    int rate() const { return rate_; }
    int streamChannels() const { return channels_; }

    /// What the mixer does for a source now, as tests and diagnostics see it.
    struct ChannelState {
        bool assigned = false; // the source has a channel
        bool sounding = false; // playing or paused, not stopped or finished
        bool paused = false;
        int volume = 0; // 0..128
    };
    ChannelState channelOf(const SoundSource& source) const;
    /// How many channels are playing or paused.
    int soundingChannels() const;

private:
    struct Mirror {
        Mirror();
        Mirror(Mirror&&) noexcept;
        Mirror& operator=(Mirror&&) noexcept;
        ~Mirror();
        const SoundSource* source = nullptr;
        std::uint64_t serial = 0; // of the source's object: an address may be reused, a serial not
        int channel = -1;
        int plays = 0;
        int volume = -1;
        bool paused = false;
        bool seen = false;
        std::unique_ptr<StreamChannel> stream; // while a loop or a film's sound plays on the channel
        const AudioFeed* feed = nullptr;       // the film's sound it plays
    };

    explicit SoundOutput(Log& log) : log_(&log) {}
    static void limitMix(void* self, std::uint8_t* stream, int bytes);
    void loadClips(const std::filesystem::path& dataDir);
    Mirror& mirrorOf(const SoundSource& source, std::uint64_t serial);
    /// `held`: another source (an advert) has the sound to itself, so this one keeps still.
    void follow(Mirror& m, const SoundSource& source, bool switchedOn, bool held);
    void release(Mirror& m);
    Mix_Chunk* chunk(const std::string& clip);
    int takeChannel();
    void play(Mirror& m, const SoundSource& source);

    Log* log_;
    int rate_ = 44100, channels_ = 2;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
    // The samples of chunks made on them, in the mixer's own format: theirs to play, ours to keep.
    std::map<std::string, std::vector<float>, std::less<>> samples_;
    bool floats_ = false; // the mixer takes floats in the effects' channels, the form they are kept in
    std::map<std::string, std::shared_ptr<const Sound>, std::less<>> loops_;
    int mixChannels_ = 2;              // of the device, which may have more than the clips
    std::unique_ptr<Limiter> limiter_; // touched on the audio thread only, once the mixer runs
    std::set<std::string, std::less<>> missing_;
    std::vector<Mirror> mirrors_;
    std::vector<int> freeChannels_;
    int allocated_ = 0;
    bool suspended_ = false;
    float musicGain_ = musicUnderEffects(), effectsGain_ = 1, filmGain_ = 1;
    bool warnedRate_ = false;
};

} // namespace vigil
