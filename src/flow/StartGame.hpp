#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <string>

namespace vigil {

class HeroVariables;

/// The start operations of the game: the title menu's buttons, the choice of the first scene
/// after a start, two plain scene jumps and the continue after a death. Scenes that continue the
/// saved game as they open carry one too.
class StartGame : public Behavior {
public:
    static void describe(ClassBuilder<StartGame>& c);

    static constexpr const char* kCutsceneScene = "scene_cutscene";
    static constexpr const char* kFirstStage = "scene_1";
    static constexpr const char* kTitleAgain = "scene_enter_double";

    Ref variables; // "HeroVariables", looked up when created
    Ref optionsPannel;
    Ref soundBtnText;
    Ref fxBtnText;

    void created() override;

    /// Asks first when the save holds progress; YES, or a save with none, goes on to `StartNewGameNow`.
    void StartNewGame();
    void StartNewGameNow();
    void ContinueGame();
    void manageScenes();
    void ShowOptions();
    void MoreGames();
    void LikeUs();
    void proceedToLVLOne();
    void proceedToMain();
    void ContinueAfterDeath();

    /// The stage a continue after a death leads to, for the stage number `n` it rolled back to.
    std::string stageAfterDeath(std::int32_t n) const;
    /// The stage a continue resumes in for the stored stage name: that stage, or when it names
    /// none, the one the stage number gives (else the first), stored in its place.
    std::string resumableStage(const std::string& stored);

private:
    HeroVariables* hero() const;
};

} // namespace vigil
