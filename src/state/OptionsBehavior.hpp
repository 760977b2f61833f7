#pragma once

#include "platform/behavior.hpp"
#include "platform/classInfo.hpp"
#include "platform/ref.hpp"

namespace vigil {

class HeroVariables;

/// The title's options panel: the music and effect switches of the hero state, closing the
/// panel, and wiping the save for a new game. The panel is opened, and its two labels first
/// written, by `StartGame::ShowOptions`.
class OptionsBehavior : public Behavior {
public:
    static void describe(ClassBuilder<OptionsBehavior>& c);

    Ref variables; // "HeroVariables", looked up when created
    Ref optionsPannel;
    Ref soundBtnText; // carries the music switch's TextLabel
    Ref fxBtnText;    // carries the effect switch's TextLabel

    void created() override;

    void ToggleSound();
    void ToggleFx();
    void HideOptions();
    /// Asks first when the save holds progress; YES, or a save with none, goes on to `StartNewGameNow`.
    void StartNewGame();
    void StartNewGameNow();

private:
    HeroVariables* hero() const;
};

} // namespace vigil
