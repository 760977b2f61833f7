#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <string>

namespace vigil {

/// The end-of-run statistics: kills, deaths, rebirths and play time, read from the store every
/// frame. Opening it stops the game timer; its button wipes the save for a new game.
class statsScreen : public Behavior {
public:
    static void describe(ClassBuilder<statsScreen>& c);

    Ref variables; // "HeroVariables" when not set
    Ref button;
    Ref clicks_txt;
    Ref death_txt;
    Ref rebirth_txt;
    Ref time_txt;

    void start() override;
    void update() override;

    /// Asks first when the save holds progress (after a whole run it does); YES goes on to `resetGameNow`.
    void resetGame();
    void resetGameNow();

    /// Play time as days, hours within the day and minutes within the hour: "DD:HH:MM".
    static std::string playTimeText(std::int32_t seconds);
};

/// The restart and quit buttons of a restart scene, and the "r" key while they show.
class RestartGame : public Behavior {
public:
    static void describe(ClassBuilder<RestartGame>& c);

    static constexpr const char* kRestartScene = "Scene_enter_restart";
    static constexpr const char* kTitleScene = "Scene_enter_double";

    Ref buttons;

    void update() override;

    void showButtons();
    void restartGame();
    void quitToMain();
};

} // namespace vigil
