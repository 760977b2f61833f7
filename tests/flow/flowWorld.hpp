#pragma once

// The scene-flow fixture: a test engine with the hero state, a fade canvas carried across loads
// (as the game may carry it), a record of every completed load, and a catalogue that holds the
// game's own scene names (tests/data/flow_catalogue) for the routes that name them in code.

#include "flow/Fading.hpp"
#include "flow/sceneStart.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/core/worldHooks.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace vigil::test {

struct FlowWorld {
    explicit FlowWorld(bool withHero = true) {
        w.hooks().onSceneLoaded = [this](const std::string& name) { loads.push_back(name); };
        w.setDataDirectory(std::filesystem::path(VIGIL_TEST_DATA_DIR) / "flow_catalogue");
        if (withHero) hv = &t.make<HeroVariables>("HeroVariables", "HeroVariables");
    }

    TestEngine t;
    World& w = t.world();
    Store& store = t.store;
    HeroVariables* hv = nullptr;
    std::vector<std::string> loads;

    /// Points the catalogue at tests/data/scenes, whose flow_ scenes are named only by scene data.
    void useDataNamedScenes() { w.setDataDirectory(std::filesystem::path(VIGIL_TEST_DATA_DIR)); }

    /// "FadeCanvas" with its panel at `alpha`; carried across loads unless told otherwise. It
    /// has not had its first frame yet, so its opening fade-out is still to come.
    Fading& makeCanvas(float alpha, bool carried = true) {
        SceneObject& canvas = w.create("FadeCanvas");
        Fading& fading = w.add<Fading>(canvas, "Fading");
        SceneObject& panel = w.create("Panel", &canvas);
        w.add<PanelGroup>(panel, "PanelGroup").alpha = alpha;
        fading.panel = &panel;
        if (carried) w.add<DontDestroy>(canvas, "DontDestroy");
        return fading;
    }
    /// A canvas that has had its first frame and stands transparent and switched off.
    Fading& settledCanvas() {
        Fading& fading = makeCanvas(0);
        t.frames(1);
        return fading;
    }

    static PanelGroup& group(const Fading& f) { return *f.panel->get<PanelGroup>(); }
    static float alpha(const Fading& f) { return group(f).alpha; }

    /// The source of the button sound, so a test can count the sound requests; it hangs under
    /// the hero state and lives as long.
    SoundSource& buttonSound() {
        SoundSource& s = w.add<SoundSource>(w.create("Effects", &hv->object()), "SoundSource");
        hv->backgroundEffects = &s.object();
        hv->button = "click";
        return s;
    }

    bool logged(std::string_view text) const { return t.linesWith(text) > 0; }
};

} // namespace vigil::test
