/*
 * Builds the engine's services, then the world that uses them.
 */
#include "platform/core/engine.hpp"

#include "platform/ads/ads.hpp"
#include "platform/core/world.hpp"
#include "platform/video/video.hpp"

namespace vigil {

Engine::Engine(const Registry& classes, Store& progress, Log& lines, Application& program, std::uint64_t seed)
    : registry(classes), store(progress), log(lines), app(program), random(seed), physics(*this),
      ads(std::make_unique<NoAds>()), world_(new World(*this, classes)), world(*world_) {}

// Defaulted here because the unique_ptr members need AdsService and VideoBackend complete to
// delete them.
Engine::~Engine() = default;

} // namespace vigil
