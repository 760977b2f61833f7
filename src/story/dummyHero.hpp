#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

class Animator;

/// The cutscene's knight: once the demon is in place he stops the background, strikes once a
/// second for as long as the scene lasts, and 4 s later opens the dialogue and marks the
/// cutscene as seen.
class dummyHero : public Behavior {
public:
    static void describe(ClassBuilder<dummyHero>& c);

    static constexpr std::int32_t kStandReady = 1;
    static constexpr std::int32_t kStriking = 2;
    static constexpr double kStrikeHalf = 0.5;
    static constexpr double kDialogueDelay = 4.0;

    Ref layer_1; // the three background layers, each with TitleBackgroundBehavior
    Ref layer_2;
    Ref layer_3;
    Ref weapon;
    Ref slash;
    Ref shield;
    Ref idleSlash; // where the slash is placed at each strike
    Ref sign;      // carries a Body2D; knocked into the air at each strike
    Ref idleSign;  // where the sign waits before it is knocked away
    Ref dialog;
    Ref textbox;
    Ref button;

private:
    Animator* animator = nullptr;

public:
    void start() override;

    void attackPosition();

    Task makeAttack();
    Task backToIdle();
    Task startDialogue();

private:
    void setAnimState(std::int32_t value);
};

} // namespace vigil
