#include "app/report.hpp"

#include "app/game.hpp"
#include "platform/core/world.hpp"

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

namespace {
// The 64-bit finisher of splitmix64: every bit of the input reaches every bit of the output.
std::uint64_t scramble(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// One object's share of a frame's hash: which object it is (its serial, given in the same order
// on every run of the same input), its name, its two flags and where it is.
std::uint64_t shareOf(const SceneObject& o) {
    const std::uint64_t flags = static_cast<std::uint64_t>(o.activeSelf()) | (o.activeInHierarchy() ? 2u : 0u);
    const Vec3 p = o.position();
    std::uint64_t h = scramble(o.serial() * 0x9e3779b97f4a7c15ull ^ o.nameHash());
    h = scramble(h ^ flags ^ (std::uint64_t{std::bit_cast<std::uint32_t>(p.x)} << 2) ^
                 (std::uint64_t{std::bit_cast<std::uint32_t>(p.y)} << 34));
    return scramble(h ^ std::bit_cast<std::uint32_t>(p.z));
}
} // namespace

void Report::hashFrame(World& world) {
    // A frame's hash is the sum of every object's share, kept up to date from the objects the
    // world says were made, moved or switched on or off since the last frame (and those removed),
    // so a frame costs the objects that changed, not every object of the scene; the run's hash
    // folds in each frame's sum and count of objects.
    const auto word = [this](std::uint64_t v) {
        hash_ = (hash_ ^ v) * 0x9e3779b97f4a7c15ull;
        hash_ ^= hash_ >> 29;
    };
    frameSum_ -= world.takeRemovedShares();
    for (SceneObject* o : world.changedObjects()) {
        const std::uint64_t share = shareOf(*o);
        frameSum_ += share - World::share(*o);
        World::setShare(*o, share);
    }
    world.clearChanges();
    word(frameSum_);
    word(world.objects().size());
}

nlohmann::json Report::finish(Game& game, std::uint64_t frames, double wallSeconds, const std::string& exit,
                              const std::vector<std::string>& failures) const {
    Engine& e = game.engine();
    nlohmann::json store = nlohmann::json::object();
    std::uint64_t h = hash_;
    for (const auto& entry : e.store.entries()) {
        if (const auto* i = std::get_if<std::int32_t>(&entry.value))
            store[entry.key] = *i;
        else
            store[entry.key] = std::get<std::string>(entry.value);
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
        {"log",
         {{"info", e.log.count(LogLevel::Info)},
          {"warning", e.log.count(LogLevel::Warning)},
          {"error", e.log.count(LogLevel::Error)}}},
        {"store", store},
        {"exit", exit},
        {"failures", failures},
        {"state_hash", hex},
    };
}

} // namespace vigil
