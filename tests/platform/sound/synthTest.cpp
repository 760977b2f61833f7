/*
 * Renders sounds and measures the samples: pitch by counting zero crossings, loudness in decibels,
 * loop seams by comparing neighbouring samples. Tones built in code pin down the synthesizer, the
 * limiter, the block-by-block stream and the WAV writer. The later tests hold the game's own music
 * and effects to limits on level, length and pitch. Those clips come through a cache shared by the
 * tests, which hands out references, so each test can run alone or in any order. Many checks ask
 * for bit-identical samples, so a change in rounding or in the noise can fail them.
 */
#include "platform/sound/synth.hpp"

#include "platform/sound/soundFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vigil {
namespace {

namespace fs = std::filesystem;

const fs::path gameData = VIGIL_GAME_DATA_DIR;

// The tests walk these two lists, not the data folders, so a new clip gets no checks until its
// name is added here.
const std::vector<std::string> effectNames = {"button", "coins", "damage", "death", "sword", "swing", "heal", "thud"};
const std::vector<std::string> musicNames = {"intro", "hills",  "skyTemple", "castle",
                                             "cave",  "forest", "space",     "cutscene"};

fs::path effectPath(const std::string& name) { return gameData / "sounds" / (name + ".json"); }
fs::path musicPath(const std::string& name) { return gameData / "music" / (name + ".json"); }

// Rendering a minute of music takes a moment; each shipped clip is rendered once for all tests.
const Rendered& shipped(const fs::path& path) {
    // A map keeps its entries in place as it grows, so a reference handed out earlier stays good
    // while other clips are rendered.
    static std::map<fs::path, Rendered> cache;
    auto it = cache.find(path);
    if (it == cache.end()) it = cache.emplace(path, renderSound(loadSound(path))).first;
    return it->second;
}

double sampleAt(const Rendered& r, std::size_t frame) { return r.samples[frame * r.channels] / 32768.0; }

// Upward zero crossings a second over [from, to) seconds of channel 0: the frequency of a plain tone.
double crossingRate(const Rendered& r, double from, double to) {
    const auto first = static_cast<std::size_t>(from * r.rate);
    // Only the end is cut to the clip. `from` has to lie inside it, because last - first is
    // unsigned.
    const auto last = std::min(r.frames(), static_cast<std::size_t>(to * r.rate));
    int crossings = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        // Zero counts as the upper side, so a run of -, 0, + is one crossing, and silence gives
        // none.
        if (sampleAt(r, i - 1) < 0 && sampleAt(r, i) >= 0) ++crossings;
    }
    // Dividing by the window really read keeps the rate right when the end was cut. The window
    // sets the precision: one crossing more or less is 1 Hz over a second but 20 Hz over 0.05 s,
    // hence the wide tolerances on short windows.
    return crossings / (static_cast<double>(last - first) / r.rate);
}

Tone plainTone(Voice voice, double hz, double seconds) {
    Tone t;
    t.voice = voice;
    // Equal ends mean no slide; tests that want one change endHz afterwards.
    t.startHz = t.endHz = hz;
    t.gate = seconds;
    t.volume = 0.5;
    return t;
}

// The length reaches to the end of the last tone to finish, whatever their order, so no tone is
// cut off or wrapped.
Sound soundOf(std::vector<Tone> tones) {
    Sound s;
    s.tones = std::move(tones);
    for (const Tone& t : s.tones) s.length = std::max(s.length, t.end());
    return s;
}

TEST(Synth, ToneHasTheFrequencyAndDutyAskedFor) {
    struct Case {
        Voice voice;
        double duty, hz;
    };
    for (const Case c :
         {Case{Voice::Square, 0.5, 440}, Case{Voice::Square, 0.125, 500}, Case{Voice::Square, 0.25, 261.63},
          Case{Voice::Triangle, 0.5, 110}, Case{Voice::Triangle, 0.5, 1760}}) {
        // At 1.2 s the tone covers the measured second, 0.1 to 1.1, with room on both sides, so
        // its onset and ending stay out of the count.
        Tone t = plainTone(c.voice, c.hz, 1.2);
        t.duty = c.duty;
        const Rendered r = renderSound(soundOf({t}));
        EXPECT_NEAR(crossingRate(r, 0.1, 1.1), c.hz, 2.0) << c.hz;
        if (c.voice == Voice::Square) {
            // The pulse has no constant offset, so its high part is the positive part.
            std::size_t high = 0;
            // These bounds span one second of frames, so `high` divided by the rate is the share
            // of time the pulse is up: about 0.125 for a duty of 0.125.
            for (auto i = static_cast<std::size_t>(r.rate / 10); i < static_cast<std::size_t>(r.rate * 11 / 10); ++i)
                high += sampleAt(r, i) > 0;
            EXPECT_NEAR(static_cast<double>(high) / r.rate, c.duty, 0.025) << c.hz;
        }
    }
}

