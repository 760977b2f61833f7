#pragma once

#include "platform/core/animator.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vigil {

class Log;

/// Every clip of the game by name, read from data/animations/*.json.
class AnimationLibrary {
public:
    /// Reads every file of the folder; false with one error per bad file.
    bool loadDirectory(const std::filesystem::path& dir, Log& log);
    const AnimationClip* find(std::string_view name) const;
    void add(AnimationClip clip) { clips_[clip.name] = std::move(clip); }

private:
    std::map<std::string, AnimationClip, std::less<>> clips_;
};

} // namespace vigil
