#include "flow/statsScreen.hpp"

#include "flow/EraseConfirm.hpp"
#include "flow/Fading.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/store/store.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <string>

namespace vigil {

namespace k = progressKey;

namespace {

TextLabel* labelOn(const Ref& holder) { return holder ? holder->get<TextLabel>() : nullptr; }

std::string twoDigits(std::int32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

} // namespace

// --- statsScreen ---------------------------------------------------------------------------------

// Days, hours and minutes with their units: "2D 07H 33M", "1H 15M". Written as a clock
// ("02:07:33") it read as hours, minutes and seconds. A time below zero only comes from a
// tampered save and reads as none.
std::string statsScreen::playTimeText(std::int32_t seconds) {
    const std::int32_t t = std::max(seconds, 0);
    const std::int32_t days = t / 86400;
    const std::int32_t hours = (t / 3600) % 24;
    const std::int32_t minutes = (t / 60) % 60;
    const std::string hoursAndMinutes = "H " + twoDigits(minutes) + "M";
    if (days == 0) return std::to_string(hours) + hoursAndMinutes;
    return std::to_string(days) + "D " + twoDigits(hours) + hoursAndMinutes;
}

void statsScreen::start() {
    if (variables) return;
    variables = find("HeroVariables");
    // The run is over: the play time shown here must not keep growing.
    if (auto* hv = variables ? variables->get<HeroVariables>() : nullptr) hv->StopGameTimer();
}

void statsScreen::update() {
    TextLabel* clicks = labelOn(clicks_txt);
    TextLabel* deaths = labelOn(death_txt);
    TextLabel* rebirths = labelOn(rebirth_txt);
    TextLabel* time = labelOn(time_txt);
    if (!clicks || !deaths || !rebirths || !time) return;
    // Counts only ever go up from 0; below it only a tampered save goes, shown as 0 (as the time).
    const auto count = [&](std::string_view key) { return std::to_string(std::max(store().getInt(key), 0)); };
    clicks->text = count(k::killCount);
    deaths->text = count(k::deathCount);
    rebirths->text = count(k::rebirthCount);
    time->text = playTimeText(store().getInt(k::gametime));
}

void statsScreen::resetGame() {
    if (!variables || !variables->get<HeroVariables>()) return;
    if (EraseConfirm::askFirst(*this, "statsScreen", "resetGameNow")) resetGameNow();
}

void statsScreen::resetGameNow() {
    auto* hv = variables ? variables->get<HeroVariables>() : nullptr;
    if (!hv || !claimSceneExit()) return;
    hv->StartNewGame();
    if (button) button->setActive(false);
    if (Fading* fading = findFading(*this))
        fading->fadeLoad("scene_enter_double");
    else
        log().warning("statsScreen: no \"FadeCanvas\", the reset stays in this scene");
}

void statsScreen::describe(ClassBuilder<statsScreen>& c) {
    using S = statsScreen;
    c.field("variables", &S::variables).field("button", &S::button);
    c.field("clicks_txt", &S::clicks_txt).field("death_txt", &S::death_txt);
    c.field("rebirth_txt", &S::rebirth_txt).field("time_txt", &S::time_txt);
    c.op("resetGame", &S::resetGame).op("resetGameNow", &S::resetGameNow);
}

// --- RestartGame ---------------------------------------------------------------------------------

void RestartGame::update() {
    // Not while the clock is held: R would restart from under the pause over the lose screen.
    if (buttons && buttons->activeInHierarchy() && clock().timeScale() > 0 && input().keyDown(Key::R)) restartGame();
}

void RestartGame::showButtons() {
    if (buttons) buttons->setActive(true);
    if (SceneObject* gui = find("MobileGUI")) gui->setActive(false);
}

void RestartGame::restartGame() {
    if (claimSceneExit()) loadScene(kRestartScene);
}

void RestartGame::quitToMain() {
    if (claimSceneExit()) loadScene(kTitleScene);
}

void RestartGame::describe(ClassBuilder<RestartGame>& c) {
    c.field("buttons", &RestartGame::buttons);
    c.op("showButtons", &RestartGame::showButtons).op("restartGame", &RestartGame::restartGame);
    c.op("quitToMain", &RestartGame::quitToMain);
}

} // namespace vigil