TEST(Synth, SlidesBendThePitchTheWayAsked) {
    Tone down = plainTone(Voice::Square, 880, 1.0);
    down.endHz = 220;
    const Rendered r = renderSound(soundOf({down}));
    // The slide is even in pitch, not in hertz: 880 * 0.25^t. The window's middle is t = 0.025,
    // which gives about 850 Hz.
    EXPECT_NEAR(crossingRate(r, 0.0, 0.05), 880 * std::pow(0.25, 0.025), 40);
    // At t = 0.525 the expected pitch is about 425 Hz. A slide linear in hertz would be near 533
    // there and fail.
    EXPECT_NEAR(crossingRate(r, 0.5, 0.55), 440 * std::pow(0.25, 0.025), 40); // halfway in pitch is 440
    // The middle of this last window is still at about 228 Hz, which the tolerance of 25 takes in.
    EXPECT_NEAR(crossingRate(r, 0.95, 1.0), 220, 25);
}

TEST(Synth, SameDataGivesTheSameSamplesAndStereoKeepsThePanning) {
    Tone noise = plainTone(Voice::Noise, 12000, 0.3);
    noise.endHz = 800;
    Tone lead = plainTone(Voice::Square, 660, 0.3);
    lead.vibrato = {6, 0.5, 0.05};
    lead.pan = 1;
    const Sound s = soundOf({noise, lead});
    const Rendered a = renderSound(s);
    // Exact equality means the noise has to start from the same state on every render, with
    // nothing carried over from the one before.
    EXPECT_EQ(a.samples, renderSound(s).samples);

    const Rendered stereo = renderSound(s, 2);
    ASSERT_EQ(stereo.frames(), a.frames());
    ASSERT_EQ(stereo.channels, 2);
    // Panned hard right, the lead is gone from the left, which keeps only the noise.
    const Rendered noiseOnly = renderSound(soundOf({noise}));
    // This also fixes the level: a tone left at the default pan must come out of the left channel
    // exactly as loud as in mono, and the noise must not depend on which other tones play.
    for (std::size_t i = 0; i < stereo.frames(); ++i) ASSERT_EQ(stereo.samples[2 * i], noiseOnly.samples[i]) << i;

    for (const auto& name : musicNames) {
        const Sound music = loadSound(musicPath(name));
        // The cached render may be much older than this one, so state leaking from renders in
        // between would show here.
        EXPECT_EQ(renderSound(music).samples, shipped(musicPath(name)).samples) << name;
    }
}

TEST(Synth, LimiterBendsOnlyPeaksAndNeverReachesFullScale) {
    // Up to at least 0.8 the limiter must return its input unchanged, to the bit, so ordinary
    // levels pass uncoloured.
    EXPECT_EQ(softLimit(0.5), 0.5);
    EXPECT_EQ(softLimit(-0.8), -0.8);
    double before = 0;
    for (double x = 0; x < 20; x += 0.001) {
        const double y = softLimit(x);
        // Equal neighbours are allowed, since the curve flattens out far above full scale, but it
        // may not turn back down.
        ASSERT_GE(y, before);
        ASSERT_LT(y, 0.99);
        ASSERT_EQ(softLimit(-x), -y);
        before = y;
    }
    Tone loud = plainTone(Voice::Square, 200, 0.2);
    loud.volume = 1;
    // Three equal tones start together and add up in phase to nearly 3, far over full scale, yet
    // the limited result must stay under 0 dB.
    const Rendered r = renderSound(soundOf({loud, loud, loud}));
    EXPECT_GT(r.peakBeforeLimiter, 2.5);
    EXPECT_LT(measureLevels(r).peakDb, 0);
}

