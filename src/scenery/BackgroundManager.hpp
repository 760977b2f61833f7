#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <vector>

namespace vigil {

/// Switches on one scenery variant of its scene, chosen at random. The variants start switched
/// off in the scene data; nothing is switched off here.
class BackgroundManager : public Behavior {
public:
    static void describe(ClassBuilder<BackgroundManager>& c);

    std::vector<Ref> scenes;

    void start() override;
};

} // namespace vigil
