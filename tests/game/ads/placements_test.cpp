// Which interstitial a placement asks for, and in which order the networks are tried: the
// placement rules, the probe's verdict, the fall-through chain with its count, errors caught.
#include <gtest/gtest.h>

#include <thread>

#include "ads_fixture.h"
#include "game/state/game_state.h"
#include "support/udp_responder.h"

namespace {

using ads_testing::AdsFixture;
using ads_testing::Location;
using Strings = std::vector<std::string>;

class Placements : public AdsFixture {
 protected:
  // The asks and shows only (not the readiness polls of the wrappers' own requests).
  Strings chainOf(Location where) {
    takeCalls();
    auto& p = openPanel(where);
    lastCount = p.count();
    return takeCalls();
  }
  int32_t lastCount = -1;
};

TEST_F(Placements, TheFirstMainMenuPlacementShowsNothingAndLaterOnesShowTheFirstNetwork) {
  net.admobFills = true;
  addServices();
  EXPECT_EQ(chainOf(Location::MainMenu), Strings{});
  EXPECT_EQ(session().adsCount, 1);
  EXPECT_EQ(chainOf(Location::MainMenu), (Strings{"AdMob ready?", "AdMob show"}));
  ASSERT_EQ(ledger().shown.size(), 1u);
  EXPECT_EQ(ledger().shown[0].placement, "MainMenu");
  EXPECT_EQ(ledger().shown[0].network, "AdMob");
}

TEST_F(Placements, ASelectionPlacementBeforeTheMenuMakesTheMenuShowAnAd) {
  net.admobFills = true;
  addServices();
  EXPECT_EQ(chainOf(Location::Selection), (Strings{"AdMob ready?", "AdMob show"}));
  EXPECT_EQ(session().adsCount, 1);
  EXPECT_EQ(chainOf(Location::MainMenu), (Strings{"AdMob ready?", "AdMob show"}));
}

// A good answer applies the placement's rule (the pause panel asks the video network first); a
// slow one makes a single AdMob attempt with its fall-through; without a network nothing runs.
TEST_F(Placements, TheProbesVerdictDecidesBetweenTheRuleAndOneAdMobAttempt) {
  addServices();
  struct Row {
    engine::PingService::FixedAnswer answer;
    const char* firstCall;  // nullptr: no call at all
  };
  for (const Row& r : {Row{{true, 0}, "Video ready? video"}, Row{{true, 119}, "Video ready? video"},
                       Row{{true, 120}, "AdMob ready?"}, Row{{true, 500}, "AdMob ready?"},
                       Row{{false, 0}, nullptr}}) {
    ping().setFixedAnswer(r.answer);
    const Strings calls = chainOf(Location::Pause);
    if (!r.firstCall) {
      EXPECT_TRUE(calls.empty()) << "offline";
      continue;
    }
    ASSERT_FALSE(calls.empty()) << r.answer.milliseconds;
    EXPECT_EQ(calls[0], r.firstCall) << r.answer.milliseconds << " ms";
  }
}

TEST_F(Placements, WithEveryNetworkEmptyTheLevelEndTriesFourTimesAndStopsAtCountFour) {
  addServices();
  EXPECT_EQ(chainOf(Location::GameEnd),
            (Strings{"AdMob ready?", "AdMob ready?", "Video ready? video", "AppLovin ready?",
                     "AppLovin preload"}));
  EXPECT_EQ(lastCount, 4);
  EXPECT_EQ(world->settings().getInt("AdsShow", 0), 1);
  EXPECT_EQ(session().adsCount, 1);
}

TEST_F(Placements, TheRemoteOrderDecidesTheChainAndAnUnknownCodeEndsIt) {
  addServices();
  session().priority = {5, 0, 1, 2};
  EXPECT_EQ(chainOf(Location::GameEnd), Strings{});
  EXPECT_EQ(lastCount, 0);
  session().priority = {3, 2, 0, 1};
  net.appLovinReady = true;
  EXPECT_EQ(chainOf(Location::GameEnd), (Strings{"AppLovin ready?", "AppLovin show"}));
  EXPECT_EQ(lastCount, 0);
  net.appLovinReady = false;
  net.videoReady = true;
  EXPECT_EQ(chainOf(Location::GameEnd), (Strings{"AppLovin ready?", "AppLovin preload",
                                                 "Video ready? video", "Video show video"}));
  EXPECT_EQ(ledger().shown.back().network, "VideoAds");
}

TEST_F(Placements, TheSecondOfTwoPlacementsInOneFrameGetsNoAnswer) {
  addServices();
  takeCalls();
  openPanel(Location::Pause, false);
  openPanel(Location::Pause, false);
  frames(2);
  const Strings calls = takeCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Video ready? video"), 1);
  EXPECT_FALSE(probe->busy());
  EXPECT_FALSE(chainOf(Location::Pause).empty()) << "the next frame's placement is answered";
}

TEST_F(Placements, NoInterstitialWhileTheLevelIsInPlay) {
  addServices();
  auto& state = make("GameState").addComponent<game::GameStateHandler>();
  frames(1);
  EXPECT_EQ(chainOf(Location::Pause), Strings{});
  EXPECT_TRUE(capture->contains("ads: no interstitial in play (placement Pause)"));
  state.setGamePaused(true);
  EXPECT_FALSE(chainOf(Location::Pause).empty());
  state.setGamePaused(false);
  state.markCompleted();
  EXPECT_FALSE(chainOf(Location::GameEnd).empty());
}

TEST_F(Placements, NetworkErrorsAreLoggedAndGoNoFurther) {
  addServices();
  net.throwOnQuery = true;
  engine::GameObject& overlay = make("AdLoad");
  session().priority = {2, 2, 2, 2};
  auto& end = openPanel(Location::GameEnd, false);
  end.AdloadP = &overlay;
  frames(2);
  EXPECT_TRUE(capture->contains("video network down"));
  EXPECT_EQ(world->find("AdLoad"), nullptr) << "the video step's error removes the overlay";
  openPanel(Location::Pause);
  EXPECT_TRUE(capture->contains("ShowPauseAd: video network down"));
  session().adsCount = 1;
  openPanel(Location::MainMenu);
  EXPECT_TRUE(capture->contains("ShowMainMenuAd: the network is not initialised"));
}

// Game time: while the game stands still the probe's time-out does not run and only the ping's
// own answer ends it; once time runs again the time-out ends a probe that gets no answer.
TEST_F(Placements, TheProbeWaitsInGameTime) {
  addServices();
  ping().setFixedAnswer(std::nullopt);
  testing_support::UdpResponder silent(std::chrono::milliseconds(0), true);
  ping().setAddressOverride(silent.address());
  world->time().setTimeScale(0);
  openPanel(Location::Pause);
  const float before = probe->tempTime();  // at most the frame it was asked in
  EXPECT_LT(before, 0.02f);
  frames(300);
  EXPECT_TRUE(probe->busy());
  EXPECT_EQ(probe->tempTime(), before);
  world->time().setTimeScale(1);
  takeCalls();
  advance(1.1f);
  EXPECT_FALSE(probe->busy());
  const Strings late = takeCalls();
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(late[0], "AdMob ready?") << "timed out: the slow-connection path";

  testing_support::UdpResponder responder;
  ping().setAddressOverride(responder.address());
  world->time().setTimeScale(0);
  openPanel(Location::Pause, false);
  for (int i = 0; i < 500 && probe->busy(); ++i) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(probe->busy()) << "the answer ends the probe while time stands still";
  const Strings answered = takeCalls();
  ASSERT_FALSE(answered.empty());
  EXPECT_EQ(answered[0], "Video ready? video") << "a loopback answer is well under 120 ms";
}

}  // namespace