TEST(Synth, LoopWrapsTheTailOfItsLastNoteIntoItsStart) {
    Sound loop;
    loop.loops = true;
    loop.length = 1.0;
    Tone ringing = plainTone(Voice::Triangle, 200, 0.3);
    // The note runs from 0.8 to 1.1 s in a loop of 1.0 s, so its last 0.1 s belongs at the start.
    // The frame count below checks that the loop was not lengthened to fit it.
    ringing.start = 0.8; // held across the loop point
    loop.tones = {ringing};
    const Rendered r = renderSound(loop);
    ASSERT_EQ(r.frames(), static_cast<std::size_t>(r.rate));
    double steepest = 0;
    for (std::size_t i = 1; i < r.frames(); ++i) {
        steepest = std::max(steepest, std::abs(sampleAt(r, i) - sampleAt(r, i - 1)));
    }
    // The seam from last sample to first may be no steeper than the steepest step within the loop;
    // a tail cut off or wrapped out of phase could jump further.
    EXPECT_LE(std::abs(sampleAt(r, 0) - sampleAt(r, r.frames() - 1)), steepest);
    EXPECT_NEAR(crossingRate(r, 0.0, 0.1), 200, 15); // the note goes on after the loop point
    // Halfway through, the wrapped tail has died away and the note has not begun again, so the
    // sample must be exactly zero.
    EXPECT_EQ(sampleAt(r, r.rate / 2), 0.0);
}

// The stream's samples, `passes` times the length of one pass, asked for `block` frames at a time.
std::vector<std::int16_t> streamed(const Sound& sound, int channels, std::size_t block, double passes,
                                   bool repeat = false) {
    SynthStream stream(sound, channels, kSynthRate, repeat);
    const auto frames = static_cast<std::size_t>(static_cast<double>(stream.passFrames()) * passes);
    std::vector<std::int16_t> out(frames * channels);
    // `at` counts frames, while the buffer holds `channels` samples for each. The last block is
    // cut to what is left, so `block` need not divide the length.
    for (std::size_t at = 0; at < frames; at += block)
        stream.render(out.data() + at * channels, std::min(block, frames - at));
    return out;
}

// The whole render, played over and over as a looping channel would.
std::vector<std::int16_t> repeated(const Rendered& r, std::size_t samples) {
    std::vector<std::int16_t> out(samples);
    // The index wraps at the end of the render, which must hold at least one sample.
    for (std::size_t i = 0; i < samples; ++i) out[i] = r.samples[i % r.samples.size()];
    return out;
}

TEST(SynthStream, GivesTheWholeRendersSamplesBlockByBlock) {
    Sound loop;
    loop.loops = true;
    loop.length = 0.5;
    Tone ringing = plainTone(Voice::Triangle, 200, 0.3);
    ringing.start = 0.4; // held across the loop point
    Tone late = plainTone(Voice::Square, 330, 0.1);
    late.start = 0.6; // an echo set past the end: it sounds early in every pass
    Tone first = plainTone(Voice::Noise, 4000, 0.05);
    first.pan = -0.5;
    Tone vibrato = plainTone(Voice::Square, 440, 0.2);
    vibrato.start = 0.1;
    vibrato.vibrato = {6, 0.5, 0.02};
    loop.tones = {ringing, first, late, vibrato};
    const Sound effect = soundOf({first, vibrato, late});

    struct Case {
        const char* what;
        const Sound* sound;
        int channels;
        std::size_t block;
    };
    // The block sizes are chosen to fall awkwardly: 37 drifts against the pass, 1 keeps state
    // across every frame, and 50000 makes a single render call run past the end of a pass.
    for (const Case c : {Case{"loop, mono", &loop, 1, 4096}, Case{"loop, stereo", &loop, 2, 37},
                         Case{"loop, a frame at a time", &loop, 1, 1},
                         Case{"loop, blocks past a pass", &loop, 2, 50000}, Case{"effect", &effect, 2, 1024}}) {
        const Rendered whole = renderSound(*c.sound, c.channels);
        // Two and a half passes take in the first start, two wraps and a stop in mid-pass. The
        // effect is compared over one pass here; its silence and repeat are checked below.
        const double passes = c.sound->loops ? 2.5 : 1.0;
        EXPECT_EQ(streamed(*c.sound, c.channels, c.block, passes),
                  repeated(whole, static_cast<std::size_t>(static_cast<double>(whole.frames()) * passes) * c.channels))
            << c.what;
    }
    // An effect ends in silence, or with `repeat` starts again as a looping channel replays it.
    SynthStream once(effect, 1);
    // Filled with ones, so the zeros checked at the end must have been written by render and
    // cannot be left from the vector.
    std::vector<std::int16_t> tail(static_cast<std::size_t>(once.passFrames()) + 100, 1);
    once.render(tail.data(), tail.size());
    EXPECT_TRUE(once.finished());
    EXPECT_TRUE(std::all_of(tail.end() - 100, tail.end(), [](std::int16_t v) { return v == 0; }));
    const Rendered whole = renderSound(effect);
    EXPECT_EQ(streamed(effect, 1, 999, 2.0, true), repeated(whole, whole.samples.size() * 2));

    // The shipped music, in the blocks the mixer asks for.
    for (const char* name : {"intro", "cave"}) {
        const Sound music = loadSound(musicPath(name));
        const Rendered& r = shipped(musicPath(name));
        // A fifth of a pass beyond the end takes the stream across the loop point once.
        EXPECT_EQ(streamed(music, 1, 1024, 1.2),
                  repeated(r, static_cast<std::size_t>(static_cast<double>(r.frames()) * 1.2)))
            << name;
    }
}

