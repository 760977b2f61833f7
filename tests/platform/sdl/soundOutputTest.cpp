#include "platform/sdl/soundOutput.hpp"

#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/sdl/streamChannel.hpp"
#include "platform/video/video.hpp"
#include "support/tempFolder.hpp"
#include "support/testEngine.hpp"

#include <SDL2/SDL_mixer.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace vigil::test {

namespace {

// A silent audio device that still mixes, and a data folder with one good sound and one broken.
struct SoundRig {
    TestEngine t;
    std::unique_ptr<SoundOutput> out;

    explicit SoundRig(bool dummy = true) {
        if (dummy) setenv("SDL_AUDIODRIVER", "dummy", 1);
        out = SoundOutput::open(std::string(VIGIL_TEST_DATA_DIR) + "/soundData", t.log);
    }

    SoundSource& source(const char* clip) {
        auto& s = t.world().add<SoundSource>(t.world().create("Speaker"), "SoundSource");
        s.clip = clip;
        s.loop = true; // so that it is still sounding when looked at
        return s;
    }

    SoundOutput::ChannelState follow(const SoundSource& s) {
        out->update(t.world());
        return out->channelOf(s);
    }
};

} // namespace

TEST(SoundOutput, ChannelFollowsPlayPauseStopAndVolume) {
    SoundRig rig;
    ASSERT_TRUE(rig.out);
    EXPECT_EQ(rig.out->clipCount(), 2u); // the beep, and the hum streamed
    SoundSource& s = rig.source("beep");
    EXPECT_FALSE(rig.follow(s).sounding);

    s.setVolume(0.5f);
    s.play();
    auto c = rig.follow(s);
    EXPECT_TRUE(c.assigned);
    EXPECT_TRUE(c.sounding);
    EXPECT_FALSE(c.paused);
    EXPECT_EQ(c.volume, 64);

    s.pause();
    EXPECT_TRUE(rig.follow(s).paused);
    s.unpause();
    EXPECT_FALSE(rig.follow(s).paused);

    // The background holds the channel; back from it, it goes on, but a paused source stays paused.
    rig.out->suspend(true);
    EXPECT_TRUE(rig.out->channelOf(s).paused);
    rig.out->suspend(false);
    EXPECT_FALSE(rig.out->channelOf(s).paused);
    s.pause();
    rig.follow(s);
    rig.out->suspend(true);
    rig.out->suspend(false);
    EXPECT_TRUE(rig.out->channelOf(s).paused);

    s.stop();
    EXPECT_FALSE(rig.follow(s).sounding);
    s.play();
    EXPECT_TRUE(rig.follow(s).sounding);
}

TEST(SoundOutput, SwitchedOffOrGoneSourcesFallSilent) {
    SoundRig rig;
    ASSERT_TRUE(rig.out);
    SoundSource& s = rig.source("beep");
    s.play();
    ASSERT_TRUE(rig.follow(s).sounding);

    s.object().setActive(false);
    EXPECT_FALSE(rig.follow(s).sounding);
    // Back on, it stays silent until it is played again, as asked while it was off.
    s.play();
    rig.follow(s);
    s.object().setActive(true);
    EXPECT_FALSE(rig.follow(s).sounding);
    s.play();
    EXPECT_TRUE(rig.follow(s).sounding);

    // A destroyed source, or one a scene load took away, falls silent too.
    SoundSource& other = rig.source("beep");
    other.play();
    rig.out->update(rig.t.world());
    EXPECT_EQ(rig.out->soundingChannels(), 2);
    rig.t.world().destroy(s.object());
    rig.t.frames(1);
    rig.out->update(rig.t.world());
    EXPECT_EQ(rig.out->soundingChannels(), 1);
    EXPECT_TRUE(rig.out->channelOf(other).sounding);
}

