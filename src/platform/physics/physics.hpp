#pragma once

#include "platform/core/ref.hpp"
#include "platform/core/vec.hpp"

#include <memory>
#include <vector>

namespace vigil {

class Engine;
class SceneObject;

/// 2D physics for the scene: simulated bodies with mass, gravity and drag, and trigger areas whose
/// contacts begin and end. Contact events are collected during the step (and while bodies are
/// switched off) and handed out afterwards, so no game code runs inside the physics engine.
class Physics {
public:
    static constexpr float kPixelsPerMetre = 16.0f;

    explicit Physics(Engine& engine);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    struct Contact {
        Ref a, b;
        bool begin;
    };

    /// Makes the body of an object that has a Body2D or a Trigger2D (no-op for neither).
    void attach(SceneObject& object);
    void detach(SceneObject& object);
    /// Makes room now for `bodies` more bodies, `areas` of them with a trigger area, so
    /// attaching them later takes no new memory.
    void reserve(std::size_t bodies, std::size_t areas);
    void setEnabled(SceneObject& object, bool on);
    void applyForce(SceneObject& object, float fx, float fy);
    /// Velocity in pixels per second of a simulated body.
    Vec3 velocity(const SceneObject& object) const;

    /// Moves bodies to objects that code moved, steps, then moves objects to simulated bodies.
    void step(float seconds, const std::vector<SceneObject*>& objects);
    /// Contact events since the last call.
    void takeContacts(std::vector<Contact>& out);
    bool hasPendingContacts() const;
    float gravity() const { return gravity_; }
    void setGravity(float pixelsPerSecondSquared);

private:
    /// Copies the object's Body2D settings (simulated, mass, gravity scale, drag) and its Trigger2D
    /// area into its body; the mass last, as a new fixture resets it.
    void applySettings(SceneObject& object);

public:
    struct Impl; // the back end's; public so that its helpers can name it
private:
    std::unique_ptr<Impl> impl_;
    float gravity_ = -160.0f;
};

} // namespace vigil
