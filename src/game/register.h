// Registration of every component and data-asset class the game's content may name.
#pragma once

namespace engine {
class ClassRegistry;
class ContentLibrary;
}  // namespace engine

namespace game {

/// Adds the engine's and the game's classes.
void registerClasses(engine::ClassRegistry& registry);
/// Adds the checks `lastconvoy content check` runs beyond loading every file: levels that can
/// never be won, animator controllers, the input bindings.
void addContentChecks(engine::ContentLibrary& library);

}  // namespace game
