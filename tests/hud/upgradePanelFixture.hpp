#pragma once

// The game's own panel templates (data/prefabs) in a test engine pointed at the game's data: the
// hero state, the pictures and the font, and taps on the virtual screen where a control is drawn.

#include "platform/art/pixelArt.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/render/pixelFont.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>

namespace vigil::test {

struct PanelPrefab : ::testing::Test {
    TestEngine t;
    World& w = t.world();
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    SoundSource& click = w.add<SoundSource>(w.create("Effects", &hv.object()), "SoundSource");

    PanelPrefab() {
        w.setDataDirectory(std::filesystem::path(VIGIL_GAME_DATA_DIR));
        hv.backgroundEffects = &click.object();
        hv.button = "click";
    }

    SceneObject& place(std::string_view prefab) {
        SceneObject* asset = w.prefab(prefab);
        EXPECT_NE(asset, nullptr) << prefab;
        return *w.instantiate(*asset, {});
    }

    static SceneObject& at(SceneObject& root, std::string_view path) {
        SceneObject* o = root.child(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }

    /// Taps the middle of where the control is drawn and runs the frame that delivers it.
    void tap(const SceneObject& control) {
        const auto r = w.screenRect(control);
        ASSERT_TRUE(r.has_value()) << control.path();
        t.engine->input.queueTap({r->left + r->width / 2, r->top + r->height / 2});
        t.frames(1);
    }

    float timeScale() const { return t.engine->clock.timeScale(); }
    void coins(std::int32_t n) { hv.coins = hv.current_coins = n; }

    static const PictureLibrary& art() {
        static const PictureLibrary lib = [] {
            PictureLibrary l;
            std::string error;
            EXPECT_TRUE(l.loadDirectory(std::filesystem::path(VIGIL_GAME_DATA_DIR) / "art", error)) << error;
            return l;
        }();
        return lib;
    }

    /// Every picture an Image under `root` names is in the art; an empty name is a plain fill.
    static void expectPicturesExist(const SceneObject& root) {
        std::function<void(const SceneObject&)> visit = [&](const SceneObject& o) {
            if (const auto* image = o.get<Image>(); image && !image->picture.empty()) {
                EXPECT_NE(art().find(image->picture), nullptr) << o.path() << ": " << image->picture;
            }
            for (const SceneObject* c : o.children()) visit(*c);
        };
        visit(root);
    }

    /// Whether `text` fits on one line of the label's rectangle.
    static ::testing::AssertionResult fitsOneLine(const SceneObject& label, std::string_view text) {
        static const PixelFont font(art());
        const auto* rect = label.get<UiRect>();
        if (!rect || !label.get<TextLabel>()) return ::testing::AssertionFailure() << label.path() << " is no label";
        const int width = font.width(text);
        if (static_cast<float>(width) <= rect->width) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << label.path() << ": \"" << text << "\" needs " << width << " of " << rect->width;
    }
};

} // namespace vigil::test
