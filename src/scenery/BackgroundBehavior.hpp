#pragma once

#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"
#include "scenery/textureScroll.hpp"

namespace vigil {

/// A background layer of a fighting scene: scrolls while the knight walks, stands still while
/// he fights or lies dead, and runs twice as fast under the 2x-speed buff. A layer tagged
/// "Independent" scrolls through the fights as well.
class BackgroundBehavior : public TextureScroll {
public:
    static void describe(ClassBuilder<BackgroundBehavior>& c);

    static constexpr const char* kIndependentTag = "Independent";

    Ref variables; // the hero state; "HeroVariables" when not set
    Ref Knight;    // "Hero"; must be set

private:
    bool speedApplier = false;

public:
    void start() override;
    void update() override;

    bool speedDoubled() const { return speedApplier; }

private:
    void applySpeedBuff();
};

} // namespace vigil