TEST(Synth, WavFileHoldsTheSamplesAndAValidHeader) {
    const fs::path path = fs::temp_directory_path() / "vigil-synth-test.wav";
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32767, 1234, -4321, 7};
    ASSERT_TRUE(writeWav(path, samples, 22050, 2));
    // Writes to /dev/full fail for lack of space, but so few bytes can sit in a buffer until it is
    // flushed. The writer has to check after that point to report the failure.
    EXPECT_FALSE(writeWav("/dev/full", samples, 22050, 2)) << "a full disk is a failure, however small the file";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Removed before the checks, so a failed assertion below leaves no file behind.
    fs::remove(path);
    ASSERT_EQ(bytes.size(), 44 + samples.size() * 2);
    const auto u16 = [&](std::size_t at) {
        // Going through unsigned char stops a byte such as 0xFF from being sign-extended over the
        // other one. The low byte comes first.
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The size field leaves out the tag and itself: 60 bytes in the file give 52.
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);     // PCM
    EXPECT_EQ(u16(22), 2u);     // channels
    EXPECT_EQ(u32(24), 22050u); // rate
    EXPECT_EQ(u32(28), 88200u); // bytes a second
    EXPECT_EQ(u16(32), 4u);     // bytes a frame
    EXPECT_EQ(u16(34), 16u);    // bits
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32(40), samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(static_cast<std::int16_t>(u16(44 + 2 * i)), samples[i]);
    }
    EXPECT_FALSE(writeWav(fs::path("/nonexistent-dir/x.wav"), samples, 22050, 2));
}

TEST(ShippedSounds, NothingClipsAndLevelsAreMatched) {
    // Zero stands for "none yet"; the limiter keeps real peaks below 0 dB. The music loop must run
    // first, as its lowest peak becomes the ceiling for every effect.
    double quietestMusicPeak = 0;
    for (const auto& name : musicNames) {
        const Rendered& r = shipped(musicPath(name));
        const Levels l = measureLevels(r);
        EXPECT_LT(r.peakBeforeLimiter, 1.0) << name << " would clip without the limiter";
        EXPECT_GE(l.rmsDb, -16.0) << name;
        EXPECT_LE(l.rmsDb, -12.0) << name;
        EXPECT_GE(l.seconds, 30.0) << name;
        EXPECT_LE(l.seconds, 90.0) << name;
        quietestMusicPeak = quietestMusicPeak == 0 ? l.peakDb : std::min(quietestMusicPeak, l.peakDb);
    }
    for (const auto& name : effectNames) {
        const Rendered& r = shipped(effectPath(name));
        const Levels l = measureLevels(r);
        EXPECT_LT(r.peakBeforeLimiter, 1.0) << name;
        EXPECT_LT(l.peakDb, -1.0) << name;
        EXPECT_LE(l.peakDb, quietestMusicPeak) << name << " is louder than the quietest music";
        // Starting and ending in silence: an effect never clicks in or out.
        EXPECT_EQ(r.samples.front(), 0) << name;
        // 8 of 32768 is about -72 dB, so a release may stop just short of zero.
        EXPECT_LE(std::abs(r.samples.back()), 8) << name;
    }
}

