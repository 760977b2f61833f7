#pragma once

// The game's own scenes and templates in a test engine: the splash makes the lasting objects
// (the hero state and the pause), then the scene under test loads; presses and keys drive it.

#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>

namespace vigil::test {

struct GameScenes : TestEngine {
    explicit GameScenes(const char* scene) {
        world().setDataDirectory(VIGIL_GAME_DATA_DIR);
        EXPECT_TRUE(world().loadSceneNow("scene_splash"));
        EXPECT_TRUE(world().loadSceneNow(scene));
        seconds(1.5); // past the fade-in
    }
    /// Presses a control as a tap would, then lets a frame run.
    void press(const char* path) {
        SceneObject* o = world().find(path);
        ASSERT_NE(o, nullptr) << path;
        world().press(*o);
        frames(1);
    }
    /// One frame in which these keys went down.
    void keys(std::initializer_list<Key> down) {
        for (Key k : down) engine->input.queueKey(k);
        frames(1);
    }
    void key(Key k) { keys({k}); }
    bool shows(const char* path) const { return engine->world.find(path) != nullptr; }
    std::string ringOn() const {
        const SceneObject* f = engine->world.shownFocus();
        return f ? f->name() : "";
    }
};

} // namespace vigil::test
