/*
 * Plays generated sound on an SDL_mixer channel by looping a silent chunk and letting an effect
 * overwrite it with samples pulled from a source. Starting checks the mixer's format, picks a
 * channel, registers the effect and only then plays; from there the audio thread runs the effect,
 * which pulls from the source. The queue is one such source: a producer thread fills a ring that
 * the audio thread drains, and two frame counters keep them apart. A halt reaches the done
 * callback, which clears the flag that the destructor and the playing check go by.
 */
#include "platform/sdl/streamChannel.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vigil {

namespace {
// What the channel "plays": its samples never reach the speaker, the effect writes over them.
// Long, so the mixer seldom splits a callback at the loop point.
std::uint8_t silentSamples[16384];
std::atomic<int> liveStreams{0};
} // namespace

// --- the queue ---------------------------------------------------------------------------------

SampleQueue::SampleQueue(std::size_t frames, int channels)
    : ring_(std::max<std::size_t>(frames, 1) * static_cast<std::size_t>(channels == 2 ? 2 : 1)),
      capacity_(std::max<std::size_t>(frames, 1)), channels_(channels == 2 ? 2 : 1) {}

std::size_t SampleQueue::space() const {
    // The producer's view: it owns write_, so relaxed is enough there, while the acquire on read_
    // makes sure the audio thread has finished with the slots counted as free.
    return capacity_ - (write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

std::size_t SampleQueue::queued() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
}

std::size_t SampleQueue::write(const std::int16_t* samples, std::size_t frames) {
    const std::size_t w = write_.load(std::memory_order_relaxed);
    // Never overwrites unread frames: with a capacity of 4, 6 written and 4 read, 2 are free, so a
    // write of 3 takes 2, into slots 6 % 4 = 2 and 3.
    const std::size_t n = std::min(frames, space());
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = ((w + i) % capacity_) * static_cast<std::size_t>(channels_);
        for (int c = 0; c < channels_; ++c) ring_[at + c] = samples[i * channels_ + c];
    }
    // Published only after the copy; stored earlier, the audio thread could play slots not yet
    // filled.
    write_.store(w + n, std::memory_order_release);
    return n;
}

void SampleQueue::pull(std::int16_t* out, std::size_t frames, int channels) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    const std::size_t n = std::min(frames, write_.load(std::memory_order_acquire) - r);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t* s = &ring_[((r + i) % capacity_) * static_cast<std::size_t>(channels_)];
        if (channels == channels_) {
            for (int c = 0; c < channels; ++c) out[i * channels + c] = s[c];
        } else if (channels == 1) { // stereo into mono
            // The sum is an int, so two samples of 30000 average to 30000 without overflowing 16
            // bits.
            out[i] = static_cast<std::int16_t>((s[0] + s[1]) / 2);
        } else { // mono into stereo
            out[i * 2] = out[i * 2 + 1] = s[0];
        }
    }
    // Hands the slots back to the producer, so it must follow the last read from the ring.
    read_.store(r + n, std::memory_order_release);
    // With 512 frames wanted and 300 queued, the last 212 are zeroed and counted.
    if (n < frames) {
        std::fill(out + n * channels, out + frames * channels, std::int16_t{0});
        underruns_.fetch_add(frames - n, std::memory_order_relaxed);
    }
}

// --- the channel -------------------------------------------------------------------------------

