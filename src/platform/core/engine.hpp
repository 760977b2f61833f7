#pragma once

#include "platform/core/application.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/gameData.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/notices.hpp"
#include "platform/core/owned.hpp"
#include "platform/core/random.hpp"
#include "platform/physics/physics.hpp"
#include "platform/settings/settings.hpp"
#include "platform/store/store.hpp"

#include <cstdint>
#include <memory>

namespace vigil {

class AdsService;
class VideoBackend;
class World;

/// The services every behaviour reaches through its component: handed in by whoever runs the
/// game (the window, the headless runner or a test), never global. The world, the films and the
/// adverts have headers of their own (world.hpp, video.hpp, ads.hpp), for the files that use them.
class Engine {
public:
    Engine(const Registry& classes, Store& progress, Log& lines, Application& program, std::uint64_t seed = 1);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const Registry& registry;
    Store& store;
    Log& log;
    Application& app;
    Random random;
    Input input;
    Clock clock;
    Notices notices;
    Settings settings;
    Physics physics;
    /// The game's own values read from its data (its balance), for its behaviours.
    GameData gameData;
    /// Decodes films; null where the program has no video (films then fail to prepare).
    std::unique_ptr<VideoBackend> video;
    /// Rewarded videos; never ready unless the program sets up a real service.
    std::unique_ptr<AdsService> ads;

private:
    Owned<World> world_; // made last and gone first, as the services' user

public:
    World& world;
};

} // namespace vigil
