// The tutorial stages of the first three levels on the shipped menu: what each raises above the
// dark overlay, how the upgrade stage moves on from power to speed to reload to the play button
// (and on to the play button when the step it shows cannot be paid), and the try-this-gun stage
// that holds the strip on its gun.
#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "menu_fixture.h"

namespace {

class Tutorial : public testing_support::MenuFixture {
 protected:
  /// Position of an object among its siblings (the last one draws on top and takes the pointer).
  static size_t order(const engine::GameObject& o) {
    const auto& siblings = o.transform().parent()->children();
    return static_cast<size_t>(std::find(siblings.begin(), siblings.end(), &o.transform()) -
                               siblings.begin());
  }
  static size_t order(const engine::Ref<engine::GameObject>& o) { return order(*o); }
  template <class C>
  static size_t order(const engine::Ref<C>& c) {
    return order(c->gameObject());
  }
  static size_t last(const engine::Ref<engine::GameObject>& o) {
    return o->transform().parent()->childCount() - 1;
  }
  static bool highlighted(const engine::GameObject& o) {
    const auto* a = o.getComponent<engine::Animator>();
    return a && a->enabled();
  }
  /// Where the power, speed and reload buttons are on screen (their tutorial copies lie over
  /// them, so a tap there reaches whichever is on top).
  engine::Vec2 upgradeAt(const char* row) {
    return centreOf(std::string(P) + "/" + row + "/Upgrade");
  }
  void upgradeTimes(const char* row, int times) {
    for (int i = 0; i < times; ++i) tap(upgradeAt(row));
  }
};

TEST_F(Tutorial, ThePlayStageRaisesOnlyThePlayAndBuyButtonsAboveTheOverlay) {
  open(game::MainMenuController::kPlayStage);
  game::MainMenuController& m = menu();
  EXPECT_TRUE(m.isTryMode());
  ASSERT_TRUE(shown(m.transparentImage_Tut));
  EXPECT_EQ(order(m.playButton_Tut), last(m.playButton_Tut));
  EXPECT_EQ(order(m.transparentImage_Tut), last(m.playButton_Tut) - 1);
  EXPECT_TRUE(highlighted(m.buyButton->gameObject()));
  EXPECT_TRUE(highlighted(m.playButton->gameObject()));
  EXPECT_FALSE(m.gunScrollReact->enabled()) << "the strip is locked at the end of the frame";
  swipeStrip(-200);
  EXPECT_EQ(m.currentSelectedGun(), 0) << "swipes are ignored";
  clock.set(engine::addSeconds(kNoon, 400));
  frames(1);
  click(std::string(P) + "/TimeRewardPanel/Collect");
  EXPECT_EQ(prefs().Coins(), 2400) << "the overlay takes the tap";
  // The starter gun costs nothing; buying it brings the play button.
  click(std::string(P) + "/PlayGroup/BuyButton");
  frames(1);
  EXPECT_TRUE(gun(0).IsGunUnlock(*world));
  EXPECT_TRUE(shown(m.playButton));
  click(std::string(P) + "/PlayGroup/PlayButton");
  frames(1);
  EXPECT_EQ(world->scenes().name(world->scenes().activeScene()), "GamePlay");
}

TEST_F(Tutorial, TheUpgradeStageLeadsFromPowerToSpeedToReloadToPlay) {
  gun(0).SetIsGunUnlock(*world, true);
  prefs().SetCoins(100000);
  open(game::MainMenuController::kUpgradeStage);
  game::MainMenuController& m = menu();
  ASSERT_TRUE(shown(m.transparentImage_Tut));
  EXPECT_TRUE(shown(m.specsBgRestriction));
  EXPECT_TRUE(shown(m.UpspecsBgRestriction));
  EXPECT_EQ(order(m.powerUpgradeBtn_Tut), last(m.powerUpgradeBtn_Tut));
  EXPECT_TRUE(highlighted(*m.powerUpgradeBtn_Tut));
  for (const auto& row : m.specs_Tut) EXPECT_GT(order(row), order(m.transparentImage_Tut));
  tap(centreOf(std::string(P) + "/SpeedRow/Upgrade"));
  EXPECT_EQ(gun(0).Speeds_CurrentLevel(*world), 1) << "the other rows are held back";

  upgradeTimes("PowerRow", 5);
  EXPECT_EQ(gun(0).Powers_CurrentLevel(*world), 5);
  EXPECT_TRUE(m.isPowerMaxTriggered());
  EXPECT_EQ(order(m.powerUpgradeBtn_Tut), 0u) << "put back beneath everything";
  EXPECT_FALSE(shown(m.UpspecsBgRestriction));
  EXPECT_TRUE(shown(m.specsBgRestriction));
  EXPECT_EQ(order(m.speedUpgradeBtn_Tut), last(m.speedUpgradeBtn_Tut));
  EXPECT_TRUE(highlighted(*m.speedUpgradeBtn_Tut));

  upgradeTimes("SpeedRow", 4);  // levels 1 to 5
  EXPECT_TRUE(m.isSpeedMaxTriggered());
  EXPECT_FALSE(shown(m.specsBgRestriction));
  EXPECT_EQ(order(m.reloadUpgradeBtn_Tut), last(m.reloadUpgradeBtn_Tut));

  upgradeTimes("ReloadRow", 4);
  EXPECT_EQ(gun(0).Reloads_CurrentLevel(*world), 5);
  EXPECT_FALSE(m.upgradeStageEnded()) << "the stage ran its whole course";
  EXPECT_EQ(order(m.playButton_Tut), last(m.playButton_Tut));
  EXPECT_EQ(order(m.transparentImage_Tut), last(m.playButton_Tut) - 1);
  EXPECT_TRUE(highlighted(m.playButton->gameObject()));
  const int32_t coins =
      100000 - (150 + 210 + 270 + 330 + 390) - (210 + 270 + 330 + 390) - (170 + 220 + 270 + 320);
  EXPECT_EQ(prefs().Coins(), coins) << "each step at the price of its old level";
}

TEST_F(Tutorial, AGunAlreadyAtMaximumPowerStartsOnTheSpeedStep) {
  gun(0).SetIsGunUnlock(*world, true);
  gun(0).SetPowers_CurrentLevel(*world, gun(0).maxPowerLevels);
  prefs().SetCoins(100000);
  open(game::MainMenuController::kUpgradeStage);
  EXPECT_TRUE(menu().isPowerMaxTriggered());
  EXPECT_EQ(order(menu().speedUpgradeBtn_Tut), last(menu().speedUpgradeBtn_Tut));
}

TEST_F(Tutorial, AStepThatCannotBePaidLeadsOnToThePlayButton) {
  gun(0).SetIsGunUnlock(*world, true);
  prefs().SetCoins(600);  // two power steps (150 + 210), not the third (270)
  open(game::MainMenuController::kUpgradeStage);
  EXPECT_FALSE(menu().upgradeStageEnded());
  upgradeTimes("PowerRow", 2);
  EXPECT_EQ(prefs().Coins(), 600 - 150 - 210);
  EXPECT_TRUE(menu().upgradeStageEnded()) << "240 coins cannot pay 270";
  upgradeTimes("PowerRow", 1);
  EXPECT_TRUE(menu().upgradeStageEnded());
  EXPECT_EQ(order(menu().playButton_Tut), last(menu().playButton_Tut));
  click(std::string(P) + "/PlayGroup/PlayButton");
  frames(1);
  EXPECT_EQ(world->scenes().name(world->scenes().activeScene()), "GamePlay");
}

TEST_F(Tutorial, TheTryThisGunStageHoldsTheStripOnItsGunAndPlaysItUnbought) {
  open(game::MainMenuController::kTryGunStage);
  game::MainMenuController& m = menu();
  const int32_t tryGun = m.level3Tut.gunNo;
  ASSERT_EQ(m.level3Tut.levelNo, game::MainMenuController::kTryGunStage);
  EXPECT_EQ(m.currentSelectedGun(), tryGun);
  EXPECT_EQ(slider().selectedGun, tryGun);
  EXPECT_FALSE(gun(tryGun).IsGunUnlock(*world));
  EXPECT_TRUE(shown(m.tryThisGunButton));
  EXPECT_TRUE(highlighted(m.tryThisGunButton->gameObject()));
  EXPECT_TRUE(m.gunScrollReact->enabled()) << "locked only after a second";
  advance(1.1f);
  EXPECT_FALSE(m.gunScrollReact->enabled());
  EXPECT_NEAR(slider().contentX(), slider().moveOffset * static_cast<float>(tryGun), 1.0f);
  click(std::string(P) + "/GunSelectionPanel/Left");
  swipeStrip(300);
  EXPECT_EQ(m.currentSelectedGun(), tryGun) << "whatever the player does";
  click(std::string(P) + "/TryThisGun");
  EXPECT_EQ(prefs().CurrentSelectedGun(), tryGun);
  frames(1);
  EXPECT_EQ(world->scenes().name(world->scenes().activeScene()), "GamePlay");
}

TEST_F(Tutorial, FromTheFourthLevelOnTheMenuIsFree) {
  open(3);
  EXPECT_FALSE(menu().isTryMode());
  EXPECT_FALSE(shown(menu().transparentImage_Tut));
  EXPECT_TRUE(menu().gunScrollReact->enabled());
}

// The cross-promotion panel has a canvas of its own above the main panel's, so during a stage
// it would sit above the dark overlay and take taps through it: a stage hides it.
TEST_F(Tutorial, AStageHidesTheCrossPromotionPanelAboveItsOverlay) {
  struct Row {
    int32_t level;
    bool panelShown;
  };
  for (const Row& r : {Row{game::MainMenuController::kPlayStage, false},
                       Row{game::MainMenuController::kUpgradeStage, false},
                       Row{game::MainMenuController::kTryGunStage, false}, Row{5, true}}) {
    open(r.level);
    EXPECT_EQ(shown("MoreGames/Panel"), r.panelShown) << "stored level " << r.level;
  }
}

}  // namespace
