#pragma once

namespace vigil {

class Registry;

/// Registers the engine's components and every behaviour of the game, by class name, so that
/// scene data can name them.
void registerGame(Registry& registry);

} // namespace vigil
