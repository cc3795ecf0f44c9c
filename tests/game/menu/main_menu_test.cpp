// The main menu on the shipped scene: the first launch, the time reward, buying and upgrading
// guns, the video's coins, the developer's key, the sound switch, the settings panel and the
// store links. Buttons are pressed through the input layer, as a player's finger does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "engine/core/screen.h"
#include "engine/render/render.h"
#include "game/menu/gun_slider.h"
#include "game/state/daily_time_reward.h"
#include "menu_fixture.h"

namespace {

using ::testing::ElementsAre;

// Fixture for the menu's tests. It does not open the menu itself, so a test can write settings
// that must be stored before the scene loads. After that a test usually changes a stored value or
// the clock, runs a frame and reads the labels and buttons, because the menu shows a new value
// only once a frame has run. Calling a handler directly goes past the button's state and checks
// the handler's own conditions.
class Menu : public testing_support::MenuFixture {
 protected:
  static constexpr const char* kCollect = "Canvas/MainMenuPanel/TimeRewardPanel/Collect";
  static constexpr const char* kDailyUpgrade = "Canvas/MainMenuPanel/TimeRewardPanel/Upgrade";
  static constexpr const char* kPowerUpgrade = "Canvas/MainMenuPanel/PowerRow/Upgrade";
  static constexpr const char* kBuy = "Canvas/MainMenuPanel/PlayGroup/BuyButton";
  static constexpr const char* kRight = "Canvas/MainMenuPanel/GunSelectionPanel/Right";

