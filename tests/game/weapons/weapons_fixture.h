// The on-foot rig built in code on a floor: registry, live state, events (with counters), a HUD
// and level flow standing in for the level's, and the player (body, inventory, horizontal
// look) with its camera (pitch look), ray-cast firer, a sniper with its clips, a grenade
// thrower and a knife. Weapon slots other than the sniper's carry a probe that counts the
// inventory's messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"
#include "game/state/level_interfaces.h"
#include "game/state/player_prefs.h"
#include "game/weapons/camera_rotate.h"
#include "game/weapons/player_controller.h"
#include "game/weapons/raycast_fire.h"
#include "game/weapons/sniper.h"
#include "game/weapons/weapon_selector.h"
#include "game/weapons/weapons_kit.h"
#include "support/world_fixture.h"

namespace weapons_test {

/// Counts the inventory's messages to a weapon slot.
class Probe final : public engine::Component {
  LC_COMPONENT(Probe)
 public:
  static void describe(engine::ClassBuilder<Probe>& b);
  void doNormal() { ++normals; }
  void doRetract() { ++retracts; }
  void pickAmmo(int32_t ammo) { picked.push_back(ammo); }
  int normals = 0, retracts = 0;
  std::vector<int32_t> picked;
};

/// Receives "Damage" (a prop of the weapons kit).
class DamageProbe final : public engine::Component {
  LC_COMPONENT(DamageProbe)
 public:
  static void describe(engine::ClassBuilder<DamageProbe>& b);
  void Damage(float d) { received.push_back(d); }
  std::vector<float> received;
};

/// The HUD and the game controller as the weapons see them.
class FakeLevel final : public engine::Component, public game::HudDisplay, public game::LevelFlow {
  LC_COMPONENT(FakeLevel)
 public:
  static void describe(engine::ClassBuilder<FakeLevel>&) {}
  void onCreate() override;
  void UpdateHealth(float health, float max) override {
    this->health = health;
    this->max = max;
  }
  void UpdateAmmo(int32_t, int32_t) override {}
  void setAmmoText(const std::string& t) override {
    ammo = t;
    ++ammoWrites;
  }
  void hideDamageOverlay() override { ++overlayHidden; }
  void showReloadIndicator(bool) override {}
  float reloadIndicatorFill() const override { return 0; }
  void setReloadIndicatorFill(float) override {}
  void NoReviveBtnClick() override {}
  void EnableRevivePannel() override { ++reviveOffers; }
  void PlayShellAnimation() override {}
  float health = -1, max = -1;
  std::string ammo = "<unset>";
  int ammoWrites = 0, overlayHidden = 0, reviveOffers = 0;
};

struct RigOptions {
  int slots = 5;                     // weapon slots (gun indices)
  int sniperSlot = 4;                // the slot carrying the sniper (-1: none)
  int chosenGun = 4;                 // the stored current gun
  int32_t clip = 8;                  // the sniper's clip (its capacity)
  int32_t reserve = 40;              // the sniper's own starting reserve
  std::vector<int32_t> weaponsAmmo;  // designer-filled reserves (empty: zeros)
  std::vector<int32_t> families;     // the overlay's weapon family of each slot
};

class WeaponsFixture : public testing_support::WorldFixture {
 protected:
  WeaponsFixture();
  ~WeaponsFixture() override { world.reset(); }  // objects go before the assets they use

  /// Builds the rig (inactive), lets `tweak` adjust it, then activates it and runs a frame.
  void buildRig(const RigOptions& options = {});
  /// Runs frames until the sniper is drawn and ready (0.5 s select and its ready clip).
  void untilReady();
  /// Holds a virtual button (or lets it go) from the next frame on, as scripted input does.
  void hold(const std::string& name, bool down) {
    engine::Input::of(*world).queue(engine::VirtualButtonEvent{name, down});
  }
  void axis(const std::string& name, float value) {
    engine::Input::of(*world).queue(engine::VirtualAxisEvent{name, value});
  }
  /// A zombie stand-in ahead of the camera: a box tagged "Enemy" on the "Enemy" layer.
  engine::GameObject& target(const engine::Vec3& at, const std::string& tag = "Enemy");
  /// A solid box (static).
  engine::GameObject& box(const std::string& name, const engine::Vec3& at, const engine::Vec3& size,
                          const std::string& tag = "Untagged");
  static engine::AnimationClip clip(const std::string& path, float length);

  game::weaponselector& inventory() { return *player->getComponent<game::weaponselector>(); }
  game::playercontroller& body() { return *player->getComponent<game::playercontroller>(); }
  game::camerarotate& look() { return *camera->getComponent<game::camerarotate>(); }
  game::raycastfire& firer() { return *rayFirer->getComponent<game::raycastfire>(); }
  engine::AudioSource& sounds() { return *gun->myAudioSource; }

  int enemyLayer = 0, groundLayer = 0;
  std::unique_ptr<engine::AudioClip> beep, beep2, beep3;
  engine::AnimationClip fireClip, boltClip, reloadClip, readyClip, hideClip, throwClip, stabClip;
  std::vector<std::unique_ptr<game::GunSpecifications>> guns;
  game::GameEvent playerShoot, autoShoot;
  int shootEvents = 0, autoShootEvents = 0;
  FakeLevel* level = nullptr;
  engine::GameObject* player = nullptr;
  engine::GameObject* camera = nullptr;
  engine::GameObject* rayFirer = nullptr;
  game::sniper* gun = nullptr;
  std::vector<engine::GameObject*> slots;
  engine::GameObject* thrower = nullptr;
  engine::GameObject* knife = nullptr;
  engine::GameObject* grenadeTemplate = nullptr;
  engine::GameObject* metalEffect = nullptr;
  engine::GameObject* tracer = nullptr;
};

}  // namespace weapons_test
