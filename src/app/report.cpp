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
    for (const SceneObject* o : world.objects()) {
        mix(hash_, o->name().data(), o->name().size());
        const unsigned char flags = static_cast<unsigned char>(o->activeSelf()) | (o->activeInHierarchy() ? 2 : 0);
        mix(hash_, &flags, 1);
        const Vec3 p = o->position();
        const std::uint32_t bits[3] = {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                                       std::bit_cast<std::uint32_t>(p.z)};
        mix(hash_, bits, sizeof bits);
    }
}

nlohmann::json Report::finish(Game& game, std::uint64_t frames, double wallSeconds, const std::string& exit,
                              const std::vector<std::string>& failures) const {
    Engine& e = game.engine();
    nlohmann::json store = nlohmann::json::object();
    std::uint64_t h = hash_;
    for (const auto& entry : e.store.entries()) {
        if (const auto* i = std::get_if<std::int32_t>(&entry.value)) store[entry.key] = *i;
        else store[entry.key] = std::get<std::string>(entry.value);
        mix(h, entry.key.data(), entry.key.size());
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
