/*
 * Carries the scene object's queries and edits that reach beyond its own fields. World position
 * and path are worked out on each call by climbing the parent links, while the name's hash is kept
 * after its first use. Switching on or off and re-parenting are left to the world; a move is
 * written here and then reported to it.
 */
#include "platform/core/sceneObject.hpp"

#include "platform/core/world.hpp"

namespace vigil {

Ref::Ref(SceneObject* object) {
    if (!object) return;
    table_ = &object->world().table();
    slot_ = object->slot_;
    generation_ = object->generation_;
}

std::uint64_t SceneObject::nameHash() const {
    // Zero means not worked out yet, so a name that really hashes to 0 is kept as 1.
    if (nameHash_ == 0) {
        std::uint64_t h = 14695981039346656037ull;
        for (const char c : name_) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        nameHash_ = h ? h : 1;
    }
    return nameHash_;
}

void SceneObject::setActive(bool on) { world_->setActive(*this, on); }

Vec3 SceneObject::position() const {
    Vec3 p = local_;
    for (const SceneObject* o = parent_; o; o = o->parent_) p = p + o->local_;
    return p;
}

// Positions only add up along the parents: under a parent at x = 2, a target of x = 5 is stored as
// local x = 3.
void SceneObject::setPosition(Vec3 world) { setLocalPosition(parent_ ? world - parent_->position() : world); }

void SceneObject::setLocalPosition(Vec3 local) {
    local_ = local;
    world_->markMoved(*this);
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldPosition) {
    world_->setParent(*this, parent, keepWorldPosition);
}

SceneObject* SceneObject::child(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "/a//b" equals "a/b" and a leading slash still starts at
        // this object.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at = at->parent_;
            if (!at) return nullptr;
            continue;
        }
        const SceneObject* next = nullptr;
        for (const SceneObject* c : at->children_)
            if (!c->destroyed_ && c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<SceneObject*>(at);
}

std::string SceneObject::path() const {
    std::string p = name_;
    for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

Component* SceneObject::component(std::string_view className) const {
    for (const auto& c : components_)
        if (c->classInfo().name == className) return c.get();
    return nullptr;
}

} // namespace vigil
