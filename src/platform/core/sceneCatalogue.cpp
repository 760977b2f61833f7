/*
 * Keeps the scenes sorted by lower-case key and answers lookups by name or stage number with
 * binary searches. Assigning builds the keys, sorts, drops duplicates, then indexes the stages
 * with pointers into the scene list. The queries by name all go through find, whose comparison
 * must order names just as that sort did.
 */
#include "platform/core/sceneCatalogue.hpp"

#include <algorithm>

namespace vigil {

namespace {

// What std::tolower does in the "C" locale the program runs in, without the call: the music is
// looked up by scene name every frame.
constexpr char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares a catalogue key (already lower case) with a name in any case, without making a copy.
int compareKey(std::string_view key, std::string_view name) {
    const std::size_t n = std::min(key.size(), name.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char a = key[i], b = lowerChar(name[i]);
        // Compared as unsigned, the way std::string orders its characters; signed chars would put
        // non-ASCII names elsewhere than the sort did and the search would miss them.
        if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1;
    }
    return key.size() < name.size() ? -1 : key.size() > name.size() ? 1 : 0;
}

} // namespace

void SceneCatalogue::assign(std::vector<Scene> scenes, std::vector<std::string> faults) {
    for (Scene& s : scenes) {
        s.key = s.name;
        for (char& c : s.key) c = lowerChar(c);
    }
    // Stable, so that scenes with equal keys keep the order they were listed in, which the
    // replacement below relies on.
    std::stable_sort(scenes.begin(), scenes.end(), [](const Scene& a, const Scene& b) { return a.key < b.key; });
    // Of equal keys the last one listed stays.
    std::vector<Scene> unique;
    for (Scene& s : scenes) {
        if (!unique.empty() && unique.back().key == s.key)
            unique.back() = std::move(s);
        else
            unique.push_back(std::move(s));
    }
    scenes_ = std::move(unique);
    faults_ = std::move(faults);
    // The old pointers lead into the replaced list; new ones are taken only now that scenes_ has
    // its final storage.
    stages_.clear();
    for (const Scene& s : scenes_)
        if (s.stage > 0) stages_.push_back(&s);
    std::stable_sort(stages_.begin(), stages_.end(),
                     [](const Scene* a, const Scene* b) { return a->stage < b->stage; });
    // Equal numbers are neighbours, still in key order: if hills and lake both claim 4, the fault
    // names lake as repeating hills. Three claimants give two faults.
    for (std::size_t i = 1; i < stages_.size(); ++i)
        if (stages_[i]->stage == stages_[i - 1]->stage)
            faults_.push_back(stages_[i]->file.filename().string() +
                              ": \"stage\": " + std::to_string(stages_[i]->stage) + " is already the number of " +
                              stages_[i - 1]->file.filename().string());
}

const SceneCatalogue::Scene* SceneCatalogue::find(std::string_view name) const {
    const auto it = std::lower_bound(scenes_.begin(), scenes_.end(), name,
                                     [](const Scene& s, std::string_view n) { return compareKey(s.key, n) < 0; });
    return it != scenes_.end() && compareKey(it->key, name) == 0 ? &*it : nullptr;
}

const SceneCatalogue::Scene* SceneCatalogue::stage(std::int32_t number) const {
    if (number < 1) return nullptr;
    const auto it = std::lower_bound(stages_.begin(), stages_.end(), number,
                                     [](const Scene* s, std::int32_t n) { return s->stage < n; });
    // When several scenes claim the number, this is the first of them by key.
    return it != stages_.end() && (*it)->stage == number ? *it : nullptr;
}

bool SceneCatalogue::isStageSpelt(std::string_view name) const {
    const Scene* s = find(name);
    // The lookup ignores case, so the spelling is compared again: "Hills" fails when the file is
    // "hills".
    return s && s->stage > 0 && s->name == name;
}

std::int32_t SceneCatalogue::stageNumber(std::string_view name) const {
    const Scene* s = find(name);
    return s ? s->stage : 0;
}

std::string_view SceneCatalogue::music(std::string_view name) const {
    const Scene* s = find(name);
    // The view points into the catalogue's own string, so it must not be kept past the next
    // assign.
    return s ? std::string_view(s->music) : std::string_view{};
}

} // namespace vigil
