/*
 * Gathers what happens during a run and turns it into one JSON object. Scene entries and timeline
 * events pile up in two arrays as they are reported, while hashFrame folds the world into hash_;
 * finish adds the store, the clock and the log counts. The hash depends on the order of calls, so
 * two runs compare only if hashFrame is called at the same points in both.
 */
#include "app/report.hpp"

#include "app/game.hpp"

#include <bit>
#include <cstdio>

namespace vigil {

namespace {
void mix(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}
} // namespace

void Report::sceneEntered(const std::string& name, double gameTime) {
    scenes_.push_back({{"name", name}, {"at", gameTime}});
}

void Report::addEvent(nlohmann::json event) {
    // Once 20000 events are held, later ones are dropped, so a long run's timeline shows its
    // beginning.
    if (timeline_.size() < kMaxEvents) timeline_.push_back(std::move(event));
}

void Report::storeWritten(std::string_view key, const nlohmann::json& value, double gameTime) {
    addEvent({{"at", gameTime}, {"store", key}, {"value", value}});
}

void Report::storeGroup(bool begins, double gameTime) {
    addEvent({{"at", gameTime}, {"store_group", begins ? "begin" : "end"}});
}

void Report::activeChanged(const std::string& name, bool on, double gameTime) {
    addEvent({{"at", gameTime}, {"object", name}, {"active", on}});
}

void Report::hashFrame(const World& world) {
    // A word at a time, each object's name by its hash worked out once: the run's hash covers
    // every object's name, flags and position in every frame, at a few operations an object.
    const auto word = [this](std::uint64_t v) {
        hash_ = (hash_ ^ v) * 0x9e3779b97f4a7c15ull;
        // Multiplication carries a change only towards the higher bits; the shift brings it back
        // down.
        hash_ ^= hash_ >> 29;
    };
    for (const SceneObject* o : world.objects()) {
        const std::uint64_t flags = static_cast<std::uint64_t>(o->activeSelf()) | (o->activeInHierarchy() ? 2u : 0u);
        const Vec3 p = o->position();
        // The two flags land in bits 62 and 63 of the name's hash.
        word(o->nameHash() ^ (flags << 62));
        word(std::uint64_t{std::bit_cast<std::uint32_t>(p.x)} | std::uint64_t{std::bit_cast<std::uint32_t>(p.y)} << 32);
        word(std::bit_cast<std::uint32_t>(p.z));
    }
}

nlohmann::json Report::finish(Game& game, std::uint64_t frames, double wallSeconds, const std::string& exit,
                              const std::vector<std::string>& failures) const {
    Engine& e = game.engine();
    nlohmann::json store = nlohmann::json::object();
    // A copy, so finish leaves the run's own hash as it was.
    std::uint64_t h = hash_;
    for (const auto& entry : e.store.entries()) {
        if (const auto* i = std::get_if<std::int32_t>(&entry.value)) store[entry.key] = *i;
        else store[entry.key] = std::get<std::string>(entry.value);
        mix(h, entry.key.data(), entry.key.size());
        // Dumped text keeps its quotes, so the number 5 and the text "5" hash differently. The
        // replace handler substitutes invalid UTF-8, where the default would throw.
        const std::string v = store[entry.key].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        mix(h, v.data(), v.size());
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return {
        {"frames", frames},
        {"game_seconds", e.clock.time()},
        {"wall_seconds", wallSeconds},
        {"scene", e.world.sceneName()},
        {"scenes", scenes_},
        {"timeline", timeline_},
        {"log", {{"info", e.log.count(LogLevel::Info)}, {"warning", e.log.count(LogLevel::Warning)}, {"error", e.log.count(LogLevel::Error)}}},
        {"store", store},
        {"exit", exit},
        {"failures", failures},
        {"state_hash", hex},
    };
}

} // namespace vigil