// The strike and the hit start on their loudest moment: a crack in the first few milliseconds
// stands clear over what follows, so a blow lands as the hit is drawn, not a swell later.
TEST(ShippedSounds, TheStrikeAndTheHitAttackSharply) {
    for (const char* name : {"sword", "damage"}) {
        const Rendered& r = shipped(effectPath(name));
        const auto peakIn = [&](double from, double to) {
            int peak = 0;
            const auto first = static_cast<std::size_t>(from * r.rate), last = static_cast<std::size_t>(to * r.rate);
            for (std::size_t i = first; i < last && i < r.frames(); ++i)
                peak = std::max(peak, std::abs(static_cast<int>(r.samples[i * static_cast<std::size_t>(r.channels)])));
            // The floor of 1 keeps the logarithm defined for a silent window, which reads as about
            // -90 dB.
            return 20 * std::log10(std::max(peak, 1) / 32768.0);
        };
        const double onset = peakIn(0, 0.003), body = peakIn(0.010, 0.015);
        EXPECT_GE(onset, measureLevels(r).peakDb - 1.0) << name << " reaches its peak at once";
        // 2 dB is a factor of about 1.26 in amplitude between the first 3 ms and the stretch from
        // 10 to 15 ms.
        EXPECT_GE(onset - body, 2.0) << name << ": the crack stands over the body";
    }
}

TEST(ShippedSounds, MusicLoopsOnABarLineWithoutAJump) {
    for (const auto& name : musicNames) {
        std::ifstream in(musicPath(name));
        const auto doc = nlohmann::json::parse(in);
        // Worked out from the file itself, apart from loadSound: 4 beats at a tempo of 120 make a
        // bar of 2 s. A tune without a meter counts as 4; a missing tempo throws and fails the
        // test.
        const double barSeconds = doc.value("meter", 4) * 60.0 / doc.at("tempo").get<double>();
        const Sound sound = loadSound(musicPath(name));
        EXPECT_TRUE(sound.loops) << name;
        EXPECT_NEAR(sound.length, doc.at("bars").get<int>() * barSeconds, 1e-9) << name;

        // The step from the last sample to the first is one the tune makes all the time anyway.
        const Rendered& r = shipped(musicPath(name));
        std::vector<double> steps;
        for (std::size_t i = 1; i < r.frames(); ++i) steps.push_back(std::abs(sampleAt(r, i) - sampleAt(r, i - 1)));
        // Finds the step that 99.9% of the others do not exceed, reordering `steps` on the way.
        // With the maximum instead, one rare sharp hit in the tune would excuse an equally large
        // jump at the seam.
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
        const double usualStep = steps[steps.size() * 999 / 1000];
        EXPECT_LE(std::abs(sampleAt(r, 0) - sampleAt(r, r.frames() - 1)), usualStep) << name;
    }
}

TEST(ShippedSounds, EffectsSoundLikeTheirNames) {
    // Any leaves the direction unchecked; length and crossing rate are still held to their ranges.
    enum class Pitch { Rises, Falls, Any };
    struct Case {
        std::string name;
        double minSeconds, maxSeconds;
        Pitch pitch;
        double minRate, maxRate; // zero crossings a second over the first half: noise is dense, a thump sparse
    };
    const std::vector<Case> cases = {
        {"button", 0.03, 0.15, Pitch::Any, 600, 3000},   {"coins", 0.2, 0.8, Pitch::Rises, 800, 3000},
        {"damage", 0.15, 0.5, Pitch::Falls, 800, 20000}, {"death", 1.0, 2.5, Pitch::Falls, 50, 2000},
        {"sword", 0.05, 0.2, Pitch::Any, 3000, 22050},   {"swing", 0.25, 0.6, Pitch::Any, 1500, 22050},
        {"heal", 0.3, 1.0, Pitch::Rises, 400, 6000},     {"thud", 0.08, 0.3, Pitch::Any, 20, 300},
    };
    for (const Case& c : cases) {
        const Rendered& r = shipped(effectPath(c.name));
        const double seconds = static_cast<double>(r.frames()) / r.rate;
        EXPECT_GE(seconds, c.minSeconds) << c.name;
        EXPECT_LE(seconds, c.maxSeconds) << c.name;
        const double early = crossingRate(r, 0, seconds * 0.5);
        EXPECT_GE(early, c.minRate) << c.name;
        EXPECT_LE(early, c.maxRate) << c.name;
        const double start = crossingRate(r, 0, seconds * 0.1);
        // The two windows do not overlap, and the later one stops at 60%, ahead of the fading end.
        // In a 0.2 s clip the first is only 20 ms, where one crossing weighs 50 a second, so a
        // change has to exceed a factor of 1.2 to count.
        const double end = crossingRate(r, seconds * 0.3, seconds * 0.6);
        if (c.pitch == Pitch::Rises) {
            EXPECT_GT(end, start * 1.2) << c.name;
        } else if (c.pitch == Pitch::Falls) {
            EXPECT_LT(end, start / 1.2) << c.name;
        }
    }
}

} // namespace
} // namespace vigil
