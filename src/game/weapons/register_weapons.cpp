/*
 * Makes weapon components known to the class registry and adds a content check for the player's
 * hurt sounds. The two entry points are independent: one fills the registry it is given, the other
 * hands the library a validator that walks the scenes in the build list and the loaded templates.
 * Both walks end in checkHurtSounds(), which reports problems and changes nothing.
 */
#include "game/weapons/register_weapons.h"

#include <fmt/format.h>

#include "engine/content/content_library.h"
#include "engine/reflect/class_builder.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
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

namespace {

// The hurt-sound pick never repeats the clip played last, so it needs two clips; with fewer
// the body plays no hurt sound at all.
void checkHurtSounds(engine::ContentLibrary& lib, const std::string& file,
                     const std::vector<engine::GameObject*>& roots) {
  // Every body below a root gets its own report, so one file can yield several. A list with 1 clip
  // is reported, a list with 2 passes.
  for (engine::GameObject* root : roots)
    for (playercontroller* body : root->getComponentsInChildren<playercontroller>(true))
      if (body->hurtsounds.size() < 2)
        lib.report({file, body->gameObject().path(), "playercontroller.hurtsounds",
                    fmt::format("holds {} clip(s): at least two are needed, else no hurt sound "
                                "plays",
                                body->hurtsounds.size())});
}

}  // namespace

void addWeaponContentChecks(engine::ContentLibrary& library) {
  // The validator captures nothing and works on the library passed to it when it runs, so scenes
  // and templates are looked up then, not at registration.
  library.addValidator([](engine::ContentLibrary& lib) {
    for (const std::string& scene : lib.world().scenes().buildList())
      if (const std::vector<engine::GameObject*>* roots = lib.sceneRoots(scene))
        checkHurtSounds(lib, "scenes/" + scene + ".json", *roots);
    // A template has a single root, wrapped in a list so that the same check serves both kinds of
    // file. Entries without a root are skipped, as scenes are above.
    for (const std::string& path : lib.loadedTemplates())
      if (engine::GameObject* root = lib.templateRoot(path))
        checkHurtSounds(lib, "templates/" + path + ".json", {root});
  });
}

}  // namespace game
