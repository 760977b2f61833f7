#pragma once

// The world's own state that its header leaves out, for the files that make up the world (the
// objects, the frame loop, the scene loader, the physics that hands it contacts) and no other.

#include "platform/core/animationLibrary.hpp"
#include "platform/core/sceneCatalogue.hpp"
#include "platform/core/world.hpp"
#include "platform/core/worldHooks.hpp"
#include "platform/physics/physics.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vigil {

/// A copy kept aside by `reserveCopies`: its objects in the order `cloneTree` makes them.
struct World::SpareTree {
    std::vector<Owned<SceneObject>> objects;
};

struct World::Spares {
    const SceneObject* original = nullptr;
    std::uint64_t serial = 0; // of the original, so a later object at its address is not it
    std::vector<SpareTree> trees;
    std::size_t wanted = 0; // the most asked for; removed copies come back up to this many
    // Shared by a family: the other originals (and their serials) whose copies take these.
    bool family = false;
    std::vector<std::pair<const SceneObject*, std::uint64_t>> kin;
    bool holds(const SceneObject* o, std::uint64_t s) const;
};

// Live objects by name, each list in creation order: what `find` reads. `changes` counts every
// change of what `find` would see in it (an object come or gone, switched on or off), which is
// all a `NameLookup` checks.
struct World::NameBucket {
    std::vector<SceneObject*> objects;
    std::uint64_t changes = 1;
};

struct World::Impl {
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, NameBucket, NameHash, std::equal_to<>> byName_;
    std::unique_ptr<CopyContext> copying_; // reused by every copy
    std::vector<Spares> spares_;           // copies made ahead, by original
    // The object lists of taken spares, kept for the trees that come back.
    std::vector<std::vector<Owned<SceneObject>>> spareStorage_;
    std::vector<Physics::Contact> contacts_;

    std::filesystem::path dataDir_;
    SceneCatalogue scenes_;
    std::map<std::string, std::filesystem::path> prefabFiles_;
    std::unordered_map<std::string, SceneObject*> prefabs_;
    std::vector<std::string> prefabsLoading_; // the chain of templates being read, outermost first
    AnimationLibrary animations_;
    // Clips replaced by a reload: an animator that survived it may still point into them.
    std::vector<std::unique_ptr<AnimationLibrary>> retiredClips_;
    WorldHooks hooks_;

    std::optional<std::filesystem::path> sceneFile(std::string_view name) const;
    std::optional<std::filesystem::path> prefabFile(std::string_view name) const;
};

} // namespace vigil
