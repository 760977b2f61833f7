#include "platform/sound/synth.hpp"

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
    explicit Oscillator(const Tone& tone) : tone_(&tone), phase_(tone.phase - std::floor(tone.phase)) {}

    double next(double hz, double rate) {
        const double dt = std::clamp(hz / rate, 0.0, 0.49);
        double out = 0;
        switch (tone_->voice) {
        case Voice::Square:
            out = square(dt);
            break;
        case Voice::Triangle:
            out = triangle();
            break;
        case Voice::Noise:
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
        const double duty = std::clamp(tone_->duty, 0.01, 0.99);
        double high = phase_ < duty ? 1.0 : 0.0;
        high += 0.5 * polyBlep(phase_, dt);
        double fall = phase_ - duty;
        if (fall < 0) fall += 1;
        high -= 0.5 * polyBlep(fall, dt);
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
        noiseClock_ -= count;
        count = std::min(count, kMaxNoiseStepsPerSample);
        const int tap = tone_->shortNoise ? 6 : 1;
        for (int i = 0; i < count; ++i) {
            const unsigned feedback = (lfsr_ ^ (lfsr_ >> tap)) & 1u;
            lfsr_ = (lfsr_ >> 1) | (feedback << 14);
        }
        return (lfsr_ & 1u) ? 1.0 : -1.0;
    }

    const Tone* tone_;
    double phase_;
    double noiseClock_ = 0;
    unsigned lfsr_ = 1; // every tone starts from the same register, so noise repeats exactly
};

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

// One tone from its first frame to the end of its release, a sample at a time, as the stream and
// the whole render both play it.
class ToneVoice {
public:
    ToneVoice(const Tone& tone, double gain, int channels, int rate)
        : tone_(&tone), osc_(tone), rate_(rate), first_(toFrames(tone.start, rate)),
          gateFrames_(std::max(1LL, toFrames(tone.gate, rate))),
          releaseFrames_(toFrames(std::max(tone.envelope.release, kShortestRelease), rate)),
          closing_(heldLevel(tone.envelope, static_cast<double>(gateFrames_) / rate)), amplitude_(tone.volume * gain) {
        const double pan = std::clamp(tone.pan, -1.0, 1.0);
        sides_[0] = channels == 2 ? std::min(1.0, 1 - pan) : 1.0;
        sides_[1] = std::min(1.0, 1 + pan);
    }

    long long first() const { return first_; }
    long long length() const { return gateFrames_ + releaseFrames_; }
    long long played() const { return n_; }
    double side(int c) const { return sides_[c]; }

    double next() {
        const double t = static_cast<double>(n_) / rate_;
        double level = heldLevel(tone_->envelope, t);
        if (n_ >= gateFrames_) {
            const double x = 1 - static_cast<double>(n_ - gateFrames_) / static_cast<double>(releaseFrames_);
            level = closing_ * x * x;
        }
        ++n_;
        return osc_.next(frequencyAt(*tone_, t), rate_) * level * amplitude_;
    }

private:
    const Tone* tone_;
    Oscillator osc_;
    int rate_;
    long long first_, gateFrames_, releaseFrames_;
    double closing_, amplitude_;
    double sides_[2];
    long long n_ = 0;
};

void mixTone(const Tone& tone, double gain, int channels, int rate, bool loops, std::vector<double>& mix) {
    const long long total = static_cast<long long>(mix.size()) / channels;
    if (total == 0) return;
    ToneVoice voice(tone, gain, channels, rate);
    for (long long n = 0; n < voice.length(); ++n) {
        long long at = voice.first() + n;
        if (loops)
            at %= total;
        else if (at >= total)
            break;
        const double value = voice.next();
        for (int c = 0; c < channels; ++c) mix[static_cast<std::size_t>(at * channels + c)] += value * voice.side(c);
    }
}

std::int16_t toSample(double mixed) {
    return static_cast<std::int16_t>(std::clamp(std::lround(softLimit(mixed) * kFullScale), -32767L, 32767L));
}

long long soundFrames(const Sound& sound, int rate) {
    long long frames = toFrames(sound.length, rate);
    if (!sound.loops)
        for (const Tone& t : sound.tones) frames = std::max(frames, toFrames(t.end(), rate) + 1);
    return frames;
}

} // namespace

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
    const long long frames = soundFrames(sound, out.rate);
    std::vector<double> mix(static_cast<std::size_t>(frames * out.channels), 0.0);
    for (const Tone& t : sound.tones) mixTone(t, sound.gain, out.channels, out.rate, sound.loops, mix);

    out.samples.resize(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        out.peakBeforeLimiter = std::max(out.peakBeforeLimiter, std::abs(mix[i]));
        out.samples[i] = toSample(mix[i]);
    }
    return out;
}

