/*
 * Plays one film over the whole screen and reports once how it ended. begin hands over the film
 * and the callback and has to come before start, which sets up the player and its sound on this
 * same object. From then on update keeps the layout, the countdown and the skip control current,
 * and a failure, a finish or a skip all lead to end, which reports and destroys the screen.
 */
#include "hud/houseAdScreen.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/video/videoPlayer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace vigil {

void HouseAdScreen::describe(ClassBuilder<HouseAdScreen>& c) {
    c.field("filmImage", &HouseAdScreen::filmImage).field("skipBtn", &HouseAdScreen::skipBtn);
    c.field("timeLeft", &HouseAdScreen::timeLeft).field("skipAfter", &HouseAdScreen::skipAfter);
    c.op("skip", &HouseAdScreen::skip);
}

void HouseAdScreen::begin(Ended ended, std::shared_ptr<const std::vector<std::uint8_t>> film, std::string name) {
    ended_ = std::move(ended);
    film_ = std::move(film);
    name_ = std::move(name);
}

// The screen covers the whole width, whatever the window's shape, so its corners are the screen's.
void HouseAdScreen::fitScreen() {
    if (auto* r = object().get<UiRect>()) {
        r->anchorX = r->anchorY = r->pivotX = r->pivotY = 0.5f;
        r->x = r->y = 0;
        r->width = world().screenWidth();
        r->height = world().screenHeight();
    }
}

void HouseAdScreen::start() {
    fitScreen();
    if (skipBtn) world().setActive(*skipBtn, false);
    auto* player = object().get<VideoPlayer>();
    // The player and the sound source are added only if the object doesn't carry them yet.
    if (!player) player = &world().add<VideoPlayer>(object(), "VideoPlayer");
    auto* sound = object().get<SoundSource>();
    if (!sound) sound = &world().add<SoundSource>(object(), "SoundSource");
    sound->exclusive = true;
    player->playOnAwake = false;
    player->audioOutputMode = VideoPlayer::AudioOutput::AudioSource;
    player->setTargetAudioSource(0, sound);
    if (!film_) {
        end(ShowResult::Failed);
        return;
    }
    player->setBytes(film_, name_);
    if (filmImage) player->showIn(*filmImage);
    player->play();
    // A film that fails at once is reported here, without waiting for the first update.
    if (player->failed()) end(ShowResult::Failed);
}

void HouseAdScreen::update() {
    if (over_) return;
    auto* player = object().get<VideoPlayer>();
    if (!player) return;
    // Repeated every frame so that the panel follows a change of the screen's size.
    fitScreen();
    shown_ += clock().realDelta();
    // Real time is summed from frame steps, so the small tolerance accepts a total that rounding
    // leaves just under skipAfter. skip makes the same test.
    const bool mayClose = shown_ + 1e-9 >= skipAfter;
    if (skipBtn && mayClose && !skipBtn->activeSelf()) world().setActive(*skipBtn, true);
    if (timeLeft)
        if (auto* label = timeLeft->get<TextLabel>()) {
            // Rounded up, so 4.2 seconds left reads 5; the small subtraction keeps 4.0000001 from
            // reading 5 as well. At zero the label is emptied.
            const auto left = static_cast<long>(std::max(0.0, std::ceil(player->length() - player->time() - 1e-6)));
            std::string text = left > 0 ? "REWARD IN " + std::to_string(left) : std::string();
            if (label->text != text) label->text = std::move(text);
        }
    if (player->failed())
        end(ShowResult::Failed);
    else if (player->finished())
        end(ShowResult::Finished);
}

void HouseAdScreen::skip() {
    if (over_ || shown_ + 1e-9 < skipAfter) return;
    end(ShowResult::Skipped);
}

void HouseAdScreen::end(ShowResult result) {
    if (over_) return;
    // Set before the callback runs, so a call back into skip or end does nothing and the result is
    // reported only once.
    over_ = true;
    if (auto* player = object().get<VideoPlayer>()) player->stop();
    const char* how = result == ShowResult::Finished  ? "watched to the end"
                      : result == ShowResult::Skipped ? "skipped"
                                                      : "failed";
    log().info(std::string("house ads: ") + name_ + " " + how);
    if (ended_) ended_(result);
    destroy(object());
}

} // namespace vigil
