#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vigil {

/// A picture holder with a list of pictures: a random one at start, or the one an index asks for
/// (the opponent portrait, the sword pictures).
class RandomSprite : public Behavior {
public:
    static void describe(ClassBuilder<RandomSprite>& c);

    std::vector<std::string> sprites; // picture names
    std::int32_t currentSprite = -1;  // -1: choose at random at start

    void start() override;

    void changeEnemyPortrait(std::int32_t type);
    void changeSprite(std::int32_t lvl);

private:
    /// Whether `index` names a picture; logs a warning when it does not.
    bool inList(std::int32_t index, const char* op);
    void showOnImage(std::int32_t index, const char* op);
    void showOnSprite(std::int32_t index);
};

} // namespace vigil
