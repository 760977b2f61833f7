/*
 * Turns a sound's list of tones into 16-bit samples and can measure them or write them out as a
 * WAV file. For each tone, an oscillator runs sample by sample at a pitch that may slide and
 * waver, is scaled by an envelope, and is added to one shared buffer of doubles. Overlapping tones
 * can therefore pass full scale while mixing; the limiter bends the sum back only after the last
 * tone is in. Oscillator state lives for one tone, so the same sound renders the same way each
 * time.
 */
#include "platform/audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace vigil {
namespace {

// Vibrato that starts at full depth sounds like a wrong note; this is how long it takes to swell.
constexpr double kVibratoSwell = 0.08;
// A noise clock far above the sample rate changes nothing audible but costs time.
constexpr int kMaxNoiseStepsPerSample = 64;

constexpr double kLimitKnee = 0.8;
constexpr double kLimitCeiling = 0.9886;
constexpr double kFullScale = 32767.0;

// Band-limited step correction: softens the edges of the square wave so high notes do not alias
// into a rasp. Zero away from an edge.
double polyBlep(double t, double dt) {
    // `t` is the phase since the edge and `dt` the phase step per sample. A step of 0 enters
    // neither branch, so nothing divides by zero.
    if (t < dt) {
        const double x = t / dt;
        return x + x - x * x - 1;
    }
    if (t > 1 - dt) {
        const double x = (t - 1) / dt;
        return x * x + x + x + 1;
    }
    return 0;
}

class Oscillator {
public:
    // Keeps a reference, so the tone must outlive the oscillator. Subtracting the floor wraps the
    // start phase into 0 to 1: -0.25 becomes 0.75.
    explicit Oscillator(const Tone& tone) : tone_(tone), phase_(tone.phase - std::floor(tone.phase)) {}

    double next(double hz, double rate) {
        // Below half a cycle per sample, the two correction zones of an edge cannot overlap and a
        // single subtraction is enough to wrap the phase.
        const double dt = std::clamp(hz / rate, 0.0, 0.49);
        double out = 0;
        switch (tone_.voice) {
        case Voice::Square:
            out = square(dt);
            break;
        case Voice::Triangle:
            out = triangle();
            break;
        case Voice::Noise:
            // Noise gets the unclamped ratio, since its register may step several times per
            // sample.
            out = noise(hz / rate);
            break;
        }
        phase_ += dt;
        if (phase_ >= 1) phase_ -= 1;
        return out;
    }

private:
    // A pulse with its average removed: a 12.5% duty would otherwise carry a large constant
    // offset that thumps at every note start and end. Scaled so its larger side reaches 1.
    double square(double dt) const {
        const double duty = std::clamp(tone_.duty, 0.01, 0.99);
        double high = phase_ < duty ? 1.0 : 0.0;
        high += 0.5 * polyBlep(phase_, dt);
        // Phase since the falling edge, wrapped so that the correction also reaches the samples
        // just before it.
        double fall = phase_ - duty;
        if (fall < 0) fall += 1;
        high -= 0.5 * polyBlep(fall, dt);
        // With a duty of 0.125 the high side becomes 0.875 / 0.875 = 1 and the low side -0.125 /
        // 0.875, about -0.14.
        return (high - duty) / std::max(duty, 1 - duty);
    }

    // Starts at zero going up, so a note with a fast attack begins without a jump.
    double triangle() const {
        if (phase_ < 0.25) return 4 * phase_;
        if (phase_ < 0.75) return 2 - 4 * phase_;
        return 4 * phase_ - 4;
    }

    double noise(double steps) {
        noiseClock_ += std::max(steps, 0.0);
        int count = static_cast<int>(noiseClock_);
        // Only the fraction carries over to the next sample; steps above the cap are dropped
        // rather than saved up.
        noiseClock_ -= count;
        count = std::min(count, kMaxNoiseStepsPerSample);
        const int tap = tone_.shortNoise ? 6 : 1;
        for (int i = 0; i < count; ++i) {
            const unsigned feedback = (lfsr_ ^ (lfsr_ >> tap)) & 1u;
            // A 15-bit shift register: the feedback enters at bit 14. Starting from 1 it never
            // reaches zero, where it would stick.
            lfsr_ = (lfsr_ >> 1) | (feedback << 14);
        }
        return (lfsr_ & 1u) ? 1.0 : -1.0;
    }

