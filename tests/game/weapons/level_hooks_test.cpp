// Where the level reaches the weapons: the HUD's reload button through the weapon interface,
// and the revive refilling the body's hit points.
#include <gtest/gtest.h>

#include "game/level/game_controller.h"
#include "game/level/ui_controller.h"
#include "weapons_fixture.h"

namespace {

class LevelHooks : public weapons_test::WeaponsFixture {};

TEST_F(LevelHooks, TheReloadButtonReloadsTheWeaponInHand) {
  engine::GameObject& o = make("GameController");
  o.setActive(false);
  o.addComponent<game::GameController>().isInTesting = true;
  o.setActive(true);
  buildRig();
  untilReady();
  gun->currentammo = 2;
  game::GameController::Instance(*world)->ReloadBtnPressed();
  EXPECT_TRUE(gun->isreloading());
  EXPECT_EQ(game::GameObjectsContainer::Instance(*world)->weaponSlectorController.get(),
            &inventory());
}

TEST_F(LevelHooks, TheReviveRefillsTheBodysHitPoints) {
  buildRig({.slots = 1, .sniperSlot = -1, .chosenGun = 0});
  auto& ui = make("HUD").addComponent<game::UiController>();
  body().regen = 0;
  body().Damage(2000);
  frames(1);
  ui.ReviveCallBack();
  EXPECT_FLOAT_EQ(body().hitpoints, 1000);
  EXPECT_FALSE(game::GameStateHandler::Instance(*world)->isRevivePanelEnabled());
}

}  // namespace
