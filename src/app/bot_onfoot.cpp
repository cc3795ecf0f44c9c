#include "app/bot_onfoot.h"

#include "app/bot_bow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/enemies/zombie_ai.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"
#include "game/weapons/camera_rotate.h"
#include "game/weapons/firearm.h"
#include "game/weapons/magazine_guns.h"
#include "game/weapons/minigun.h"
#include "game/weapons/player_controller.h"
#include "game/weapons/pump_guns.h"
#include "game/weapons/raycast_fire.h"
#include "game/weapons/revolver.h"
#include "game/weapons/thumper.h"
#include "game/weapons/weapon_selector.h"
#include "game/weapons/weapons_kit.h"

namespace app {

// ---- the hands -----------------------------------------------------------------------------

void BotHands::releaseAll() {
  for (auto& [name, b] : buttons_) b.wanted = false;
  for (auto& [name, a] : axes_) a.wanted = 0;
}

void BotHands::pump(engine::Input& input) {
  for (auto& [name, b] : buttons_)
    if (b.wanted != b.sent) {
      input.queue(engine::VirtualButtonEvent{name, b.wanted});
      b.sent = b.wanted;
    }
  for (auto& [name, a] : axes_)
    if (a.wanted != a.sent) {
      input.queue(engine::VirtualAxisEvent{name, a.wanted});
      a.sent = a.wanted;
    }
}

// ---- reading the scene ---------------------------------------------------------------------

namespace {

game::playercontroller* body(engine::World& world) {
  engine::GameObject* player = game::GameObjectsContainer::Player(world);
  return player && player->activeInHierarchy() ? player->getComponent<game::playercontroller>()
                                               : nullptr;
}

game::Firearm* weaponInHand(const game::weaponselector& inventory) {
  engine::GameObject* w = inventory.weaponObjectInHand();
  return w && w->activeInHierarchy() ? w->getComponent<game::Firearm>() : nullptr;
}

// The chest, 1.15 m up, or a quarter metre under the top of a lower body (a crawler on all fours
// stands 1.08 m: the chest's height went over it, and the bot missed every shot).
engine::Vec3 aimPoint(const game::ZombieAiController& z) {
  constexpr float kChest = 1.15f, kBelowTop = 0.25f;
  float height = kChest;
  if (const auto* body = z.getComponent<engine::CapsuleCollider>(); body && body->direction == 1)
    height = std::min(kChest, body->center.y + body->height * 0.5f - kBelowTop);
  return z.transform().transformPoint({0, height, 0});
}

float yawOf(const engine::Vec3& d) { return glm::degrees(std::atan2(d.x, d.z)); }

engine::LayerMask shotMask(engine::World& world) {
  engine::LayerMask m = engine::LayerMask::none();
  for (const char* name : {"Default", "Ground", "Enemy"})
    if (const int i = world.layerIndex(name); i >= 0) m.bits |= 1u << i;
  return m;
}

// Guns that fire while the trigger is held; the others get one press a shot.
bool automatic(const game::Firearm& gun) {
  return dynamic_cast<const game::minigun*>(&gun) || dynamic_cast<const game::machinegun*>(&gun) ||
         dynamic_cast<const game::genericShooter*>(&gun) ||
         dynamic_cast<const game::akimboShooter*>(&gun);
}

// Guns loaded a round at a time keep what is left in the clip; the others throw it away.
bool roundByRound(const game::Firearm& gun) {
  return dynamic_cast<const game::Thumper*>(&gun) || dynamic_cast<const game::revolver*>(&gun) ||
         dynamic_cast<const game::shotgun*>(&gun);
}

template <class T>
float median(std::vector<T> v) {
  if (v.empty()) return 0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  return static_cast<float>(v[mid]);
}

}  // namespace

bool OnFootBot::playsOnFoot(engine::World& world) { return body(world) != nullptr; }

BotHands& OnFootBot::hands(engine::World& world) {
  if (!hands_ || handsWorld_ != &world) {
    hands_ = &engine::Input::of(world).addSource<BotHands>();
    handsWorld_ = &world;
  }
  return *hands_;
}

void OnFootBot::begin(engine::World& world) {
  hands(world).releaseAll();
  target_ = {};
  record_ = {};
  lastGrenades_ = -1;
  pickups_ = -1;
  fired_ = false;
  frame_ = 0;
  lastShots_ = -1;
  lastShotAt_ = reloadSince_ = -1;
  reloadedSinceShot_ = false;
  reloadTotal_ = 0;
  reloadsDone_ = 0;
  aimedAt_ = {};
  tracking_ = aimedNormal_ = false;
  shotsAtTarget_ = 0;
  intervals_.clear();
  killShots_.clear();
}

void OnFootBot::measureWeapon(engine::World& world, game::Firearm* gun) {
  auto* inventory = game::weaponselector::Instance(world);
  if (!gun || !inventory) return;
  WeaponFigures& w = record_.weapon;
  w.gun = inventory->currentweapon;
  w.weaponClass = gun->classInfo().name;
  if (auto* registry = game::GameObjectsContainer::Instance(world))
    if (w.gun >= 0 && w.gun < static_cast<int32_t>(registry->gunSpecifications.size()))
      if (const game::GunSpecifications* g =
              registry->gunSpecifications[static_cast<size_t>(w.gun)]) {
        w.powerLevel = g->Powers_CurrentLevel(world);
        w.speedLevel = g->Speeds_CurrentLevel(world);
        w.reloadLevel = g->Reloads_CurrentLevel(world);
      }
  if (engine::Transform* f = gun->rayfirer.get()) {
    if (auto* firer = f->gameObject().getComponent<game::raycastfire>())
      w.damagePerShot = firer->damage * static_cast<float>(firer->projectilecount);
  } else if (const float arrow = arrowDamage(gun); arrow > 0) {
    w.damagePerShot = arrow;
  }
  const double now = world.time().timePrecise();
  const int32_t shots = gun->shotsFired();
  if (lastShots_ >= 0 && shots > lastShots_) {
    const int32_t fired = shots - lastShots_;
    // A pause for a reload ends a burst: the rate is the gun's between reloads.
    const bool oneRound = reloadsEveryShot(*gun);  // its rate includes the reload
    if (lastShotAt_ >= 0 && now - lastShotAt_ < burstSeconds(*gun, kBurstSeconds) &&
        (!reloadedSinceShot_ || oneRound) && intervals_.size() < kMaxSamples) {
      intervals_.push_back(static_cast<float>((now - lastShotAt_) / fired));
      w.shotsPerSecond = 1 / std::max(median(intervals_), 1e-3f);
    }
    lastShotAt_ = now;
    reloadedSinceShot_ = false;
    w.shots += fired;
    shotsAtTarget_ += fired;
  }
  lastShots_ = shots;
  if (gun->isreloading()) reloadedSinceShot_ = true;
  if (gun->isreloading() && reloadSince_ < 0) reloadSince_ = now;
  if (!gun->isreloading() && reloadSince_ >= 0) {
    reloadTotal_ += now - reloadSince_;
    ++reloadsDone_;
    reloadSince_ = -1;
    w.reloads = reloadsDone_;
    w.secondsPerReload = static_cast<float>(reloadTotal_ / reloadsDone_);
  }
  // A normal zombie the bot was shooting at fell (dead, or already gone for its ragdoll): how
  // many shots it took.
  game::ZombieAiController* z = aimedAt_.get();
  if (tracking_ && (!z || !z->isAlvie())) {
    if (aimedNormal_ && shotsAtTarget_ > 0 && killShots_.size() < kMaxSamples) {
      killShots_.push_back(shotsAtTarget_);
      w.shotsToKillNormal = median(killShots_);
    }
    aimedAt_ = {};
    tracking_ = aimedNormal_ = false;
    shotsAtTarget_ = 0;
  }
}

bool OnFootBot::worthReloadingInALull(const game::Firearm& gun, int32_t reserve) {
  if (reserve <= 0 || gun.currentammo >= gun.clipSize || gun.isreloading()) return false;
  // A round-by-round gun loses nothing by topping up; a magazine gun throws away what is left,
  // so it waits until a third of the clip is left (the machine gun's short reload: six).
  if (roundByRound(gun)) return true;
  const int32_t worth = dynamic_cast<const game::machinegun*>(&gun) ? std::max(6, gun.clipSize / 4)
                                                                    : std::max(1, gun.clipSize / 3);
  return gun.currentammo <= worth;
}

void OnFootBot::pullTrigger(game::Firearm& gun) {
  BotHands& h = *hands_;
  if (automatic(gun)) {
    h.hold("Fire1", true);
    fired_ = true;
    return;
  }
  if (!fired_) {
    h.hold("Fire1", true);
    fired_ = true;
  } else {
    fired_ = false;
  }
}

bool OnFootBot::visible(engine::World& world, const engine::Vec3& eye, const engine::Vec3& point,
                        const game::ZombieAiController& z) {
  engine::RaycastHit hit;
  const engine::Vec3 d = point - eye;
  if (!engine::PhysicsWorld::of(world).raycast(eye, d, glm::length(d) + 1, shotMask(world), hit))
    return false;
  engine::GameObject* o = hit.gameObject();
  return o && o->getComponentInParent<game::ZombieAiController>() == &z;
}

game::ZombieAiController* OnFootBot::pickTarget(engine::World& world, const engine::Vec3& eye) {
  game::ZombieAiController* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  world.findObjectsOfType(zombies_);
  for (game::ZombieAiController* z : zombies_) {
    if (!z->isAlvie()) continue;
    const float d = glm::distance(eye, aimPoint(*z));
    if (d < bestDistance && d < 80 && visible(world, eye, aimPoint(*z), *z)) {
      bestDistance = d;
      best = z;
    }
  }
  return best;
}

// Turns the body (yaw) and the view (pitch) a share of the way to `point` through the look
// axes, in the units the look components read them.
void OnFootBot::lookAt(engine::World& world, const engine::Vec3& point, bool aiming,
                       float& yawError, float& pitchError) {
  BotHands& h = hands(world);
  game::playercontroller* b = body(world);
  engine::Camera* cam = game::GameObjectsContainer::PlayerCamera(world);
  auto* turn = b ? b->getComponent<game::playerrotate>() : nullptr;
  auto* pitch = cam ? cam->getComponent<game::camerarotate>() : nullptr;
  yawError = pitchError = 0;
  if (!cam || !turn || !pitch) return;
  const engine::Vec3 eye = cam->transform().position();
  const engine::Vec3 d = point - eye;
  yawError = std::remainder(yawOf(d) - turn->yaw(), 360.0f);
  const float wantPitch = glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
  pitchError = wantPitch - pitch->rotationY;
  const game::LookSettings& look = pitch->settings();
  const float sensX = (aiming ? turn->aimSensitivityX : turn->sensitivityX) * look.sensitivity;
  const float sensY = (aiming ? pitch->aimSens : pitch->normalSens) * look.sensitivity;
  const auto units = [](float error, float sens) {
    return sens > 0 ? std::clamp(error * kTurnShare / sens, -1.0f, 1.0f) : 0.0f;
  };
  h.axis("Mouse X", units(yawError, sensX));
  h.axis("Mouse Y", units(pitchError, sensY) * (look.invert ? -1.0f : 1.0f));
}

void OnFootBot::walkTowards(engine::World& world, const engine::Vec3& point, float yawError) {
  (void)point;
  hands(world).axis("Vertical", std::abs(yawError) < 30 ? 1.0f : 0.0f);
}

void OnFootBot::gatherFigures(engine::World& world) {
  game::playercontroller* b = body(world);
  auto* inventory = game::weaponselector::Instance(world);
  if (!b || !inventory) return;
  record_.damageTaken = b->damageTaken();
  record_.damageRegenerated = b->regenerated();
  if (game::Firearm* gun = weaponInHand(*inventory); gun && !arrowFigures(gun, record_))
    if (engine::Transform* f = gun->rayfirer.get())
      if (auto* firer = f->gameObject().getComponent<game::raycastfire>()) {
        record_.shotsFired = firer->raysCast();
        record_.hits = firer->targetedHits();
      }
  if (lastGrenades_ >= 0 && inventory->grenade < lastGrenades_)
    record_.grenadesThrown += lastGrenades_ - inventory->grenade;
  lastGrenades_ = inventory->grenade;
  world.findObjectsOfType(boxes_);
  const auto boxes = static_cast<int32_t>(boxes_.size());
  if (pickups_ >= 0 && boxes < pickups_) record_.ammoPicked += pickups_ - boxes;
  pickups_ = boxes;
}

void OnFootBot::update(engine::World& world, bool playing) {
  BotHands& h = hands(world);
  gatherFigures(world);
  if (auto* inv = game::weaponselector::Instance(world)) measureWeapon(world, weaponInHand(*inv));
  h.releaseAll();
  game::playercontroller* b = body(world);
  auto* inventory = game::weaponselector::Instance(world);
  engine::Camera* cam = game::GameObjectsContainer::PlayerCamera(world);
  if (!playing || !b || !inventory || !cam) return;
  ++frame_;
  const engine::Vec3 eye = cam->transform().position();
  game::Firearm* gun = weaponInHand(*inventory);
  const int32_t clip = gun ? gun->currentammo : 0;
  const int32_t reserve = inventory->reserve(inventory->currentweapon);
  game::ZombieAiController* target = target_.get();
  if (!target || !target->isAlvie() || frame_ % 15 == 0 ||
      !visible(world, eye, aimPoint(*target), *target)) {
    game::ZombieAiController* next = pickTarget(world, eye);
    if (next != target) reactUntil_ = world.time().realtimePrecise() + kReactionSeconds;
    target_ = target = next;
  }
  if (target != aimedAt_.get()) {
    aimedAt_ = target_;
    tracking_ = target != nullptr;
    aimedNormal_ = target && target->zombieType == game::ZombieAiController::ZombieType::Normal_1;
    shotsAtTarget_ = 0;
  }
  // Zombies close by: how many, and the nearest.
  int crowd = 0;
  float nearest = std::numeric_limits<float>::max();
  world.findObjectsOfType(zombies_);
  for (game::ZombieAiController* z : zombies_) {
    if (!z->isAlvie()) continue;
    const float d = glm::distance(b->transform().position(), z->transform().position());
    nearest = std::min(nearest, d);
    if (d < kCrowdMetres) ++crowd;
  }
  float yawError = 0, pitchError = 0;
  const int32_t capacity = gun ? gun->clipSize : 0;
  // With nothing left to shoot the box is the only way on, zombies in reach or not.
  const bool out = clip + reserve < kLowAmmo && (nearest > 2.5f || clip + reserve == 0);
  const bool lull = reserve < 4 * capacity && nearest > kRestockClearMetres;
  if (out || lull) {
    // Low on ammunition and nobody in reach, or running low in a lull: fetch the nearest box.
    engine::Vec3 box{0, 0, 0};
    float best = std::numeric_limits<float>::max();
    world.findObjectsOfType(boxes_);
    for (game::AmmoPickup* p : boxes_)
      if (float d = glm::distance(p->transform().position(), eye); d < best) {
        best = d;
        box = p->transform().position();
      }
    if (best < std::numeric_limits<float>::max()) {
      lookAt(world, box + engine::Vec3(0, 1.6f, 0), false, yawError, pitchError);
      walkTowards(world, box, yawError);
      return;
    }
  }
  if (!target) {
    // Nothing in sight: reload when it is worth it, and turn slowly to look around.
    if (gun && worthReloadingInALull(*gun, reserve)) h.hold("Reload", true);
    h.axis("Mouse X", 0.25f);
    return;
  }
  // Holds its ground, and gives way to zombies in reach once hurt.
  if (nearest < kBackOffMetres && b->hitpoints < b->maxhitpoints * kBackOffHealth)
    h.axis("Vertical", -1);
  if (world.time().realtimePrecise() < reactUntil_) return;  // still taking in the new target
  const engine::Vec3 point = aimPoint(*target);
  const float distance = glm::distance(eye, point);
  bool aiming = distance > kAimBeyondMetres && gun && !gun->isreloading();
  drawBowBeforeShooting(gun, aiming);
  h.hold("Aim", aiming);
  lookAt(world, point, aiming, yawError, pitchError);
  // Off the aim point, in metres at the target, along the view as drawn now.
  const engine::Vec3 forward = cam->transform().forward();
  const float along = glm::dot(point - eye, forward);
  const float miss = along > 0 ? glm::length((point - eye) - forward * along) : 1e9f;
  if (crowd >= kCrowdSize && inventory->grenade > 0 && distance > 4 && frame_ % 20 == 0) {
    h.hold("ThrowGrenade", true);
    return;
  }
  if (clip <= 0 && nearest < 2.2f) {
    h.hold("Melee", true);
    return;
  }
  const bool onTarget = miss < kFireWithinMetres * std::max(1.0f, distance / 20);
  // The gun's own rhythm: a minigun spinning up (or any gun not allowed to fire yet, such as a
  // bow not yet drawn) is waited for rather than clicked at.
  if (onTarget && clip > 0 && gun && gun->canfire()) {
    pullTrigger(*gun);
  } else {
    fired_ = false;
  }
}

}  // namespace app
