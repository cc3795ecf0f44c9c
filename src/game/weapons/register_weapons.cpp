#include "game/weapons/register_weapons.h"

#include "engine/reflect/class_builder.h"
#include "engine/reflect/class_info.h"
#include "game/weapons/camera_rotate.h"
#include "game/weapons/player_controller.h"
#include "game/weapons/raycast_fire.h"
#include "game/weapons/sniper.h"
#include "game/weapons/weapon_selector.h"
#include "game/weapons/weapons_kit.h"

namespace game {

void registerWeaponClasses(engine::ClassRegistry& r) {
  r.add<weaponselector>();
  r.add<playercontroller>();
  r.add<camerarotate>();
  r.add<playerrotate>();
  r.add<rotationCopier>();
  r.add<raycastfire>();
  r.add<sniper>();
  r.add<GrenadeThrower>();
  r.add<Grenade>();
  r.add<MeleeWeapon>();
  r.add<AmmoPickup>();
  r.add<LadderVolume>();
  r.add<TouchLayoutSwitcher>();
}

}  // namespace game
