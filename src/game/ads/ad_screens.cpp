/*
 * Helper code for ad screens: converting lengths between a 1280 x 720 layout and the real screen,
 * switching groups of objects, a panel that schedules its own removal, and two test screens. The
 * scaling and switching helpers are static and keep no state; the screen size is read from the
 * world on each call. On the test screens, button methods decide which panel is active or load
 * another scene, and a scene that cannot be loaded is logged.
 */
#include "game/ads/ad_screens.h"

#include <fmt/format.h>

#include "engine/core/screen.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "game/state/scene_names.h"

namespace game {

LC_DEFINE_CLASS(DestroyAdsLoadPannel)
LC_DEFINE_CLASS(AdsTest_Valdrin)
LC_DEFINE_CLASS(GamePlayTest_Valdrin)

namespace {
constexpr float kReferenceWidth = 1280, kReferenceHeight = 720;
// The error text in btnBackMainMenu spells this index out as 1, so change both together.
constexpr int kMenuBuildIndex = 1;

float screenWidth(engine::World& w) {
  return static_cast<float>(w.service<engine::Screen>().width);
}
float screenHeight(engine::World& w) {
  return static_cast<float>(w.service<engine::Screen>().height);
}
}  // namespace

// In the order of operations the layout was designed with, in 32-bit floats.
float AppController_Valdrin::getMWidth(engine::World& world, float w) {
  // A length of 640 on a 1920-pixel-wide screen: 640 * 100 / 1280 / 100 = 0.5 of the width, so 960
  // pixels.
  return w * 100.0f / kReferenceWidth / 100.0f * screenWidth(world);
}
float AppController_Valdrin::getMHeight(engine::World& world, float h) {
  return h * 100.0f / kReferenceHeight / 100.0f * screenHeight(world);
}
// The inverse of getMWidth: 960 pixels on a 1920-pixel-wide screen give 0.5, then 640 in the
// layout. The screen width is a divisor, so it must be above 0.
float AppController_Valdrin::getRWidth(engine::World& world, float w) {
  return w * 100.0f / screenWidth(world) / 100.0f * kReferenceWidth;
}
float AppController_Valdrin::getRHeight(engine::World& world, float h) {
  return h * 100.0f / screenHeight(world) / 100.0f * kReferenceHeight;
}

void AppController_Valdrin::ButtonsOff(const std::vector<engine::Ref<engine::GameObject>>& objects,
                                       bool on) {
  // The flag is passed on as it is: despite the name, true switches the objects on. References
  // that resolve to nothing are skipped.
  for (const auto& o : objects)
    if (engine::GameObject* g = o.get()) g->setActive(on);
}

void AppController_Valdrin::CollidersOff(
    const std::vector<engine::Ref<engine::GameObject>>& objects, bool on) {
  // Only the collider changes, so the object stays active; an object without a collider is passed
  // over.
  for (const auto& o : objects)
    if (engine::GameObject* g = o.get())
      if (auto* c = g->getComponent<engine::Collider>()) c->setEnabled(on);
}

void DestroyAdsLoadPannel::describe(engine::ClassBuilder<DestroyAdsLoadPannel>&) {}

void DestroyAdsLoadPannel::onEnable() { world().destroy(gameObject(), kDelaySeconds); }

// ---- test screens -------------------------------------------------------------------------------

void AdsTest_Valdrin::describe(engine::ClassBuilder<AdsTest_Valdrin>& b) {
  b.field("MainMenuPannel", &AdsTest_Valdrin::MainMenuPannel)
      .field("selectionPannel", &AdsTest_Valdrin::selectionPannel)
      .method("BtnMainMenu", &AdsTest_Valdrin::BtnMainMenu)
      .method("BtnSelection", &AdsTest_Valdrin::BtnSelection)
      .method("BtnGamePlay", &AdsTest_Valdrin::BtnGamePlay);
}

void AdsTest_Valdrin::BtnMainMenu() {
  // Each panel is checked separately, so one left unset does not keep the other from switching.
  if (engine::GameObject* p = MainMenuPannel.get()) p->setActive(true);
  if (engine::GameObject* p = selectionPannel.get()) p->setActive(false);
}

void AdsTest_Valdrin::BtnSelection() {
  if (engine::GameObject* p = MainMenuPannel.get()) p->setActive(false);
  if (engine::GameObject* p = selectionPannel.get()) p->setActive(true);
}

void AdsTest_Valdrin::BtnGamePlay() {
  if (!world().scenes().loadScene(kGamePlayScene))
    world().log().error(fmt::format("ad test: the scene \"{}\" cannot be loaded", kGamePlayScene));
}

void GamePlayTest_Valdrin::describe(engine::ClassBuilder<GamePlayTest_Valdrin>& b) {
  using G = GamePlayTest_Valdrin;
  b.field("pasuePannel", &G::pasuePannel)
      .field("gameOverPannel", &G::gameOverPannel)
      .field("gameSuccessPannel", &G::gameSuccessPannel)
      .field("gameOn", &G::gameOn)
      .field("lodingPannel", &G::lodingPannel)
      .method("btnPause", &G::btnPause)
      .method("btnGameOver", &G::btnGameOver)
      .method("btnGameSuccess", &G::btnGameSuccess)
      .method("btnBack", &G::btnBack)
      .method("btnBackMainMenu", &G::btnBackMainMenu);
}

// Opens one panel and closes the other two; null closes all three and brings gameOn back. An unset
// panel also arrives as null, so its button then acts like btnBack.
void GamePlayTest_Valdrin::only(engine::GameObject* panel) {
  for (engine::GameObject* p : {pasuePannel.get(), gameOverPannel.get(), gameSuccessPannel.get()})
    if (p) p->setActive(p == panel);
  if (engine::GameObject* g = gameOn.get()) g->setActive(panel == nullptr);
}

void GamePlayTest_Valdrin::btnPause() { only(pasuePannel.get()); }
void GamePlayTest_Valdrin::btnGameOver() { only(gameOverPannel.get()); }
void GamePlayTest_Valdrin::btnGameSuccess() { only(gameSuccessPannel.get()); }
void GamePlayTest_Valdrin::btnBack() { only(nullptr); }

void GamePlayTest_Valdrin::btnBackMainMenu() {
  // Unlike only(nullptr), this leaves gameOn as it was. The panels are already closed if the load
  // below fails.
  for (engine::GameObject* p : {pasuePannel.get(), gameOverPannel.get(), gameSuccessPannel.get()})
    if (p) p->setActive(false);
  if (!world().scenes().loadScene(kMenuBuildIndex))
    world().log().error("ad test: the menu scene (build index 1) cannot be loaded");
}

}  // namespace game
