#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// The scenes of the data folder and what each scene file says of itself at its top: whether it
/// is a stage of the cycle and its number there (`"stage": 4`), and the tune that plays in it
/// (`"music": "hills"`). The file names are the catalogue; names match without regard to case.
/// Looking a name up allocates nothing, so the per-frame music choice may ask every frame.
class SceneCatalogue {
public:
    struct Scene {
        std::string name; // the file's name without ".json", as it is spelt on disk
        std::string key;  // the name in lower case, what lookups compare
        std::filesystem::path file;
        std::int32_t stage = 0; // its number in the stage cycle; 0: not a stage
        std::string music;      // empty: whatever plays goes on
    };

    SceneCatalogue() = default;
    SceneCatalogue(const SceneCatalogue&) = delete; // the stages point into the scenes
    SceneCatalogue& operator=(const SceneCatalogue&) = delete;
    SceneCatalogue(SceneCatalogue&&) = default;
    SceneCatalogue& operator=(SceneCatalogue&&) = default;

    /// Builds the catalogue anew from `scenes`, in any order (of two files whose names differ
    /// only by case the later one stays, as a directory listing gives them), with the faults
    /// found reading them; a stage number two files claim is one more.
    void assign(std::vector<Scene> scenes, std::vector<std::string> faults = {});

    const Scene* find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name) != nullptr; }
    /// The stage of this number, or null.
    const Scene* stage(std::int32_t number) const;
    /// Whether `name` is a stage of the cycle, spelt exactly as its file is (as the stage
    /// chooser stores it).
    bool isStageSpelt(std::string_view name) const;
    /// The stage number of the scene, 0 when it is no stage.
    std::int32_t stageNumber(std::string_view name) const;
    /// The tune of the scene; empty when it names none or is not in the catalogue.
    std::string_view music(std::string_view name) const;

    /// Every scene, by name.
    const std::vector<Scene>& scenes() const { return scenes_; }
    /// The stages, by number.
    const std::vector<const Scene*>& stages() const { return stages_; }
    /// Faults of the declarations (a stage number that is not a whole number from 1, a number
    /// two files claim, a file that does not read): one line each, naming the file and the key.
    /// The program refuses to start with any.
    const std::vector<std::string>& faults() const { return faults_; }

private:
    std::vector<Scene> scenes_;
    std::vector<const Scene*> stages_;
    std::vector<std::string> faults_;
};

} // namespace vigil
