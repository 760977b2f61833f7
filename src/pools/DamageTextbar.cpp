/*
 * Turns a number into up to five glyph indexes, puts the matching pictures on the digit positions
 * and runs the number's short life on screen. showDamage drives it: glyphsFor chooses the indexes,
 * setPicture writes them, layOut may shift the positions, and lifeCicle starts the wait that ends
 * in a hand-back to the pool or in destruction. glyphsFor and positions share one order, so index
 * i in one belongs to index i in the other.
 */
#include "pools/DamageTextbar.hpp"

#include "hud/numberText.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "pools/hitFeel.hpp"
#include "pools/objectPool.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>
#include <string>

namespace vigil {

void DamageTextbar::describe(ClassBuilder<DamageTextbar>& c) {
    using D = DamageTextbar;
    c.field("pool", &D::pool).field("tag", &D::tag).field("sprites", &D::sprites);
    c.field("firstDigit", &D::firstDigit).field("secondDigit", &D::secondDigit).field("thirdDigit", &D::thirdDigit);
    c.field("fourthDigit", &D::fourthDigit).field("fifthDigit", &D::fifthDigit).field("glyphWidths", &D::glyphWidths);
    c.op("showDamage", &D::showDamage).op("hideDamage", &D::hideDamage);
    c.op("lifeCicle", &D::lifeCicle).op("restartLifeCicle", &D::restartLifeCicle);
}

void DamageTextbar::start() {
    // A pool already set is kept. If the search finds nothing the number still shows, and
    // lifeCicleSequence destroys it at the end.
    if (!pool) pool = find("ObjectPool");
}

std::array<std::size_t, 5> DamageTextbar::glyphsFor(std::int32_t damage, bool compact) {
    std::array<std::size_t, 5> glyphs;
    // Positions the number doesn't reach stay blank, which is what aligns it to the left.
    glyphs.fill(kBlankGlyph);
    if (damage > kLargestShown) {
        if (!compact) return glyphs; // too wide for five positions: all blank
        // At most five characters for any 32-bit number: "999K", "12.3M", "2.1B".
        const std::string text = compactNumber(damage);
        for (std::size_t i = 0; i < text.size() && i < glyphs.size(); ++i) {
            const char c = text[i];
            // "12.3M" becomes 0, 1, 11, 2, 13: digits 1 to 9 sit one below their value, and the
            // signs follow the blank.
            glyphs[i] = c == '.'   ? kDotGlyph
                        : c == 'K' ? kDotGlyph + 1
                        : c == 'M' ? kDotGlyph + 2
                        : c == 'B' ? kDotGlyph + 3
                        : c == '0' ? kZeroGlyph
                                   : static_cast<std::size_t>(c - '1');
        }
        return glyphs;
    }
    if (damage < 1) {
        glyphs[0] = kZeroGlyph; // zero and negative amounts read as 0
        return glyphs;
    }
    const std::string digits = std::to_string(damage);
    // Only 1 to 99999 gets here, so the text has at most five digits and i stays inside the array.
    // 205 gives 1, 9, 4 and two blanks.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[i] - '0';
        glyphs[i] = d == 0 ? kZeroGlyph : static_cast<std::size_t>(d - 1);
    }
    return glyphs;
}

std::array<Ref*, 5> DamageTextbar::positions() {
    return {&firstDigit, &secondDigit, &thirdDigit, &fourthDigit, &fifthDigit};
}

bool DamageTextbar::glyphsUsable() {
    if (sprites.size() >= kGlyphCount) return true;
    // Writing no glyph at all beats reading past the list; the number still lives its life so a
    // pooled one comes back.
    log().warning("DamageTextbar on " + object().name() + " has " + std::to_string(sprites.size()) +
                  " glyph pictures, needs " + std::to_string(kGlyphCount) + "; digits left unchanged");
    return false;
}

// Indexes the picture list unchecked, so callers must have had true from glyphsUsable first. An
// unset position is skipped.
void DamageTextbar::setPicture(Ref& position, std::size_t glyph) {
    if (!position) return;
    if (auto* sprite = position->get<Sprite>()) sprite->picture = sprites[glyph];
}

