// The bow and the crossbow on a shooting range: the shipped content's first on-foot level, the
// waves stopped and the body unkillable, the weapon of gun index K in hand at its first or its
// highest upgrade levels (power, speed and reload time). The hands work the weapon through the
// input layer as the bot does (the bow drawn with "Aim" held, "Fire1" pressed whenever it may
// shoot) against a dummy 10 m ahead, then against a normal zombie. Reports shots per second,
// seconds per reload, damage per second and the shots a normal zombie takes. Headless.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_support.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/scene_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/level_controller.h"
#include "game/register.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"
#include "game/state/player_prefs.h"
#include "game/weapons/bows.h"
#include "game/weapons/player_controller.h"
#include "game/weapons/weapon_selector.h"

namespace {

constexpr int32_t kFirstOnFootLevel = 2;  // stored level number (tools/content/onfoot_levels.py)
constexpr float kFrame = 1.0f / 60;
constexpr float kRangeSeconds = 40;
constexpr float kDummyHealth = 1e6f;

struct Range {
  engine::Log log;
  engine::ClassRegistry registry;
  engine::World world{engine::WorldServices{&log, nullptr, nullptr, 7}};
  std::shared_ptr<engine::ContentLibrary> library;
  game::ArrowLauncher* weapon = nullptr;
  engine::Transform* eye = nullptr;
  bool fired = false;

  Range() {
    bench::logToStderr(log, engine::LogLevel::Error);
    game::registerClasses(registry);
    library = std::make_shared<engine::ContentLibrary>(world, registry, bench::contentDir());
    world.setService(library);
    engine::AudioSystem::create(world, {engine::AudioDeviceMode::None});
  }

  /// Loads the level with gun `gun` in hand; false when it cannot.
  bool load(int32_t gun, bool topLevels) {
    game::PlayerPrefsHandler(world).SetCurrentLevel(kFirstOnFootLevel);
    game::PlayerPrefsHandler(world).SetCurrentSelectedGun(gun);
    if (!library->loadProject()) return false;
    auto* spec = library->asset<game::GunSpecifications>(gun == 9 ? "guns/Bow" : "guns/Crossbow");
    if (!spec) return false;
    if (topLevels) {
      spec->SetPowers_CurrentLevel(world, spec->maxPowerLevels);
      spec->SetSpeeds_CurrentLevel(world, spec->maxSpeedLevels);
      spec->SetReloads_CurrentLevel(world, spec->maxReloadLevels);
    }
    if (!world.scenes().loadScene("GamePlay")) return false;
    for (int i = 0; i < 2; ++i) world.runFrame(kFrame);
    auto* registry = game::GameObjectsContainer::Instance(world);
    if (!registry) return false;
    if (game::LevelController* level = registry->levelController.get()) level->enemiesWaves.clear();
    engine::GameObject* player = registry->player.get();
    auto* body = player ? player->getComponent<game::playercontroller>() : nullptr;
    if (!body) return false;
    body->maxhitpoints = body->hitpoints = 1e9f;
    run(1.5f, false);  // the weapon is drawn out
    auto* inventory = game::weaponselector::Instance(world);
    engine::GameObject* inHand = inventory ? inventory->weaponObjectInHand() : nullptr;
    weapon = inHand ? inHand->getComponent<game::ArrowLauncher>() : nullptr;
    if (engine::Camera* c = game::GameObjectsContainer::PlayerCamera(world)) eye = &c->transform();
    return weapon && eye && inventory->currentweapon == gun;
  }

  /// Frames for `seconds`; with `shoot`, the hands hold "Aim" for the bow and press "Fire1"
  /// for one frame whenever the weapon may shoot.
  void run(float seconds, bool shoot) {
    engine::Input& input = engine::Input::of(world);
    for (float t = 0; t < seconds; t += kFrame) {
      if (shoot && weapon) {
        const bool drawn = dynamic_cast<game::bow*>(weapon) != nullptr;
        input.queue(engine::VirtualButtonEvent{"Aim", drawn && !weapon->isreloading()});
        const bool press =
            !fired && weapon->canfire() && !weapon->isreloading() && weapon->currentammo > 0;
        input.queue(engine::VirtualButtonEvent{"Fire1", press});
        fired = press;
      }
      world.runFrame(kFrame);
    }
  }

  /// A target 10 m ahead on the view line: a box on the enemy layer with a zombie controller.
  game::ZombieAiController& dummy() {
    engine::GameObject& o = world.createObject("Dummy");
    o.setTag("Enemy");
    o.setLayer(world.layerIndex("Enemy"));
    o.transform().setPosition(eye->position() + eye->forward() * 10.0f);
    o.addComponent<engine::BoxCollider>().size = {1, 2, 1};
    auto& z = o.addComponent<game::ZombieAiController>();
    z.health = z.maxHealth = kDummyHealth;
    return z;
  }
};

void BM_ArrowRange(benchmark::State& state) {
  const auto gun = static_cast<int32_t>(state.range(0));
  const bool top = state.range(1) != 0;
  for (auto _ : state) {
    Range r;
    if (!r.load(gun, top)) {
      state.SkipWithError("the range cannot be set up (content, level or weapon)");
      return;
    }
    game::ZombieAiController& target = r.dummy();
    const int32_t shotsBefore = r.weapon->shotsFired();
    int reloads = 0;
    float reloading = 0;
    bool wasReloading = false;
    for (float t = 0; t < kRangeSeconds; t += kFrame) {
      r.run(kFrame, true);
      const bool now = r.weapon->isreloading();
      if (now) reloading += kFrame;
      if (now && !wasReloading) ++reloads;
      wasReloading = now;
    }
    const int32_t shots = r.weapon->shotsFired() - shotsBefore;
    state.counters["shots_per_s"] = shots / kRangeSeconds;
    state.counters["reload_s"] = reloads > 0 ? reloading / reloads : 0;
    state.counters["dps"] = (kDummyHealth - target.health) / kRangeSeconds;
    state.counters["arrow_damage"] = r.weapon->weaponSpecs.damage;
    r.world.destroyNow(target.gameObject());
    // A normal zombie straight ahead, held in place: the shots until it dies.
    engine::GameObject* proto = r.library->templateRoot("enemies/Zombie_Normal");
    if (!proto) {
      state.SkipWithError("no normal zombie template");
      return;
    }
    const engine::Vec3 ahead = r.eye->position() + r.eye->forward() * 10.0f;
    engine::GameObject* zombie =
        r.world.instantiate(*proto, {ahead.x, r.eye->parent()->parent()->position().y, ahead.z},
                            engine::quatLookRotation(-r.eye->forward(), {0, 1, 0}));
    auto* z = zombie ? zombie->getComponent<game::ZombieAiController>() : nullptr;
    if (!z) {
      state.SkipWithError("the normal zombie cannot be placed");
      return;
    }
    z->runSpeed = 0;
    const int32_t start = r.weapon->shotsFired();
    for (float t = 0; t < 30 && z->isAlvie(); t += kFrame) r.run(kFrame, true);
    state.counters["shots_to_kill_normal"] = z->isAlvie() ? -1 : r.weapon->shotsFired() - start;
  }
}
BENCHMARK(BM_ArrowRange)
    ->ArgsProduct({{9, 10}, {0, 1}})
    ->ArgNames({"gun", "top"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
