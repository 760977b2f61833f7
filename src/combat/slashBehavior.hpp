#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

/// The pooled slash every strike throws: it flies to a fixed point and hands itself back to the
/// pool when its animation ends.
class slashBehavior : public Behavior {
public:
    static void describe(ClassBuilder<slashBehavior>& c);

    Ref pool;
    Ref targetPos;
    std::int32_t speed = 0;

    void start() override;
    void update() override;

    void hideSlash();
};

} // namespace vigil