// --- the stream -------------------------------------------------------------------------------

// One sounding instance of a tone: a tone of a loop sounds once each pass, and its tail may reach
// into the passes after.
struct SynthStream::Active {
    std::size_t index;
    long long start;   // absolute frame of its first sample
    long long stopsAt; // absolute frame where it ends, cut at its pass's end when nothing wraps
    ToneVoice voice;
};

SynthStream::SynthStream(Sound sound, int channels, int rate, bool repeat)
    : sound_(std::move(sound)), channels_(channels == 2 ? 2 : 1), rate_(rate > 0 ? rate : kSynthRate),
      loops_(sound_.loops || repeat) {
    total_ = soundFrames(sound_, rate_);
    const std::size_t n = sound_.tones.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ToneVoice v(sound_.tones[i], sound_.gain, channels_, rate_);
        firsts_.push_back(v.first());
        lengths_.push_back(v.length());
        order_.push_back(i);
    }
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::size_t a, std::size_t b) { return firsts_[a] < firsts_[b]; });
    active_.reserve(64);
    if (total_ <= 0) return;
    // The whole render folds the tails of a loop's last notes (and notes set past its end) back
    // onto its start: here they are the instances of the passes before the first.
    long long before = 0;
    if (sound_.loops)
        for (std::size_t i = 0; i < n; ++i) before = std::max(before, (firsts_[i] + lengths_[i] + total_ - 1) / total_);
    for (long long p = -before; p <= 0; ++p) cursors_.push_back({p, 0});
    nextPass_ = 1;
}

SynthStream::~SynthStream() = default;

bool SynthStream::finished() const { return !loops_ && pos_ >= total_; }

void SynthStream::startDue(long long end) {
    while (loops_ && end > nextPass_ * total_) cursors_.push_back({nextPass_++, 0});
    for (Cursor& c : cursors_) {
        const long long base = c.pass * total_;
        for (; c.next < order_.size(); ++c.next) {
            const std::size_t i = order_[c.next];
            const long long start = base + firsts_[i];
            if (start >= end) break;
            const long long stopsAt = sound_.loops ? start + lengths_[i] : std::min(start + lengths_[i], base + total_);
            if (stopsAt <= pos_) continue; // wholly before the stream began
            Active a{i, start, stopsAt, ToneVoice(sound_.tones[i], sound_.gain, channels_, rate_)};
            const auto at = std::upper_bound(active_.begin(), active_.end(), a, [](const Active& x, const Active& y) {
                return x.index != y.index ? x.index < y.index : x.start < y.start;
            });
            active_.insert(at, std::move(a));
        }
    }
    std::erase_if(cursors_, [this](const Cursor& c) { return c.next >= order_.size(); });
}

void SynthStream::render(std::int16_t* out, std::size_t frames) {
    const auto silence = [&](std::size_t from) {
        std::fill(out + from * channels_, out + frames * channels_, std::int16_t{0});
    };
    if (total_ <= 0 || finished()) return silence(0);
    std::size_t count = frames;
    if (!loops_) count = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(frames), total_ - pos_));
    const long long end = pos_ + static_cast<long long>(count);
    startDue(end);
    mix_.assign(count * channels_, 0.0);
    for (Active& a : active_) {
        // An instance from before the stream began is wound on to where the stream is.
        while (a.start + a.voice.played() < pos_) a.voice.next();
        const long long to = std::min(a.stopsAt, end);
        for (long long at = std::max(a.start + a.voice.played(), pos_); at < to; ++at) {
            const double value = a.voice.next();
            const auto base = static_cast<std::size_t>(at - pos_) * channels_;
            for (int c = 0; c < channels_; ++c) mix_[base + c] += value * a.voice.side(c);
        }
    }
    std::erase_if(active_, [end](const Active& a) { return a.stopsAt <= end; });
    for (std::size_t i = 0; i < mix_.size(); ++i) out[i] = toSample(mix_[i]);
    pos_ = end;
    if (count < frames) silence(count);
}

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
    for (const std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
    // The tail of the file is still in the buffer: only the close says whether it got out.
    out.close();
    return !out.fail();
}

} // namespace vigil
