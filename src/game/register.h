// Registration of every component and data-asset class the game's content may name.
#pragma once

namespace engine {
class ClassRegistry;
}  // namespace engine

namespace game {

/// Adds the engine's and the game's classes.
void registerClasses(engine::ClassRegistry& registry);

}  // namespace game
