#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

class Animator;

/// A coin-total label whose coin picture spins every 5 s.
class SpinningCoin : public Behavior {
public:
    static void describe(ClassBuilder<SpinningCoin>& c);

    Ref totalCoins; // a TextLabel

    void start() override;
    void update() override;

private:
    Task startSpin();

    Animator* animator = nullptr; // its own object's controller; lives as long as this does
};

} // namespace vigil
