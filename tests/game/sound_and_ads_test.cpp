// The sound manager's one-sound rule, timed disabling, and rewarded videos from the asking
// screen to the granted reward.
#include <gtest/gtest.h>

#include "engine/ads/simulated_networks.h"
#include "engine/scene/world_internal.h"
#include "game/ads/network_wrappers.h"
#include "game/enemies/blood_effects.h"
#include "game/menu/main_menu.h"
#include "level_fixture.h"

namespace {

using testing_support::LevelFixture;

class Sounds : public LevelFixture {
 protected:
  // Looks the manager up afresh on each call, so a test loads the gameplay scene before using it.
  game::SoundManager& sound() { return *game::SoundManager::Instance(*world); }
};

TEST_F(Sounds, OnlyTheLastRequestOfAFrameIsHeard) {
  loadGamePlay({});
  // 22050 samples at 22050 Hz last one second, so the clip is still playing when it is checked a
  // frame later.
  auto other = engine::AudioClip::fromSamples(std::vector<int16_t>(22050, 500), 22050, "long");
  sound().PlayerSound(beep.get());
  sound().PlayerSound(other.get());
  frames(1);
  EXPECT_EQ(sound().audioSource->clip, other.get());
  EXPECT_TRUE(sound().audioSource->isPlaying());
  // A one-shot would play on top of the current clip. A count of 0 shows that the first request
  // was replaced and not mixed in.
  EXPECT_EQ(sound().audioSource->oneShotCount(), 0u);
}

TEST_F(Sounds, CreationSetsTheTargetFrameRateAndEmptyListsAreSilent) {
  loadGamePlay({});
  EXPECT_EQ(world->time().targetFrameRate(), 60);
  sound().levelStartAudioClip.clear();
  // Silences whatever the scene's start began, so the check below sees just what
  // PlayLeveStartSound does with an empty list.
  sound().audioSource->Stop();
  sound().PlayLeveStartSound();
  EXPECT_FALSE(sound().audioSource->isPlaying());
}

TEST_F(Sounds, WaitAndDisableHidesAfterTheLastActivation) {
  loadGamePlay({});
  engine::GameObject& warning = *hud().warningNotifier;
  warning.setActive(true);
  advance(0.3f);
  warning.setActive(false);
  warning.setActive(true);
  // Now 0.7 s after the first activation but 0.4 s after the second. The 0.15 s further down makes
  // 0.55 s, so the delay lies between those two and counts from the latest activation.
  advance(0.4f);
  EXPECT_TRUE(warning.activeSelf()) << "a new activation restarts the countdown";
  // The countdown runs in scaled time: a full second at scale 0 adds nothing to it.
  world->time().setTimeScale(0);
  advance(1.0f);
  EXPECT_TRUE(warning.activeSelf());
  world->time().setTimeScale(1);
  advance(0.15f);
  EXPECT_FALSE(warning.activeSelf());
}

// ---- rewarded videos ---------------------------------------------------------------------

class Rewards : public LevelFixture {
 protected:
  // Ads objects as the start-up scene has them: controller, dispatcher and the video network's
  // wrapper, over the simulated networks (a 3 s video; no video at all without `withVideo`).
  void addAds(bool withVideo = true) {
    sim = &engine::SimulatedAdNetworks::install(
        *world, {1, withVideo ? engine::AdFillOverride::All : engine::AdFillOverride::None});
    engine::SimulatedNetwork video;
    // Shorter than the one second that addAds waits at its end, so a video is loaded when it
    // returns.
    video.loadSeconds = 0.5f;
    video.videoSeconds = 3;
    // From one second on the video can be closed before its end. The tests that skip wait 1.1 s
    // before they press the button.
    video.closeAfterSeconds = 1;
    sim->configure(engine::SimulatedNetworkId::VideoAds, video);
    engine::GameObject& ads = world->createObject("Ads");
    ads.addComponent<game::RewardedAdsController>();
    ads.addComponent<game::Data_Valdrin>();
    ads.addComponent<game::VideoAds_Valdrin>();
    engine::Ads::of(*world).videoAds().initialize("test", false);
    advance(1.0f);  // the placements fill
  }
  // The assertion returns from this helper alone, which avoids the null button; the calling test
  // is marked failed but runs on.
  void pressAdButton() {
    ASSERT_NE(sim->fullScreenButton(), nullptr);
    sim->fullScreenButton()->onClick.invoke();
  }
  // Not owned. It is null until addAds has run, so addAds comes first in each test that uses it.
  engine::SimulatedAdNetworks* sim = nullptr;
};

TEST_F(Rewards, AWatchedVideoRevivesEvenWhileTimeStandsStill) {
  addAds();
  loadGamePlay({&levelTemplate(5)});
  // 500 is far above the vehicle's 100 health. The death opens the revive offer and stops time.
  vehicle().ApplyDamage(500, {});
  ASSERT_EQ(world->time().timeScale(), 0.0f);
  hud().ReviveBtnClick();
  EXPECT_EQ(prefs().adWatched(), 1);
  EXPECT_TRUE(sim->fullScreenShowing());
  // 2.9 s is just short of the 3 s video and the next 0.2 s carry it past the end. The time scale
  // is 0 throughout, so the video has to run on unscaled time.
  advance(2.9f);
  EXPECT_TRUE(state().isRevivePanelEnabled());
  advance(0.2f);
  EXPECT_FALSE(state().isRevivePanelEnabled());
  EXPECT_EQ(vehicle().health, 100.0f);
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  EXPECT_TRUE(capture->contains("The ad was successfully shown."));
  EXPECT_TRUE(capture->contains("Reward Received"));
  EXPECT_TRUE(capture->contains("toast: Reward hase added"));
}

TEST_F(Rewards, ClosingEarlyGrantsNothing) {
  addAds();
  loadGamePlay({&levelTemplate(5)});
  vehicle().ApplyDamage(500, {});
  hud().ReviveBtnClick();
  advance(1.1f);
  EXPECT_TRUE(sim->fullScreenRewardPending());
  pressAdButton();  // "Skip"
  // The skipped video had 1.9 s left. Waiting 5 s would bring out a reward that still arrived at
  // its planned end.
  advance(5.0f);
  EXPECT_FALSE(sim->fullScreenShowing());
  EXPECT_TRUE(state().isRevivePanelEnabled());
  EXPECT_TRUE(capture->contains("The ad was skipped before reaching the end."));
  EXPECT_TRUE(capture->contains("toast: try again to get reward"));
  EXPECT_FALSE(capture->contains("Reward Received"));
  EXPECT_EQ(prefs().adWatched(), 0) << "the request is over";
}

// The revive offer's dial runs out while the revive's video is on screen: the offer waits for
// the video, which revives when watched to its end and declines when skipped.
TEST_F(Rewards, TheReviveDialWaitsForTheRevivesVideo) {
  addAds();
  loadGamePlay({&levelTemplate(5)});
  auto& dial = hud().revivePannel->addComponent<game::NoReviveOnAnimator>();
  // The watched pass comes first because it revives the player, who can then be killed again. The
  // skipped pass fails the level and so has to be the last.
  for (bool watch : {true, false}) {
    vehicle().ApplyDamage(500, {});
    ASSERT_TRUE(state().isRevivePanelEnabled());
    hud().ReviveBtnClick();
    dial.NoReviveAfterTTime();  // the dial is empty before the video ends
    advance(1.1f);
    EXPECT_TRUE(state().isRevivePanelEnabled());
    EXPECT_FALSE(state().isLevelFailed());
    if (!watch) pressAdButton();  // skip
    // Watched: 1.1 + 2.0 = 3.1 s, past the 3 s video. Skipped: the button has already ended it, so
    // 0.2 s is enough for the refusal to arrive.
    advance(watch ? 2.0f : 0.2f);
    EXPECT_EQ(state().isLevelFailed(), !watch);
    EXPECT_FALSE(hud().revivePannel->activeSelf()) << (watch ? "revived" : "declined");
    // Closes an ad screen that is still up, so that the next pass can open its own.
    if (sim->fullScreenShowing()) pressAdButton();
    advance(1.0f);
  }
}

TEST_F(Rewards, NoVideoAvailableShowsTheToast) {
  addAds(false);
  loadGamePlay({&levelTemplate(5)});
  hud().Get3xRewardOnLevelWinBtnClick();
  EXPECT_EQ(prefs().adWatched(), 0) << "no video: nothing waits for a reward";
  EXPECT_TRUE(capture->contains("toast: Video ad not available at this time"));
}

TEST_F(Rewards, TheDispatcherCallsTheReceiverOfThePendingPurpose) {
  addAds();
  loadGamePlay({&levelTemplate(5)});
  struct Row {
    int purpose;
    int coinsAdded;
  };
  // Purpose 2 and 3 pay three times the level's reward (0 here: no kills) and count coins up.
  for (const Row r : {Row{0, 0}, Row{4, 0}}) {
    const int before = prefs().Coins();
    prefs().setAdWatched(r.purpose);
    capture->clear();
    game::Data_Valdrin::RewardedAdWatched(*world);
    EXPECT_TRUE(capture->contains("Reward Received")) << "purpose " << r.purpose;
    EXPECT_EQ(prefs().Coins(), before + r.coinsAdded);
  }
  controller().reward = 100;
  // Three times the reward of 100 goes on top of the 2400 coins of a fresh install, giving 2700.
  prefs().setAdWatched(3);
  game::Data_Valdrin::RewardedAdWatched(*world);
  EXPECT_EQ(prefs().Coins(), 2400 + 300);
}

TEST_F(Rewards, AVideoThatEndsAfterItsScreenIsGoneGrantsNothing) {
  addAds();
  loadGamePlay({&levelTemplate(5)});
  // The gameplay scene holds no main menu, so the reward has nobody to go to and is logged
  // instead.
  prefs().setAdWatched(game::RewardPurpose::MenuCoins);
  game::Data_Valdrin::RewardedAdWatched(*world);
  EXPECT_TRUE(capture->contains("reward 5 has no main menu to receive it"));
  // The HUD asked for a triple reward, then the level was left before the video ended.
  controller().reward = 100;
  prefs().setAdWatched(game::RewardPurpose::TripleRewardAfterWin);
  EXPECT_TRUE(world->scenes().loadScene("MainMenu"));
  frames(1);
  // Drops the earlier lines, so the next check can match only what this call writes.
  capture->clear();
  game::Data_Valdrin::RewardedAdWatched(*world);
  EXPECT_TRUE(capture->contains("reward 3 has no HUD to receive it"));
  // Still the starting balance: the 300 coins of the tripled reward were not paid.
  EXPECT_EQ(prefs().Coins(), 2400);
}

TEST_F(Rewards, TheMenusVideoPaysItsCoins) {
  addAds();
  // Registers a menu scene that holds the controller, before the scene is loaded. Without the
  // controller there would be nobody to ask for the video or to receive its coins.
  engine::WorldInternal::registerScene(world->scenes(), "MainMenu", [](engine::World& w) {
    auto& menu = w.createPrototype("Menu");
    menu.addComponent<game::MainMenuController>();
    return std::vector<engine::GameObject*>{&menu};
  });
  EXPECT_TRUE(world->scenes().loadScene("MainMenu"));
  frames(1);
  game::MainMenuController::Instance(*world)->ShowRewardedAd();
  EXPECT_EQ(prefs().adWatched(), 5);
  // Past the end of the 3 s video, and the request has no other step to wait for.
  advance(3.2f);
  EXPECT_EQ(prefs().Coins(), 2400 + 1100);
}

}  // namespace
