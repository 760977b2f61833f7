#pragma once

#include <cstdint>
#include <string_view>

namespace vigil {

class SceneObject;
class World;

/// A plain name (no slash) that a behaviour looks up every step: `World::find` answers it
/// again from its own list only when an object of that name came, went, or was switched on or
/// off since the last answer, and otherwise gives the last answer, which is what it would find.
/// The name must outlive the lookup (a literal).
class NameLookup {
public:
    constexpr explicit NameLookup(std::string_view name) : name_(name) {}

private:
    friend class World;
    std::string_view name_;
    const World* world_ = nullptr;
    const void* bucket_ = nullptr;
    std::uint64_t changes_ = 0;
    SceneObject* found_ = nullptr;
};

} // namespace vigil
