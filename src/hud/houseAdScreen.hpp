#pragma once

#include "platform/ads/adScreen.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vigil {

/// The advert screen: plays the film it is given full screen, shows its skip control after a
/// few seconds, and reports the end to the service. Taps never reach the game through it: its
/// panel covers the screen.
class HouseAdScreen : public AdScreen {
public:
    static void describe(ClassBuilder<HouseAdScreen>& c);

    Ref filmImage; // carries the RawImage the film shows in
    Ref skipBtn;   // shown once the film may be skipped
    Ref timeLeft;  // a label with the seconds left
    float skipAfter = 5;

    void begin(Ended ended, std::shared_ptr<const std::vector<std::uint8_t>> film, std::string name) override;

    /// Closes the advert before its end; only once the skip control is offered.
    void skip();

    void start() override;
    void update() override;

private:
    void end(ShowResult result);
    void fitScreen();

    Ended ended_;
    std::shared_ptr<const std::vector<std::uint8_t>> film_;
    std::string name_;
    double shown_ = 0;
    bool over_ = false;
};

} // namespace vigil
