/*
 * Makes a road look endless by reusing a fixed set of scenery stretches, and applies some
 * scene-wide settings. When a collider with the right tag enters a trigger,
 * CheckForEnvironmentPool asks the manager it found at start to move one stretch forward. The
 * other components act once, at creation.
 */
#include "game/scenery/road.h"

#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"

namespace game {

LC_DEFINE_CLASS(EnvironmentPoolManager)
LC_DEFINE_CLASS(CheckForEnvironmentPool)
LC_DEFINE_CLASS(EnvironmentEnabler)
LC_DEFINE_CLASS(SkyBoxContainer)
LC_DEFINE_CLASS(TrafficHandler)

void EnvironmentPoolManager::describe(engine::ClassBuilder<EnvironmentPoolManager>& b) {
  b.field("environmentPatch", &EnvironmentPoolManager::environmentPatch)
      .field("environmentPatchLengths", &EnvironmentPoolManager::environmentPatchLengths)
      .positive()
      .field("indexToMovePatch", &EnvironmentPoolManager::indexToMovePatch)
      .atLeast(0)
      .method("PoolEnvironment", &EnvironmentPoolManager::PoolEnvironment);
}

// Lays the stretches backwards from z = 0: three of length 100 stand at 0, -100 and -200. The
// index then points at the last, which is the rearmost, replacing any value from content.
void EnvironmentPoolManager::onStart() {
  for (size_t i = 0; i < environmentPatch.size(); ++i)
    if (engine::GameObject* p = environmentPatch[i].get())
      p->transform().setPosition({0, 0, -environmentPatchLengths * static_cast<float>(i)});
  indexToMovePatch = static_cast<int32_t>(environmentPatch.size()) - 1;
}

// With those three, successive calls move index 2 from -200 to 100, index 1 from -100 to 200 and
// index 0 from 0 to 300, then start again at 2. Shifting by the whole row's length keeps the
// spacing even.
void EnvironmentPoolManager::PoolEnvironment() {
  const int32_t count = static_cast<int32_t>(environmentPatch.size());
  if (count == 0) return;
  // The index is a content field, so it is brought into range before use.
  if (indexToMovePatch < 0 || indexToMovePatch >= count) indexToMovePatch = count - 1;
  if (engine::GameObject* p = environmentPatch[static_cast<size_t>(indexToMovePatch)].get()) {
    const float z0 = p->transform().position().z;
    p->transform().setPosition({0, 0, z0 + environmentPatchLengths * static_cast<float>(count)});
  }
  // Steps on even past an empty entry, so the remaining stretches keep their turns.
  indexToMovePatch = indexToMovePatch == 0 ? count - 1 : indexToMovePatch - 1;
}

void CheckForEnvironmentPool::describe(engine::ClassBuilder<CheckForEnvironmentPool>& b) {
  b.field("targetedTagToDoAction", &CheckForEnvironmentPool::targetedTagToDoAction);
}

void CheckForEnvironmentPool::onStart() {
  environmentPoolManager = world().findObjectOfType<EnvironmentPoolManager>();
}

void CheckForEnvironmentPool::onTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().compareTag(targetedTagToDoAction)) return;
  if (EnvironmentPoolManager* m = environmentPoolManager.get()) m->PoolEnvironment();
}

void EnvironmentEnabler::describe(engine::ClassBuilder<EnvironmentEnabler>& b) {
  b.field("environment", &EnvironmentEnabler::environment);
}

void EnvironmentEnabler::onCreate() {
  if (engine::GameObject* e = environment.get()) e->setActive(true);
}

void SkyBoxContainer::describe(engine::ClassBuilder<SkyBoxContainer>& b) {
  b.field("skyBox", &SkyBoxContainer::skyBox);
}

void SkyBoxContainer::onCreate() {
  // Without a sky box the render settings stay as they were.
  if (skyBox) engine::RenderSettings::of(world()).skybox = skyBox;
}

void TrafficHandler::describe(engine::ClassBuilder<TrafficHandler>& b) {
  b.field("trafficLines", &TrafficHandler::trafficLines);
}

void TrafficHandler::onCreate() { claimInstance(); }

}  // namespace game