TEST(SoundOutput, BrokenFilesAndUnknownClipsAreReportedNotPlayed) {
    SoundRig rig;
    ASSERT_TRUE(rig.out);
    int brokenErrors = 0;
    for (const auto& line : rig.t.log.lines())
        brokenErrors += line.rfind("error: ", 0) == 0 && line.find("broken.json") != std::string::npos;
    EXPECT_EQ(brokenErrors, 1);

    SoundSource& s = rig.source("nothing");
    s.play();
    rig.follow(s);
    s.play();
    EXPECT_FALSE(rig.follow(s).sounding);
    int warnings = 0;
    for (const auto& line : rig.t.log.lines()) warnings += line.find("no clip \"nothing\"") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST(SoundOutput, LoopsPlayAsStreamsThatFollowTheirSource) {
    SoundRig rig;
    ASSERT_TRUE(rig.out);
    EXPECT_EQ(rig.out->streamedClipCount(), 1u);
    SoundSource& s = rig.source("hum");
    s.play();
    auto c = rig.follow(s);
    EXPECT_TRUE(c.sounding);
    EXPECT_EQ(StreamChannel::live(), 1);
    s.setVolume(0.25f);
    s.pause();
    c = rig.follow(s);
    EXPECT_TRUE(c.paused);
    // A loop is music, which sits under the effects: a quarter of an effect's channel volume,
    // 5.5 dB less (an effect at 0.5 takes 64 above).
    EXPECT_EQ(c.volume, std::lround(0.25f * SoundOutput::musicUnderEffects() * 128));
    EXPECT_EQ(c.volume, 17);
    // Played again, the loop starts over on a new stream; stopped, the stream goes.
    s.unpause();
    s.play();
    EXPECT_TRUE(rig.follow(s).sounding);
    EXPECT_EQ(StreamChannel::live(), 1);
    s.stop();
    EXPECT_FALSE(rig.follow(s).sounding);
    EXPECT_EQ(StreamChannel::live(), 0);
    s.play();
    rig.follow(s);
    rig.t.world().destroy(s.object());
    rig.t.frames(1);
    rig.out->update(rig.t.world());
    EXPECT_EQ(StreamChannel::live(), 0);
    EXPECT_EQ(rig.out->soundingChannels(), 0);
}

TEST(SoundOutput, StreamsOfTheirOwnArePulledAndGiveTheirChannelBack) {
    SoundRig rig;
    ASSERT_TRUE(rig.out);
    auto queue = std::make_shared<SampleQueue>(4096, rig.out->streamChannels());
    std::string error;
    auto stream = rig.out->openStream(queue, error);
    ASSERT_TRUE(stream) << error;
    EXPECT_EQ(stream->rate(), rig.out->rate());
    EXPECT_TRUE(stream->playing());
    const std::vector<std::int16_t> samples(2048 * static_cast<std::size_t>(queue->channels()), 1000);
    EXPECT_EQ(queue->write(samples.data(), 2048), 2048u);
    // The dummy device mixes in real time: the audio thread takes what was queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queue->queued() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(queue->queued(), 0u);
    const int channel = stream->channel();
    stream.reset();
    EXPECT_EQ(StreamChannel::live(), 0);
    auto again = rig.out->openStream(queue, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->channel(), channel);
}

// The bytes of the chunk the mixer plays `clip` from, on the one channel sounding.
std::size_t chunkBytes(SoundRig& rig, const char* clip) {
    SoundSource& s = rig.source(clip);
    s.play();
    if (!rig.follow(s).sounding) return 0;
    for (int c = 0; c < 16; ++c)
        if (Mix_Playing(c) && Mix_GetChunk(c)) return Mix_GetChunk(c)->alen;
    return 0;
}

// A device of six channels (5.1, as a desktop may have) takes what the mixer makes in its own
// layout: an effect is given to the mixer in that layout, the frames it lasts six times over,
// not its stereo samples read as frames of six (a third as long, every channel garbled).
TEST(SoundOutput, EffectsReachADeviceOfSixChannelsInItsLayout) {
    std::size_t stereo = 0;
    {
        SoundRig rig;
        ASSERT_TRUE(rig.out);
        stereo = chunkBytes(rig, "beep");
    }
    ASSERT_GT(stereo, 0u);
    // ALSA's own plugins: six channels that go nowhere.
    TempFolder home;
    std::ofstream(home.path(".asoundrc")) << "pcm.nowhere { type null }\n"
                                             "pcm.six { type multi slaves.a.pcm \"nowhere\" slaves.a.channels 6\n"
                                             "  bindings.0 { slave a channel 0 } bindings.1 { slave a channel 1 }\n"
                                             "  bindings.2 { slave a channel 2 } bindings.3 { slave a channel 3 }\n"
                                             "  bindings.4 { slave a channel 4 } bindings.5 { slave a channel 5 } }\n";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    setenv("AUDIODEV", "six", 1);
    std::size_t six = 0;
    int channels = 0;
    {
        setenv("SDL_AUDIODRIVER", "alsa", 1);
        SoundRig rig(false);
        if (rig.out) {
            Mix_QuerySpec(nullptr, nullptr, &channels);
            six = chunkBytes(rig, "beep");
        }
    }
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("AUDIODEV");
    if (channels != 6) GTEST_SKIP() << "no ALSA device of six channels here";
    EXPECT_EQ(six, 3 * stereo);
}

TEST(SampleQueue, HandsOnWhatWasWrittenInOrderAndSilenceWhenEmpty) {
    SampleQueue q(4, 2);
    const std::int16_t in[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(q.write(in, 5), 4u); // full at four frames
    EXPECT_EQ(q.space(), 0u);
    std::int16_t out[6] = {};
    q.pull(out, 3, 2);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + 6), (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(q.write(in, 3), 3u); // wraps round the end of the ring
    std::int16_t mono[6] = {};
    q.pull(mono, 6, 1); // stereo heard on a mono device, then two frames it did not have
    EXPECT_EQ(std::vector<std::int16_t>(mono, mono + 6), (std::vector<std::int16_t>{7, 1, 3, 5, 0, 0}));
    EXPECT_EQ(q.underruns(), 2u);

    SampleQueue m(8, 1);
    m.write(in, 2);
    std::int16_t wide[4] = {};
    m.pull(wide, 2, 2); // mono on a stereo device
    EXPECT_EQ(std::vector<std::int16_t>(wide, wide + 4), (std::vector<std::int16_t>{1, 1, 2, 2}));
}

} // namespace vigil::test

namespace vigil::test {

TEST(SoundOutput, AFilmsFeedPlaysOnAStreamAndAnAdvertHoldsEveryOtherSourceSilent) {
    SoundRig rig;
    ASSERT_TRUE(rig.out);
    SoundSource& music = rig.source("hum");
    music.play();
    ASSERT_TRUE(rig.follow(music).sounding);

    SoundSource& advert = rig.source("");
    advert.feed = std::make_shared<AudioFeed>(4410);
    advert.exclusive = true;
    advert.play();
    rig.out->update(rig.t.world());
    EXPECT_TRUE(rig.out->channelOf(advert).sounding);
    EXPECT_FALSE(rig.out->channelOf(advert).paused);
    EXPECT_TRUE(rig.out->channelOf(music).paused); // held, though the game never paused it
    EXPECT_TRUE(music.isPlaying());

    // The advert ends: the music goes on where it was held.
    advert.stop();
    rig.out->update(rig.t.world());
    EXPECT_FALSE(rig.out->channelOf(advert).sounding);
    EXPECT_FALSE(rig.out->channelOf(music).paused);
    EXPECT_TRUE(rig.out->channelOf(music).sounding);
}

} // namespace vigil::test