    const Tone& tone_;
    double phase_;
    double noiseClock_ = 0;
    unsigned lfsr_ = 1; // every tone starts from the same register, so noise repeats exactly
};

// Level while the note is held: a straight rise to 1, then a squared fall to sustain. With sustain
// 0.5, halfway through the decay gives 0.5 + 0.5 * 0.25 = 0.625.
double heldLevel(const Envelope& e, double t) {
    const double attack = std::max(e.attack, kShortestAttack);
    if (t < attack) return t / attack;
    const double sustain = std::clamp(e.sustain, 0.0, 1.0);
    const double d = t - attack;
    if (e.decay > 0 && d < e.decay) {
        const double x = 1 - d / e.decay;
        return sustain + (1 - sustain) * x * x;
    }
    return sustain;
}

// The slide moves by equal ratios, so 220 to 880 Hz passes 440 halfway, and it holds the end pitch
// afterwards. Without a slide time it spans the gate. Vibrato depth is in semitones, and its sine
// starts at zero so the pitch does not jump when the delay ends.
double frequencyAt(const Tone& tone, double t) {
    double hz = tone.startHz;
    if (tone.endHz != tone.startHz && tone.startHz > 0 && tone.endHz > 0) {
        const double over = tone.slideTime > 0 ? tone.slideTime : tone.gate;
        const double x = over > 0 ? std::min(t / over, 1.0) : 1.0;
        hz = tone.startHz * std::pow(tone.endHz / tone.startHz, x);
    }
    const Vibrato& v = tone.vibrato;
    if (v.depth > 0 && v.rate > 0 && t > v.delay) {
        const double since = t - v.delay;
        const double swell = std::min(since / kVibratoSwell, 1.0);
        hz *= std::exp2(v.depth * swell * std::sin(2 * std::numbers::pi * v.rate * since) / 12);
    }
    return hz;
}

long long toFrames(double seconds, int rate) { return std::llround(std::max(seconds, 0.0) * rate); }

void mixTone(const Tone& tone, double gain, int channels, int rate, bool loops, std::vector<double>& mix) {
    const long long total = static_cast<long long>(mix.size()) / channels;
    // An empty buffer would make the loop's modulo divide by zero.
    if (total == 0) return;
    const long long first = toFrames(tone.start, rate);
    const long long gateFrames = std::max(1LL, toFrames(tone.gate, rate));
    const double release = std::max(tone.envelope.release, kShortestRelease);
    const long long releaseFrames = toFrames(release, rate);
    // The release starts from the level reached when the gate ends, even in mid-attack, so there
    // is no step: a 0.05 s gate with a 0.1 s attack closes from 0.5.
    const double closing = heldLevel(tone.envelope, static_cast<double>(gateFrames) / rate);
    const double amplitude = tone.volume * gain;
    const double pan = std::clamp(tone.pan, -1.0, 1.0);
    // Panning only turns down the far side: 0.5 gives left 0.5 and right 1, and the centre leaves
    // both at 1. There are two entries, so `channels` must not exceed 2.
    const double sides[2] = {channels == 2 ? std::min(1.0, 1 - pan) : 1.0, std::min(1.0, 1 + pan)};

    Oscillator osc(tone);
    for (long long n = 0; n < gateFrames + releaseFrames; ++n) {
        long long at = first + n;
        // A tail that runs past the end of a loop is added to its beginning, so the repeat joins
        // up.
        if (loops)
            at %= total;
        else if (at >= total)
            break;
        const double t = static_cast<double>(n) / rate;
        double level = heldLevel(tone.envelope, t);
        if (n >= gateFrames) {
            const double x = 1 - static_cast<double>(n - gateFrames) / static_cast<double>(releaseFrames);
            level = closing * x * x;
        }
        const double value = osc.next(frequencyAt(tone, t), rate) * level * amplitude;
        for (int c = 0; c < channels; ++c) mix[static_cast<std::size_t>(at * channels + c)] += value * sides[c];
    }
}

} // namespace

// Unchanged up to the knee, then a tanh curve that leaves it with slope 1 and approaches the
// ceiling: 1.0 comes out near 0.948.
double softLimit(double x) {
    const double a = std::abs(x);
    if (a <= kLimitKnee) return x;
    const double room = kLimitCeiling - kLimitKnee;
    const double bent = kLimitKnee + room * std::tanh((a - kLimitKnee) / room);
    return x < 0 ? -bent : bent;
}

Rendered renderSound(const Sound& sound, int channels, int rate) {
    Rendered out;
    out.channels = channels == 2 ? 2 : 1;
    out.rate = rate > 0 ? rate : kSynthRate;
    long long frames = toFrames(sound.length, out.rate);
    // A one-shot grows until its last tone fits. A loop keeps its exact length, because that
    // length is the repeat period that `mixTone` wraps around.
    if (!sound.loops) {
        for (const Tone& t : sound.tones) frames = std::max(frames, toFrames(t.end(), out.rate) + 1);
    }
    std::vector<double> mix(static_cast<std::size_t>(frames * out.channels), 0.0);
    for (const Tone& t : sound.tones) mixTone(t, sound.gain, out.channels, out.rate, sound.loops, mix);

    out.samples.resize(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        out.peakBeforeLimiter = std::max(out.peakBeforeLimiter, std::abs(mix[i]));
        const double limited = softLimit(mix[i]) * kFullScale;
        out.samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(limited), -32767L, 32767L));
    }
    return out;
}

// Peak and RMS are in decibels relative to full scale, taken over all channels together: a peak
// sample of 16384 reads about -6 dB. Silence reads -200, as the logarithm of zero is minus
// infinity.
Levels measureLevels(const std::vector<std::int16_t>& samples, int rate, int channels) {
    Levels levels;
    if (samples.empty() || rate <= 0 || channels <= 0) return levels;
    double peak = 0;
    double sumSquares = 0;
    for (const std::int16_t s : samples) {
        const double v = s / 32768.0;
        peak = std::max(peak, std::abs(v));
        sumSquares += v * v;
    }
    const auto toDb = [](double v) { return v > 0 ? 20 * std::log10(v) : -200.0; };
    levels.peakDb = toDb(peak);
    levels.rmsDb = toDb(std::sqrt(sumSquares / static_cast<double>(samples.size())));
    levels.seconds = static_cast<double>(samples.size()) / channels / rate;
    return levels;
}

bool writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int rate, int channels) {
    if (rate <= 0 || channels <= 0) return false;
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    // RIFF is little-endian whatever the machine is.
    const auto put = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xffu));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    put(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2); // integer PCM
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate) * blockAlign, 4);
    put(blockAlign, 2);
    put(16, 2);
    out.write("data", 4);
    put(dataBytes, 4);
    // Going through the unsigned 16-bit type keeps the two's complement bits, so -1 is written as
    // ff ff.
    for (const std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
    // The tail of the file is still in the buffer: only the close says whether it got out.
    out.close();
    return !out.fail();
}

} // namespace vigil
