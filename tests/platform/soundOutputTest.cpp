#include "platform/sdl/soundOutput.hpp"
#include "platform/widgets.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vigil::test {

namespace {

// A silent audio device that still mixes, and a data folder with one good sound and one broken.
struct SoundRig {
    TestEngine t;
    std::unique_ptr<SoundOutput> out;

    SoundRig() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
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
    EXPECT_EQ(rig.out->clipCount(), 1u);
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
    for (const auto& line : rig.t.log.lines()) brokenErrors += line.rfind("error: ", 0) == 0 && line.find("broken.json") != std::string::npos;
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

} // namespace vigil::test
