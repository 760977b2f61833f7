#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// The pooled low-SP sign: goes back to the pool 1.5 s after it appears.
class signLifeCicleBehavior : public Behavior {
public:
    static void describe(ClassBuilder<signLifeCicleBehavior>& c);

    Ref pool; // "ObjectPool", looked up while not set

    void start() override;
    void update() override;

    /// Restarts the 1.5 s life of a reused sign; the pool calls it by name.
    void restoreSignVariables();

private:
    Task disableAfterNseconds();
};

} // namespace vigil
