// Registers the weapons folder's component classes for content files.
#pragma once

namespace engine {
class ClassRegistry;
class ContentLibrary;
}  // namespace engine

namespace game {

void registerWeaponClasses(engine::ClassRegistry& r);
/// The weapons' content checks: a body's hurt sounds (two at least).
void addWeaponContentChecks(engine::ContentLibrary& library);

}  // namespace game
