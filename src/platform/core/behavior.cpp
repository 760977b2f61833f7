/*
 * Forwards a behaviour's shortcuts to its engine: services come back as references to what the
 * engine holds, and scene calls go on to its World. Everything passes through engine(), which
 * dereferences a pointer that starts out null, so none of this works in a behaviour's constructor.
 */
#include "platform/core/behavior.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"

namespace vigil {

// Passes *this along as the owner, and moves the task on because the world takes it over.
void Behavior::startSequence(Task task) { engine().world.startSequence(*this, std::move(task)); }

Log& Behavior::log() const { return engine().log; }
Store& Behavior::store() const { return engine().store; }
Random& Behavior::random() const { return engine().random; }
Input& Behavior::input() const { return engine().input; }
Clock& Behavior::clock() const { return engine().clock; }
World& Behavior::world() const { return engine().world; }
Application& Behavior::app() const { return engine().app; }
Settings& Behavior::settings() const { return engine().settings; }
// The engine holds this service through a pointer, which must be set before the first call.
AdsService& Behavior::ads() const { return *engine().ads; }
SceneObject* Behavior::find(std::string_view nameOrPath) const { return engine().world.find(nameOrPath); }
// Pass the same lookup each time, since a fresh one has no earlier result to reuse.
SceneObject* Behavior::find(NameLookup& lookup) const { return engine().world.find(lookup); }

bool Behavior::loadScene(std::string_view name) const { return engine().world.loadScene(name); }
bool Behavior::claimSceneExit() const { return engine().world.claimSceneExit(); }
void Behavior::destroy(SceneObject& object) const { engine().world.destroy(object); }
SceneObject* Behavior::instantiate(const SceneObject& original, Vec3 position) const {
    return engine().world.instantiate(original, position);
}
bool Behavior::invoke(SceneObject& object, std::string_view op, const Arg& arg, std::string_view className) const {
    return engine().world.invoke(object, op, arg, className);
}

} // namespace vigil