void DamageTextbar::showDamage(std::int32_t damage) {
    for (Ref* p : positions())
        if (*p) (*p)->setActive(false);
    if (glyphsUsable()) {
        for (Ref* p : positions()) setPicture(*p, kBlankGlyph);
        // The compact form uses indexes up to 14, so it is allowed only when the list holds all 15
        // pictures.
        const auto glyphs = glyphsFor(damage, sprites.size() >= kCompactGlyphCount);
        auto slots = positions();
        for (std::size_t i = 0; i < slots.size(); ++i) setPicture(*slots[i], glyphs[i]);
        layOut(glyphs);
    }
    // Cycled off and on even when already showing, so a reused number restarts whatever its
    // digits play.
    for (Ref* p : positions())
        if (*p) (*p)->setActive(true);
    // The level sign leaves before the hit feedback and the wait, so nothing here takes it off the
    // screen.
    if (tag == "lvlText") return;
    hitFeel::numberShown(*this, tag == "critDamage");
    lifeCicle();
}

// Left edges one pixel apart from where a digit on the first position begins; each picture is
// drawn about its middle pixel, as the art anchors it.
void DamageTextbar::layOut(const std::array<std::size_t, 5>& glyphs) {
    auto slots = positions();
    if (glyphWidths.size() < sprites.size() || !*slots[0]) return;
    // The loop below moves the first position too, so its x is read only once. Reading it on each
    // show would let a reused number drift.
    if (!firstKept_) firstX_ = (*slots[0])->localPosition().x;
    firstKept_ = true;
    const auto width = [&](std::size_t glyph) { return std::clamp(glyphWidths[glyph], 0, 64); };
    // Glyph 0, the digit 1, sets the starting edge. If it is 5 wide, left is -2; a first glyph 5
    // wide then lands at offset 0, left becomes 4, and a next glyph 3 wide is centred at 5,
    // leaving pixel 3 empty between them.
    int left = -(width(0) / 2);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int w = width(glyphs[i]);
        if (*slots[i]) {
            Vec3 at = (*slots[i])->localPosition();
            at.x = firstX_ + static_cast<float>(left + w / 2);
            (*slots[i])->setLocalPosition(at);
        }
        // Advances past an unset position as well, so later glyphs keep their places.
        left += w + 1;
    }
}

void DamageTextbar::hideDamage() {
    // Blanking as well as switching off keeps the old number from reappearing if a position is
    // activated again.
    if (glyphsUsable())
        for (Ref* p : positions()) setPicture(*p, kBlankGlyph);
    for (Ref* p : positions())
        if (*p) (*p)->setActive(false);
}

void DamageTextbar::lifeCicle() { startSequence(lifeCicleSequence()); }

void DamageTextbar::restartLifeCicle() { lifeCicle(); }

Task DamageTextbar::lifeCicleSequence() {
    co_await wait(1.5);
    // Looked up after the wait, because the pool object may have been destroyed in the meantime.
    objectPool* owner = pool && !pool->destroyed() ? pool->get<objectPool>() : nullptr;
    if (!owner) {
        // Nowhere to go back to: leave nothing on screen.
        destroy(object());
        co_return;
    }
    SceneObject& self = object();
    // The tag must match exactly; any other, "lvlText" and an empty one included, ends in
    // destruction.
    if (tag == "regularDamage")
        owner->disableRegularDamageText(self);
    else if (tag == "critDamage")
        owner->disableCriticalDamageText(self);
    else if (tag == "enemyDamage")
        owner->disableEnemyDamageText(self);
    else if (tag == "magicDamage")
        owner->disableMagicDamageText(self);
    else if (tag == "healSign")
        owner->disableHealSignText(self);
    else
        destroy(self);
}

// --- level sign ----------------------------------------------------------------------------------

void lvlSignBehavior::describe(ClassBuilder<lvlSignBehavior>& c) { c.field("text", &lvlSignBehavior::text); }

void lvlSignBehavior::start() {
    SceneObject* heroState = find("HeroVariables");
    auto* hv = heroState ? heroState->get<HeroVariables>() : nullptr;
    auto* number = text ? text->get<DamageTextbar>() : nullptr;
    // If any link is missing, the sign keeps whatever it already shows.
    if (hv && number) number->showDamage(hv->currentLvl);
}

} // namespace vigil
