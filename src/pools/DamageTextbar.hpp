#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vigil {

/// A floating number drawn with picture glyphs on five digit positions, left-aligned. Pooled
/// numbers hand themselves back to the pool 1.5 s after they are shown; the level sign ("lvlText")
/// stays. A number past five digits is blank, unless the glyphs go on with ".", "K", "M" and "B":
/// then it is written in the compact form ("100K", "12.3M", "2.1B"). With `glyphWidths`, the
/// glyphs are laid out from the first position on by their own widths, one pixel apart, as the
/// text font spaces them (a dot takes one pixel, an M five); else they stay on their positions.
class DamageTextbar : public Behavior {
public:
    static void describe(ClassBuilder<DamageTextbar>& c);

    static constexpr std::size_t kGlyphCount = 11; // digits 1-9, then 0, then the blank
    static constexpr std::size_t kZeroGlyph = 9;
    static constexpr std::size_t kBlankGlyph = 10;
    static constexpr std::int32_t kLargestShown = 99999;
    static constexpr std::size_t kDotGlyph = 11; // then "K", "M", "B"
    static constexpr std::size_t kCompactGlyphCount = 15;

    Ref pool; // "ObjectPool", looked up before the first step when not set
    std::string tag;
    std::vector<std::string> sprites; // glyph pictures
    Ref firstDigit;
    Ref secondDigit;
    Ref thirdDigit;
    Ref fourthDigit;
    Ref fifthDigit;
    std::vector<int> glyphWidths; // in pixels, in the order of `sprites`; optional

    void start() override;

    void showDamage(std::int32_t damage);
    void hideDamage();
    /// Starts the 1.5 s wait after which the number goes back to its pool.
    void lifeCicle();
    void restartLifeCicle();

    /// The glyph index for each of the five positions, most significant first; `compact` writes
    /// a number past five digits in the compact form instead of leaving it blank.
    static std::array<std::size_t, 5> glyphsFor(std::int32_t damage, bool compact = false);

private:
    Task lifeCicleSequence();
    std::array<Ref*, 5> positions();
    void setPicture(Ref& position, std::size_t glyph);
    bool glyphsUsable();
    void layOut(const std::array<std::size_t, 5>& glyphs);

    float firstX_ = 0; // where the scene data put the first position
    bool firstKept_ = false;
};

/// The stage sign: shows the stage number as it was when the scene began.
class lvlSignBehavior : public Behavior {
public:
    static void describe(ClassBuilder<lvlSignBehavior>& c);

    Ref text; // carries a DamageTextbar tagged "lvlText"

    void start() override;
};

} // namespace vigil
