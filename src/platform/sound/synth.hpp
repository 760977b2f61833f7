#pragma once

// The game's own chiptune synthesizer. Every sound and every piece of music is a list of tones,
// read from data/sounds/*.json and data/music/*.json (soundFile.hpp), and rendered here to 16-bit
// samples. Rendering is plain arithmetic on doubles with no global state, so the same data gives
// the same samples bit for bit on a given build.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vigil {

constexpr int kSynthRate = 44100;

enum class Voice { Square, Triangle, Noise };

// Envelope edges shorter than these are steps, and a step is a click: the renderer lengthens them.
constexpr double kShortestAttack = 0.0005;
constexpr double kShortestRelease = 0.002;

/// Levels are fractions of the tone's volume; times are seconds.
struct Envelope {
    double attack = 0.002;
    double decay = 0;
    double sustain = 1;
    double release = 0.01;
};

struct Vibrato {
    double rate = 0;  // Hz
    double depth = 0; // semitones either side
    double delay = 0; // seconds of plain tone before it fades in
};

/// One sounding event: a voice held for `gate` seconds from `start`, then released.
struct Tone {
    Voice voice = Voice::Square;
    double duty = 0.5;       // square only: fraction of the period spent high
    bool shortNoise = false; // noise only: the short LFSR loop, metallic and pitched
    double phase = 0;        // where in its cycle the wave starts, 0..1
    double startHz = 440;    // for noise: how often the LFSR steps
    double endHz = 440;
    double slideTime = 0; // seconds from startHz to endHz; 0 slides over the whole gate
    double start = 0;
    double gate = 0.1;
    Envelope envelope;
    Vibrato vibrato;
    double volume = 1;
    double pan = 0; // -1 left .. 1 right; ignored in mono

    double end() const { return start + gate + envelope.release; }
};

struct Sound {
    std::string name;
    std::string source; // where it was read, for messages
    // A loop wraps the tails of its last notes around to its start, so that played over and over
    // it sounds exactly as if the tune went on: the seam cannot click.
    bool loops = false;
    double length = 0; // seconds: the loop length, or for an effect when its last tone has faded
    double gain = 1;
    std::vector<Tone> tones;
};

struct Rendered {
    std::vector<std::int16_t> samples; // interleaved left, right when stereo
    int rate = kSynthRate;
    int channels = 1;
    // Highest level the mix reached before the limiter; above 1.0 it would have clipped.
    double peakBeforeLimiter = 0;

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

/// channels is 1 or 2; anything else is taken as 1.
Rendered renderSound(const Sound& sound, int channels = 1, int rate = kSynthRate);

/// The samples of a Sound made a block at a time, for music too long to keep whole in memory:
/// exactly the samples `renderSound` gives, and for a loop that loop over and over. With
/// `repeat` a sound that does not loop starts again at its end, as a looping channel replays it.
/// Not thread-safe: one thread renders (the audio callback, say).
class SynthStream {
public:
    explicit SynthStream(Sound sound, int channels = 1, int rate = kSynthRate, bool repeat = false);
    ~SynthStream();
    SynthStream(const SynthStream&) = delete;
    SynthStream& operator=(const SynthStream&) = delete;

    /// Writes the next `frames` frames, interleaved; silence once a sound that does not repeat
    /// has ended.
    void render(std::int16_t* out, std::size_t frames);
    /// A sound that neither loops nor repeats has played to its end.
    bool finished() const;
    int channels() const { return channels_; }
    int rate() const { return rate_; }
    /// Frames of one pass: the loop's length, or the effect's whole length.
    long long passFrames() const { return total_; }

private:
    struct Active;
    struct Cursor {
        long long pass;
        std::size_t next;
    };
    void startDue(long long end);

    Sound sound_;
    int channels_, rate_;
    bool loops_;
    long long total_ = 0;
    long long pos_ = 0;
    std::vector<std::size_t> order_; // tones by first frame
    std::vector<long long> firsts_;  // each tone's first frame
    std::vector<long long> lengths_;
    std::vector<Cursor> cursors_; // one per pass whose tones are still to start
    long long nextPass_ = 0;
    std::vector<Active> active_; // sounding tones, in the order of the sound's list
    std::vector<double> mix_;
};

/// The limiter's curve: the identity up to -1.9 dBFS, then bending smoothly towards -0.1 dBFS, so
/// a rare peak is rounded instead of clipped. Odd and continuous, with no memory.
double softLimit(double x);

struct Levels {
    double peakDb = -200; // dBFS of the largest sample
    double rmsDb = -200;  // dBFS of the root mean square over all samples
    double seconds = 0;
};

Levels measureLevels(const std::vector<std::int16_t>& samples, int rate, int channels);
inline Levels measureLevels(const Rendered& r) { return measureLevels(r.samples, r.rate, r.channels); }

/// A 16-bit PCM RIFF WAVE file. False when the file cannot be written.
bool writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int rate, int channels);

} // namespace vigil