std::unique_ptr<StreamChannel> StreamChannel::start(std::shared_ptr<StreamSource> source, int channel,
                                                    std::string& error) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!source) {
        error = "no stream to play";
        return nullptr;
    }
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
        error = "the mixer is not open";
        return nullptr;
    }
    if (format != AUDIO_S16SYS && format != AUDIO_F32SYS) {
        error = "the mixer mixes neither 16-bit nor float samples";
        return nullptr;
    }
    if (channel < 0) channel = Mix_GroupAvailable(-1);
    // Asking for -1 channels changes nothing and returns how many there are.
    if (channel < 0 || channel >= Mix_AllocateChannels(-1)) {
        error = "no free mixer channel";
        return nullptr;
    }
    std::unique_ptr<StreamChannel> s(new StreamChannel);
    s->source_ = std::move(source);
    s->channel_ = channel;
    s->rate_ = rate;
    s->deviceChannels_ = channels;
    s->streamChannels_ = channels == 1 ? 1 : 2;
    s->floatMix_ = format == AUDIO_F32SYS;
    // The condition must match the effect's direct path: with an empty scratch buffer its loop
    // would never advance. Sized here, 8192 samples, so the audio thread need not allocate.
    if (channels > 2 || s->floatMix_) s->scratch_.resize(sizeof silentSamples / sizeof(std::int16_t));
    // The chunk borrows the static samples rather than copying them, so all streams can share
    // them.
    s->silence_ = Mix_QuickLoad_RAW(silentSamples, sizeof silentSamples);
    if (!s->silence_) {
        error = std::string("the mixer refused the stream: ") + Mix_GetError();
        return nullptr;
    }
    Mix_HaltChannel(channel); // whatever it played, and the effects that came with it
    // The effect runs only once the channel plays, below.
    const bool registered = Mix_RegisterEffect(channel, &StreamChannel::effect, &StreamChannel::done, s.get()) != 0;
    if (registered) {
        s->registered_ = true;
        liveStreams.fetch_add(1);
    }
    if (!registered || Mix_PlayChannel(channel, s->silence_, -1) < 0) {
        error = std::string("the mixer could not play the stream: ") + Mix_GetError();
        return nullptr; // the destructor unregisters
    }
    return s;
}

StreamChannel::~StreamChannel() {
    if (registered_) {
        // Halting removes the effect, under the mixer's lock: once it returns the audio thread
        // no longer reaches this object.
        Mix_HaltChannel(channel_);
        if (registered_) {
            Mix_UnregisterEffect(channel_, &StreamChannel::effect);
            registered_ = false;
            liveStreams.fetch_sub(1);
        }
    }
    if (silence_) Mix_FreeChunk(silence_);
    if (released_ && channel_ >= 0) released_(channel_);
}

void StreamChannel::done(int, void* self) {
    auto* s = static_cast<StreamChannel*>(self);
    // The exchange lets the count drop only on the call that finds the flag set.
    if (s->registered_.exchange(false)) liveStreams.fetch_sub(1);
}

void StreamChannel::effect(int, void* stream, int bytes, void* self) {
    auto* s = static_cast<StreamChannel*>(self);
    const std::size_t sampleBytes = s->floatMix_ ? sizeof(float) : sizeof(std::int16_t);
    const auto device = static_cast<std::size_t>(s->deviceChannels_);
    // For a float stereo mixer 4096 bytes are 4096 / (4 * 2) = 512 frames.
    std::size_t frames = static_cast<std::size_t>(bytes) / (sampleBytes * device);
    if (!s->floatMix_ && device <= 2) {
        s->source_->pull(static_cast<std::int16_t*>(stream), frames, s->deviceChannels_);
        return;
    }
    // Through the scratch buffer: float samples for a float mixer, and on a surround device the
    // stream's left and right go to the front pair while the rest stays quiet.
    const auto own = static_cast<std::size_t>(s->streamChannels_);
    const std::size_t piece = s->scratch_.size() / own;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(frames - done, piece);
        s->source_->pull(s->scratch_.data(), n, s->streamChannels_);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < device; ++c) {
                const std::int16_t v = c < own ? s->scratch_[i * own + c] : std::int16_t{0};
                const std::size_t at = (done + i) * device + c;
                // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
                if (s->floatMix_)
                    static_cast<float*>(stream)[at] = static_cast<float>(v) / 32768.0f;
                else
                    static_cast<std::int16_t*>(stream)[at] = v;
            }
        done += n;
    }
}

// The flag comes first because the channel may since be playing someone else's chunk. A paused
// stream still counts as playing.
bool StreamChannel::playing() const { return registered_ && Mix_Playing(channel_) != 0; }

void StreamChannel::setVolume(float volume) {
    // Clamped because SDL_mixer takes a negative volume as a query; 0.5 becomes 64 of 128.
    Mix_Volume(channel_, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

// A paused channel does not run its effect, so the source is not pulled and a queue fills up until
// writes take nothing.
void StreamChannel::pause(bool on) {
    if (on)
        Mix_Pause(channel_);
    else
        Mix_Resume(channel_);
}

int StreamChannel::live() { return liveStreams.load(); }

} // namespace vigil
