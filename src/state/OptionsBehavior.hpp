#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

class HeroVariables;

/// The options panel, on the title and in the pause: the music and effect switches of the hero
/// state, their volumes (sliders from 0 to 100 in steps of 10), reduced screen shake and flashes,
/// the page of controls, closing the panel, and wiping the save for a new game. The switches and
/// sliders keep the player's settings, which outlast the run. Every label shows the settings as
/// they are whenever the panel is switched on (`StartGame::ShowOptions` also writes the two
/// switch labels).
class OptionsBehavior : public Behavior {
public:
    static void describe(ClassBuilder<OptionsBehavior>& c);

    /// One press of a slider's - or + moves its volume this far.
    static constexpr std::int32_t kVolumeStep = 10;

    Ref variables; // "HeroVariables", looked up when created
    Ref optionsPannel;
    Ref soundBtnText; // carries the music switch's TextLabel
    Ref fxBtnText;    // carries the effect switch's TextLabel
    Ref musicSlider;  // a slider: an object whose child "Fill" has the Image, "Value" the TextLabel
    Ref fxSlider;
    Ref shakeBtnText; // "ON" while the screen shakes, "OFF" with reduced shake
    Ref flashBtnText; // "FULL" or "DIM" (reduced flashes)
    Ref controlsPage;

    void created() override;
    void switchedOn() override;

    void ToggleSound();
    void ToggleFx();
    void HideOptions();
    /// Asks first when the save holds progress; YES, or a save with none, goes on to `StartNewGameNow`.
    void StartNewGame();
    void StartNewGameNow();
    void MusicVolumeDown();
    void MusicVolumeUp();
    void FxVolumeDown();
    void FxVolumeUp();
    void ToggleShake();
    void ToggleFlashes();
    void ShowControls();
    void HideControls();

    /// Writes every label and slider from the hero state's switches and the settings.
    void refresh();

private:
    HeroVariables* hero() const;
    void stepVolume(std::int32_t& volume, std::int32_t by);
};

} // namespace vigil
