#pragma once

// A mixer channel whose samples come from a stream instead of a chunk held whole in memory: the
// game's music, synthesized as it plays, and the sound of a film, decoded as it plays. It is an
// ordinary SDL_mixer channel (a silent looping chunk whose samples an effect replaces), so the
// channel's volume, pause, halt and the mixer's post-mix stage all apply to it as to any other.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace vigil {

/// Where a stream channel's samples come from. `pull` runs on the audio thread with the mixer
/// locked: it must not block, and should not allocate once it is warm.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    /// Writes `frames` frames of interleaved 16-bit samples with `channels` (1 or 2) channels at
    /// the channel's rate; silence where it has nothing.
    virtual void pull(std::int16_t* out, std::size_t frames, int channels) = 0;
};

/// A source fed from another thread (a decoder, a synthesizer working ahead): the producer
/// writes, the audio thread reads, with no lock between them. One producer, one consumer.
class SampleQueue final : public StreamSource {
public:
    /// Room for `frames` frames of `channels` channels.
    SampleQueue(std::size_t frames, int channels);

    /// Copies as many of `frames` frames as there is room for; returns how many it took.
    std::size_t write(const std::int16_t* samples, std::size_t frames);
    /// Frames that can be written now.
    std::size_t space() const;
    /// Frames written and not yet played.
    std::size_t queued() const;
    int channels() const { return channels_; }
    /// Frames the audio thread wanted and did not find (heard as silence).
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

    void pull(std::int16_t* out, std::size_t frames, int channels) override;

private:
    std::vector<std::int16_t> ring_;
    std::size_t capacity_; // in frames
    int channels_;
    std::atomic<std::size_t> read_{0}, write_{0}; // frames, ever increasing
    std::atomic<std::uint64_t> underruns_{0};
};

/// A source played on one mixer channel until the channel is halted or this is destroyed.
class StreamChannel {
public:
    /// Starts `source` on mixer channel `channel` (the first free one when -1). Null, with the
    /// reason in `error`, when the mixer is not open, mixes neither 16-bit nor float samples, or
    /// no channel is free.
    static std::unique_ptr<StreamChannel> start(std::shared_ptr<StreamSource> source, int channel, std::string& error);
    /// Halts the channel (unless something else already has) before the source goes.
    ~StreamChannel();
    StreamChannel(const StreamChannel&) = delete;
    StreamChannel& operator=(const StreamChannel&) = delete;

    int channel() const { return channel_; }
    /// The rate and channel count a source writes: the device's rate, mono or stereo.
    int rate() const { return rate_; }
    int channels() const { return streamChannels_; }
    /// Still playing: not halted by this or by anyone else.
    bool playing() const;
    /// 0..1, as every mixer channel's volume.
    void setVolume(float volume);
    void pause(bool on);
    /// Called with the channel once this has halted it, when the channel is someone's to hand
    /// out again (SoundOutput::openStream sets it).
    void onReleased(std::function<void(int)> released) { released_ = std::move(released); }

    /// How many stream channels are playing: what tests and diagnostics read.
    static int live();

private:
    StreamChannel() = default;
    static void effect(int channel, void* stream, int bytes, void* self);
    static void done(int channel, void* self);

    std::shared_ptr<StreamSource> source_;
    Mix_Chunk* silence_ = nullptr;
    int channel_ = -1;
    int rate_ = 0;
    int deviceChannels_ = 2;
    int streamChannels_ = 2;
    bool floatMix_ = false; // the mixer sums floats (SoundOutput's choice, for its limiter)
    std::atomic<bool> registered_{false};
    std::vector<std::int16_t> scratch_; // for a device with more than two channels
    std::function<void(int)> released_;
};

} // namespace vigil
