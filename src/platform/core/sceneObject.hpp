#pragma once

#include "platform/core/component.hpp"
#include "platform/core/owned.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/vec.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vigil {

class World;
class Behavior;

/// A named, tagged node of a scene with a position, a parent, an active flag and its components.
/// Made and owned by the World; reach it through `Ref` across frames.
class SceneObject {
public:
    const std::string& name() const { return name_; }
    /// A 64-bit hash of the name (FNV-1a), worked out once: names do not change once an object is live.
    std::uint64_t nameHash() const;
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }

    /// Its own flag; it is switched on only when it and all its parents are on.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    Vec3 position() const;
    void setPosition(Vec3 world);
    Vec3 localPosition() const { return local_; }
    void setLocalPosition(Vec3 local);

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    /// Re-parents this object; with `keepWorldPosition` it stays where it is on screen.
    void setParent(SceneObject* parent, bool keepWorldPosition = true);
    /// A descendant by slash path relative to this object, switched on or not.
    SceneObject* child(std::string_view path) const;
    /// The slash path from the scene root, for messages.
    std::string path() const;

    /// The first component of type `T`, or null.
    template <class T> T* get() const {
        // Which component answers for `T` is looked up once per object and type; an object's
        // components only ever grow, and a new one forgets the answers.
        const auto n = static_cast<std::size_t>(detail::kindNumber<T>());
        if (n < found_.size() && found_[n] != 0)
            return found_[n] > 0 ? static_cast<T*>(components_[found_[n] - 1].get()) : nullptr;
        T* t = nullptr;
        std::int16_t at = -1;
        for (std::size_t i = 0; i < components_.size() && !t; ++i)
            if ((t = componentAs<T>(*components_[i]))) at = static_cast<std::int16_t>(i + 1);
        if (n >= found_.size()) found_.resize(n + 1, 0);
        found_[n] = at;
        return t;
    }
    const std::vector<Owned<Component>>& components() const { return components_; }
    /// The behaviour of the named class, or null.
    Component* component(std::string_view className) const;

    World& world() const { return *world_; }
    bool destroyed() const { return destroyed_; }
    bool isTemplateAsset() const { return asset_; }
    std::uint64_t serial() const { return serial_; }

private:
    friend class World;
    friend class ObjectTable;
    friend class Ref;
    friend class Physics;
    friend class SceneLoader;

    World* world_ = nullptr;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool live_ = false;      // registered with the frame loop
    bool destroyed_ = false; // removed at the end of the frame
    bool asset_ = false;     // a template kept outside every scene
    bool survivesLoads_ = false;
    bool moved_ = false; // set when code moves it, so its body follows
    Vec3 local_;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<Owned<Component>> components_;
    mutable std::vector<std::int16_t> found_; // by kind number: component index + 1, -1 none, 0 not asked
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
    std::uint64_t serial_ = 0;
    mutable std::uint64_t nameHash_ = 0;   // 0 until asked
    void* body_ = nullptr;                 // the physics body, owned by Physics
    std::uint64_t* nameChanges_ = nullptr; // the change count of its name's list, while live
    // For the root of a copy of an original that keeps copies made ahead: that original, so
    // that the copy's memory goes back to them once it is removed.
    const SceneObject* copyOf_ = nullptr;
    std::uint64_t copyOfSerial_ = 0;
    // For the headless report, while the world keeps its changes: whether the object is on the
    // list of those changed, and its share of the frame's hash as last worked out.
    bool changed_ = false;
    std::uint64_t share_ = 0;
};

} // namespace vigil
