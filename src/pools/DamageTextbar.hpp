#pragma once

#include "platform/behavior.hpp"
#include "platform/classInfo.hpp"
#include "platform/ref.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vigil {

/// A floating number drawn with picture glyphs on five digit positions, left-aligned. Pooled
/// numbers hand themselves back to the pool 1.5 s after they are shown; the level sign ("lvlText")
/// stays.
class DamageTextbar : public Behavior {
public:
    static void describe(ClassBuilder<DamageTextbar>& c);

    static constexpr std::size_t kGlyphCount = 11; // digits 1-9, then 0, then the blank
    static constexpr std::size_t kZeroGlyph = 9;
    static constexpr std::size_t kBlankGlyph = 10;
    static constexpr std::int32_t kLargestShown = 99999;

    Ref pool; // "ObjectPool", looked up before the first step when not set
    std::string tag;
    std::vector<std::string> sprites; // glyph pictures
    Ref firstDigit;
    Ref secondDigit;
    Ref thirdDigit;
    Ref fourthDigit;
    Ref fifthDigit;

    void start() override;

    void showDamage(std::int32_t damage);
    void hideDamage();
    /// Starts the 1.5 s wait after which the number goes back to its pool.
    void lifeCicle();
    void restartLifeCicle();

    /// The glyph index for each of the five positions, most significant first.
    static std::array<std::size_t, 5> glyphsFor(std::int32_t damage);

private:
    Task lifeCicleSequence();
    std::array<Ref*, 5> positions();
    void setPicture(Ref& position, std::size_t glyph);
    bool glyphsUsable();
};

/// The stage sign: shows the stage number as it was when the scene began.
class lvlSignBehavior : public Behavior {
public:
    static void describe(ClassBuilder<lvlSignBehavior>& c);

    Ref text; // carries a DamageTextbar tagged "lvlText"

    void start() override;
};

} // namespace vigil
