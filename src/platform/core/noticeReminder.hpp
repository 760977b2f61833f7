#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

namespace vigil {

/// Placed on a scene (the title), brings back the words of every held notice when the scene
/// starts, so a player coming back to the title reads again what still holds.
class NoticeReminder : public Behavior {
public:
    static void describe(ClassBuilder<NoticeReminder>&) {}
    /// Before the first step: reminds once.
    void start() override;
};

} // namespace vigil
