#pragma once

// What the number and effect tests share: an engine with the stage's "ObjectPool", and the
// little scene trees a floating number needs.

#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "pools/DamageTextbar.hpp"
#include "pools/objectPool.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vigil::test {

// Glyph pictures named after what they show, so a digit row reads back as text.
inline const std::vector<std::string> kGlyphs = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "_"};

struct EffectsWorld {
    TestEngine t;
    objectPool* pool = nullptr;

    void makePool() { pool = &t.make<objectPool>("objectPool", "ObjectPool"); }

    /// A number with its five digit positions as children, each a sprite.
    DamageTextbar& makeNumber(const std::string& tag, const char* name = "Number") {
        auto& number = t.make<DamageTextbar>("DamageTextbar", name);
        number.tag = tag;
        number.sprites = kGlyphs;
        std::array<Ref*, 5> slots{&number.firstDigit, &number.secondDigit, &number.thirdDigit, &number.fourthDigit,
                                  &number.fifthDigit};
        for (std::size_t i = 0; i < slots.size(); ++i) {
            SceneObject& digit = t.world().create("digit" + std::to_string(i + 1), &number.object());
            t.world().add<Sprite>(digit, "Sprite").picture = "scene";
            *slots[i] = &digit;
        }
        return number;
    }

    /// The five pictures as one text, "_" for a blank.
    static std::string shown(const DamageTextbar& n) {
        std::string out;
        for (const Ref* r : {&n.firstDigit, &n.secondDigit, &n.thirdDigit, &n.fourthDigit, &n.fifthDigit})
            out += (*r)->get<Sprite>()->picture;
        return out;
    }

    template <class List> static bool listed(const List& list, SceneObject& o) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == Ref(&o)) return true;
        return false;
    }

    bool warned() const { return t.warnings() > 0; }
};

} // namespace vigil::test
