// Registers the weapons folder's component classes for content files.
#pragma once

namespace engine {
class ClassRegistry;
}

namespace game {

void registerWeaponClasses(engine::ClassRegistry& r);

}  // namespace game