  /// Steps the strip to gun `i` with its arrow button, letting it settle after each step (the
  /// selection follows the strip, so a tap before the next gun is centred steps from the old).
  void selectGun(int i) {
    // Presses the arrow `i` times, so the strip has to stand on gun 0 at the start: selectGun(1)
    // after selectGun(4) would end on gun 5 and fail the check below.
    for (int k = 0; k < i; ++k) {
      click(kRight);
      frames(60);
    }
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on with the wrong
    // gun selected.
    ASSERT_EQ(menu().currentSelectedGun(), i);
  }
  // An empty reference counts as not interactable, so only an EXPECT_TRUE also proves that the
  // button is there.
  bool interactable(const engine::Ref<engine::Button>& b) { return b && b->interactable; }
};

TEST_F(Menu, TheFirstLaunchStartsTheTimeRewardFromNow) {
  open(0);
  EXPECT_TRUE(capture->contains("OpenedAppFirstTime"));
  // The fallback 1 differs from the expected 0, so a key that was never written fails here.
  EXPECT_EQ(world->settings().getInt("IsFirstTimeOpen", 1), 0);
  EXPECT_EQ(world->settings().getString("TimeString"), prefs().CurrentTime());
  EXPECT_EQ(world->settings().getString("TimeStampSeconds"),
            std::to_string(game::DailyTimeReward::EpochSeconds(kNoon)));
  EXPECT_EQ(text(menu().timeRewardCurrentText), " +0");
  // Drops the first launch's message, so that the check after the reload sees only what the second
  // load logs. The settings stay, which makes that load a later launch.
  capture->clear();
  ASSERT_TRUE(world->scenes().loadScene("MainMenu"));
  frames(2);
  EXPECT_FALSE(capture->contains("OpenedAppFirstTime")) << "once per installation";
}

TEST_F(Menu, TheTimeRewardIsCollectedOnceAndNeverGoesNegative) {
  open();
  // The count began at noon, when open() ran. 200 s make 10 steps of 20 s, and 10 x 3 coins are
  // the 30 expected.
  clock.set(engine::addSeconds(kNoon, 200));
  frames(1);
  EXPECT_EQ(text(menu().timeRewardCurrentText), " +30") << "200 s at 3 coins per 20 s";
  click(kCollect);
  EXPECT_EQ(prefs().Coins(), 2400 + 30);
  EXPECT_EQ(text(menu().timeRewardCurrentText), " +0");
  EXPECT_TRUE(shown(menu().timeRewardCoinsParticle));
  EXPECT_TRUE(menu().timeRewardCoinsParticle->isPlaying());
  // The clock has not moved since the first collect, so there is nothing to add the second time.
  click(kCollect);
  EXPECT_EQ(prefs().Coins(), 2400 + 30) << "collected once";
  // The last collect was at 200 s past noon, so the time passed is now -3800 s. At 3 coins per 20
  // s that would be -570 coins if the reward did not stop at 0.
  clock.set(engine::addSeconds(kNoon, -3600));  // the device's clock set back an hour
  frames(1);
  EXPECT_EQ(text(menu().timeRewardCurrentText), " +0");
  click(kCollect);
  EXPECT_EQ(prefs().Coins(), 2400 + 30);
}

TEST_F(Menu, TheTimeRewardUpgradeNeedsTheCoinsWhateverTheButtonSays) {
  open();
  // One coin below the first step's price of 600; the second half of the test sets exactly 600.
  prefs().SetCoins(599);
  frames(1);
  EXPECT_FALSE(interactable(menu().dailyUpgradeButton));
  menu().UpgradeDailyTimeReward();  // a press the button's state would not have let through
  EXPECT_EQ(prefs().Coins(), 599);
  EXPECT_EQ(menu().dailyTimeReward->DailyTime_CurrentLevel(*world), 1);
  prefs().SetCoins(600);
  frames(1);
  ASSERT_TRUE(interactable(menu().dailyUpgradeButton)) << "an exact balance pays";
  click(kDailyUpgrade);
  EXPECT_EQ(prefs().Coins(), 0);
  EXPECT_EQ(text(menu().dailyLevelLabel), "Lv. 2");
  EXPECT_EQ(text(menu().dailyValue), "4");
  EXPECT_EQ(text(menu().dailyUpgradePriceValue), "800");
}

TEST_F(Menu, ALockedGunShowsItsPriceAndOffersNoUpgrades) {
  open();
  // Far more than any price used here, so that only the lock can be what disables the upgrade
  // buttons.
  prefs().SetCoins(1000000);
  selectGun(4);
  EXPECT_EQ(text(menu().gunNameText), "Sniper  (locked)");
  EXPECT_TRUE(shown(menu().buyButton));
  EXPECT_FALSE(shown(menu().playButton));
  EXPECT_EQ(text(menu().buyButtonPriceText), "7000");
  for (const auto* b :
       {&menu().powerUpgradeButton, &menu().speedUpgradeButton, &menu().reloadUpgradButton})
    EXPECT_FALSE(interactable(*b));
  menu().UpgradePower();
  EXPECT_EQ(prefs().Coins(), 1000000) << "a locked gun is never upgraded";
  click(kBuy);
  EXPECT_EQ(prefs().Coins(), 1000000 - 7000);
  EXPECT_TRUE(gun(4).IsGunUnlock(*world));
  // The purchase is stored at once, but Play and Buy change places only when the menu's next frame
  // reads it.
  frames(1);
  EXPECT_TRUE(shown(menu().playButton));
  EXPECT_FALSE(shown(menu().buyButton));
  EXPECT_TRUE(interactable(menu().powerUpgradeButton));
}

TEST_F(Menu, AnUpgradeCostsThePriceShownAndStopsAtTheMaximum) {
  open();
  // Upgrades are offered for unlocked guns only, so the test unlocks the gun itself before it
  // looks at prices.
  gun(0).SetIsGunUnlock(*world, true);
  prefs().SetCoins(150);  // the Revolver's first power step, exactly
  frames(1);
  EXPECT_EQ(text(menu().powerUpgradePriceValue), "150");
  ASSERT_TRUE(interactable(menu().powerUpgradeButton));
  click(kPowerUpgrade);
  EXPECT_EQ(prefs().Coins(), 0);
  EXPECT_EQ(gun(0).Powers_CurrentLevel(*world), 1);
  EXPECT_EQ(text(menu().powerLevelLabel), "Lv. 1/5");
  EXPECT_EQ(text(menu().powerValue), "30");
  EXPECT_EQ(text(menu().powerUpgradePriceValue), "210") << "the next price, at the new level";
  // One coin short of the 210 now shown: the old price of 150 would still let this balance
  // through.
  prefs().SetCoins(209);
  frames(1);
  EXPECT_FALSE(interactable(menu().powerUpgradeButton));
  menu().UpgradePower();
  EXPECT_EQ(prefs().Coins(), 209) << "the handler refuses what the balance cannot pay";
  // Goes straight to the top level of "Lv. 1/5". With 100000 coins in hand, only the maximum can
  // be the reason for a refusal.
  gun(0).SetPowers_CurrentLevel(*world, 5);
  prefs().SetCoins(100000);
  frames(1);
  EXPECT_FALSE(interactable(menu().powerUpgradeButton));
  EXPECT_TRUE(shown(menu().powerUpgradeMaxImage));
  menu().UpgradePower();
  EXPECT_EQ(prefs().Coins(), 100000) << "at the maximum nothing is charged";
  EXPECT_EQ(gun(0).Powers_CurrentLevel(*world), 5);
  EXPECT_EQ(text(menu().reloadLevelUpValue), "-100") << "a falling reload time shows its minus";
  EXPECT_EQ(text(menu().speedLevelUpValue), "-20");
}

// The labels are set every frame: whatever changed (the stored values, the label's text written
// by something else, the label itself replaced), the next frame shows what the values say.
TEST_F(Menu, TheLabelsFollowTheValuesWhateverElseWroteThem) {
  open();
  gun(0).SetIsGunUnlock(*world, true);
  frames(1);
  ASSERT_EQ(text(menu().powerLevelLabel), "Lv. 0/5");
  ASSERT_EQ(text(menu().coinsText), "2400");
  // The values behind both labels stay the same here. A menu that wrote a label only when its
  // value changed would leave these texts standing.
  menu().powerLevelLabel->text = "written elsewhere";
  menu().coinsText->text = "";
  frames(1);
  EXPECT_EQ(text(menu().powerLevelLabel), "Lv. 0/5");
  EXPECT_EQ(text(menu().coinsText), "2400");
  gun(0).SetPowers_CurrentLevel(*world, 2);  // an edit the menu's buttons did not make
  prefs().SetCoins(17);
  frames(1);
  EXPECT_EQ(text(menu().powerLevelLabel), "Lv. 2/5");
  EXPECT_EQ(text(menu().powerValue), "35");
  EXPECT_EQ(text(menu().coinsText), "17");
  // Keeps the original label, so that it can be put back into the field below.
  const engine::Ref<engine::Text> coins = menu().coinsText;
  auto& other = world->createObject("OtherLabel").addComponent<engine::Text>();
  other.text = "17 and more";
  menu().coinsText = &other;  // the same field, another label showing other text
  frames(1);
  EXPECT_EQ(other.text, "17");
  EXPECT_EQ(text(menu().coinsText), "17");
  menu().coinsText = coins;
  // The balance is still 17 and the field holds its first label again, so neither a changed value
  // nor a new label gives the menu a reason to write; it has to look at the text itself.
  coins->text = "stale";
  frames(1);
  EXPECT_EQ(text(coins), "17");
}

// With no screen the labels are left as they are, but what the buttons let through follows the
// values as ever; the first frame shown again brings every label up to date.
TEST_F(Menu, WithNoScreenTheButtonsFollowTheValuesAndTheLabelsCatchUpWhenShown) {
  open();
  gun(0).SetIsGunUnlock(*world, true);
  prefs().SetCoins(150);
  frames(1);
  ASSERT_EQ(text(menu().coinsText), "150");
  auto& screen = world->service<engine::Screen>();
  screen.shown = false;
  // Input still works with no screen. The press spends all 150 coins, and the next step costs 210,
  // which is why the button must close in the same state.
  click(kPowerUpgrade);
  EXPECT_EQ(prefs().Coins(), 0);
  EXPECT_EQ(gun(0).Powers_CurrentLevel(*world), 1);
  EXPECT_FALSE(interactable(menu().powerUpgradeButton)) << "no coins left for the next step";
  prefs().SetCoins(210);
  frames(1);
  EXPECT_TRUE(interactable(menu().powerUpgradeButton)) << "the next step's price, exactly";
  selectGun(4);
  EXPECT_TRUE(shown(menu().buyButton)) << "a locked gun offers to be bought";
  EXPECT_FALSE(shown(menu().playButton));
  // The strip's models update the panel only while one stands in the middle: without them,
  // what brings the labels up to date is the menu's own frame.
  for (auto* scaling : world->findObjectsOfType<game::GunScalingInUI>()) scaling->setEnabled(false);
  // The coins label last read 150 and the panel last showed gun 0. The single frame after this has
  // to bring in both the 210 coins and the Sniper's texts.
  screen.shown = true;
  frames(1);
  EXPECT_EQ(text(menu().coinsText), "210");
  EXPECT_EQ(text(menu().gunNameText), "Sniper  (locked)");
  EXPECT_EQ(text(menu().buyButtonPriceText), "7000");
  EXPECT_EQ(text(menu().powerLevelLabel), "Lv. 0/5");
}

TEST_F(Menu, TooFewCoinsShowAMessageThatClosesOnATapOrByItself) {
  open();
  prefs().SetCoins(100);
  selectGun(1);
  click(kBuy);
  EXPECT_EQ(prefs().Coins(), 100);
  ASSERT_TRUE(shown("NotEnoughCoins"));
  click("NotEnoughCoins/Card");
  EXPECT_FALSE(shown("NotEnoughCoins"));
  // Opens the message a second time, since the first was closed by the tap; this one is left alone
  // to run out its time.
  click(kBuy);
  ASSERT_TRUE(shown("NotEnoughCoins"));
  // Goes 0.1 s past the set time, so the check does not hang on the exact frame in which the
  // message closes.
  advance(menu().notEnoughCoinsSeconds + 0.1f);
  EXPECT_FALSE(shown("NotEnoughCoins"));
}

TEST_F(Menu, CoinSumsStopAtTheLimit) {
  open();
  // Leaves room for 5 coins, so a larger reward would overflow a 32-bit sum if it were added
  // without a limit.
  prefs().SetCoins(INT32_MAX - 5);
  menu().RewardedAdWatchedCallBack();
  EXPECT_EQ(prefs().Coins(), INT32_MAX);
  menu().AddCoins();
  EXPECT_EQ(prefs().Coins(), INT32_MAX);
  // 400 s are worth 20 x 3 = 60 coins, so the collect really has something to add to the full
  // balance.
  clock.set(engine::addSeconds(kNoon, 400));
  frames(1);
  click(kCollect);
  EXPECT_EQ(prefs().Coins(), INT32_MAX);
}

TEST_F(Menu, TheCoinKeyWorksOnlyWithTheDeveloperSetting) {
  open();
  EXPECT_FALSE(menu().developerCoinKey) << "off in the shipped content";
  // Only the press is queued, so the key stays held through the frames below until its release is
  // queued.
  input().queue(engine::KeyEvent{engine::Key::U, true});
  frames(3);
  EXPECT_EQ(prefs().Coins(), 2400);
  // The key is still down from before, so no new press is needed. It pays once in each frame it is
  // held: three frames, three times kDeveloperCoins.
  menu().developerCoinKey = true;
  frames(3);
  EXPECT_EQ(prefs().Coins(), 2400 + 3 * game::MainMenuController::kDeveloperCoins);
  input().queue(engine::KeyEvent{engine::Key::U, false});
  frames(3);
  EXPECT_EQ(prefs().Coins(), 2400 + 3 * game::MainMenuController::kDeveloperCoins);
}

TEST_F(Menu, SoundOffAtLaunchPausesTheAudioAndShowsTheOffFace) {
  // Has to be stored before open(), because the menu applies the sound setting while it starts.
  prefs().SetBool("musicFlag", false);
  open();
  EXPECT_FALSE(menu().musicFlag());
  EXPECT_TRUE(engine::AudioSystem::of(*world).paused());
  EXPECT_FALSE(shown(menu().musicSliderOn));
  // activeSelf() looks at the face's own flag alone. shown() would also need its parents to be
  // active, and the settings panel is not open yet.
  EXPECT_TRUE(menu().musicSliderOff->activeSelf());
  click("Canvas/MainMenuPanel/TopBar/Settings");
  click("SettingsPanel/Card/Sound/Switch");
  EXPECT_FALSE(engine::AudioSystem::of(*world).paused());
  EXPECT_TRUE(prefs().GetBool("musicFlag", false));
  EXPECT_TRUE(shown(menu().musicSliderOn));
  EXPECT_FALSE(shown(menu().musicSliderOff));
}

TEST_F(Menu, TheSettingsPanelTakesThePlaceOfTheMenuAndTheLinksOpenTheStore) {
  open();
  click("Canvas/MainMenuPanel/TopBar/Settings");
  EXPECT_TRUE(shown(menu().settingsPanel));
  EXPECT_FALSE(shown(menu().mainMenuPanel));
  EXPECT_FALSE(shown(menu().gunsContainer));
  click("SettingsPanel/RateUs");
  click("SettingsPanel/MoreGames");
  EXPECT_THAT(browser->opened,
              ElementsAre("https://store.morvane.example/apps/details?id=com.morvane.lastconvoy",
                          menu().developerPageUrl));
  // The space, the & and the = must arrive as %20, %26 and %3D; left as they are, the text after
  // the & would become a second parameter of the address.
  menu().applicationId = "a b&id=evil";
  EXPECT_EQ(menu().rateUsAddress(),
            "https://store.morvane.example/apps/details?id=a%20b%26id%3Devil");
  // This address already has a query, so the id has to be joined with & and not with a second
  // question mark.
  menu().detailsPageUrl = "https://store.example/d?hl=en";
  EXPECT_EQ(menu().rateUsAddress(), "https://store.example/d?hl=en&id=a%20b%26id%3Devil");
  click("SettingsPanel/Back");
  EXPECT_FALSE(shown(menu().settingsPanel));
  EXPECT_TRUE(shown(menu().mainMenuPanel));
  EXPECT_TRUE(shown(menu().gunsContainer));
}

TEST_F(Menu, PlayStoresTheSelectedGunAndLoadsTheLevel) {
  open();
  // A locked gun shows Buy in place of Play, so without this there would be no Play button to
  // press.
  gun(2).SetIsGunUnlock(*world, true);
  selectGun(2);
  click("Canvas/MainMenuPanel/PlayGroup/PlayButton");
  EXPECT_EQ(prefs().CurrentSelectedGun(), 2);
  frames(1);
  EXPECT_EQ(world->scenes().name(world->scenes().activeScene()), "GamePlay");
}

TEST_F(Menu, AStoredSelectionWithoutAGunIsPutBackOnTheFirst) {
  // Written before the menu opens, since the selection is checked on loading. The list holds
  // eleven guns, 0 to 10, so 42 points at none.
  world->settings().setInt("SelectedGun", 42);
  open();
  EXPECT_EQ(menu().currentSelectedGun(), 0);
  EXPECT_TRUE(capture->containsFragment("\"SelectedGun\" 42 has no gun"));
}

}  // namespace
