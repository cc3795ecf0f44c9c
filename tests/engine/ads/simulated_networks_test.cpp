// The ad clients over the simulated networks: answers after their latency with the seeded fill,
// callbacks from the worker thread handed to the main thread, full-screen ads that pause the
// audio and close only after their countdown, rewarded videos, banners kept across scenes.
#include <gtest/gtest.h>

#include <thread>

#include "engine/ads/ad_views.h"
#include "engine/ads/simulated_networks.h"
#include "engine/audio/audio.h"
#include "engine/scene/world_internal.h"
#include "support/world_fixture.h"

namespace {

using engine::AdFillOverride;
using engine::AdFormat;
using engine::SimulatedNetworkId;

// Drives the three ad clients against simulated networks in game time. install sets up the
// networks with short, known delays; make creates an ad whose callbacks append to events; a test
// then loads, advances the clock, shows, presses the close button and compares the recorded texts.
// The advances are chosen around the times set in install, so changing those can break the tests.
// install has to come first, since press and many checks go through sim. Separate tests cover
// banner geometry, the queue that brings callbacks to the main thread, and a world without
// networks.
class SimulatedAds : public testing_support::WorldFixture {
 protected:
  engine::SimulatedAdNetworks& install(AdFillOverride fill, uint32_t seed = 7) {
    sim = &engine::SimulatedAdNetworks::install(*world, {seed, fill});
    // A load answers after 0.5 s, the close button appears after 2 s and a rewarded video ends
    // after 4 s. The fill rate of one half matters under AdFillOverride::Content; with All and
    // None the override decides.
    engine::SimulatedNetwork s;
    s.loadSeconds = 0.5f;
    s.closeAfterSeconds = 2;
    s.videoSeconds = 4;
    s.fillRate = 0.5f;
    for (auto id :
         {SimulatedNetworkId::AdMob, SimulatedNetworkId::AppLovin, SimulatedNetworkId::VideoAds})
      sim->configure(id, s);
    return *sim;
  }
  engine::AdMobClient& admob() { return engine::Ads::of(*world).admob(); }
  // An ad whose events append to `events`, each with whether it ran on the main thread.
  engine::AdId make(AdFormat format) {
    engine::AdEvents e;
    // Each callback holds its own copy of note, so the copies outlive make. The suffix makes a
    // call from a wrong thread fail the exact comparisons of events.
    auto note = [this](std::string what) {
      events.push_back(what + (std::this_thread::get_id() == main ? "" : " (off the main thread)"));
    };
    e.loaded = [note] { note("loaded"); };
    e.failedToLoad = [note](const std::string& m) { note("failed: " + m); };
    e.opened = [note] { note("opened"); };
    e.closed = [note] { note("closed"); };
    e.earnedReward = [note](const engine::AdReward&) { note("reward"); };
    return admob().create(format, "unit", engine::AdSize::banner(), engine::AdPosition::Bottom,
                          std::move(e));
  }
  void press() {
    // ASSERT_NE returns from press alone: the calling test goes on, but the null button is not
    // dereferenced.
    ASSERT_NE(sim->fullScreenButton(), nullptr);
    sim->fullScreenButton()->onClick.invoke();
  }

  engine::SimulatedAdNetworks* sim = nullptr;
  std::vector<std::string> events;
  std::thread::id main = std::this_thread::get_id();
};

TEST_F(SimulatedAds, LoadsAnswerAfterTheirLatencyOnTheMainThread) {
  install(AdFillOverride::All);
  const engine::AdId ad = make(AdFormat::Interstitial);
  admob().load(ad, {});
  advance(0.45f);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(admob().isLoaded(ad));
  // 0.45 s and 0.1 s together pass the 0.5 s latency.
  advance(0.1f);
  EXPECT_EQ(events, std::vector<std::string>{"loaded"});
  EXPECT_TRUE(admob().isLoaded(ad));

  install(AdFillOverride::None);
  events.clear();
  const engine::AdId empty = make(AdFormat::Interstitial);
  admob().load(empty, {});
  advance(0.6f);
  EXPECT_EQ(events, std::vector<std::string>{"failed: No fill"});
  EXPECT_FALSE(admob().isLoaded(empty));
}

// The fill of a run is drawn from its seed: the same seed answers the same way every time.
TEST_F(SimulatedAds, TheSeedDecidesWhichLoadsFill) {
  // Installing again restarts the draws from the seed. Each of the 24 loads gets 0.55 s, enough
  // for its 0.5 s latency, and adds one digit, so a whole run becomes a string that can be
  // compared at once.
  auto answers = [&](uint32_t seed) {
    install(AdFillOverride::Content, seed);
    std::string out;
    for (int i = 0; i < 24; ++i) {
      const engine::AdId ad = make(AdFormat::Interstitial);
      admob().load(ad, {});
      advance(0.55f);
      out += admob().isLoaded(ad) ? '1' : '0';
    }
    return out;
  };
  const std::string first = answers(3);
  EXPECT_EQ(answers(3), first);
  EXPECT_NE(answers(4), first);
  EXPECT_NE(first.find('1'), std::string::npos);
  EXPECT_NE(first.find('0'), std::string::npos) << "half of them fill";
}

TEST_F(SimulatedAds, AnInterstitialPausesTheAudioAndClosesOnlyAfterItsCountdown) {
  engine::AudioSystem& audio = engine::AudioSystem::create(*world, {engine::AudioDeviceMode::None});
  install(AdFillOverride::All);
  admob().initialize("app", true);
  const engine::AdId ad = make(AdFormat::Interstitial);
  admob().load(ad, {});
  advance(0.6f);
  admob().show(ad);
  frames(1);
  EXPECT_TRUE(sim->fullScreenShowing());
  EXPECT_TRUE(audio.paused());
  EXPECT_EQ(events.back(), "opened");
  // 1.8 s is short of the 2 s countdown and 0.3 s more takes it past; the button is null until
  // then.
  advance(1.8f);
  EXPECT_EQ(sim->fullScreenButton(), nullptr) << "still counting down";
  advance(0.3f);
  press();
  frames(1);
  EXPECT_FALSE(sim->fullScreenShowing());
  EXPECT_FALSE(audio.paused());
  EXPECT_EQ(events.back(), "closed");
  EXPECT_FALSE(admob().isLoaded(ad)) << "an interstitial is shown once";
  ASSERT_EQ(sim->shows().size(), 1u);
  EXPECT_EQ(sim->shows()[0].network, SimulatedNetworkId::AdMob);
}

TEST_F(SimulatedAds, ARewardedVideoPaysAtItsEndAndNotWhenSkipped) {
  install(AdFillOverride::All);
  // At 2.1 s the close button is there but the 4 s video still runs, so pressing it gives up the
  // reward; at 4.1 s the reward is no longer pending. In both rounds "closed" must be the last
  // event, after any reward.
  for (bool skip : {true, false}) {
    events.clear();
    const engine::AdId ad = make(AdFormat::Rewarded);
    admob().load(ad, {});
    advance(0.6f);
    admob().show(ad);
    advance(skip ? 2.1f : 4.1f);
    EXPECT_EQ(sim->fullScreenRewardPending(), skip);
    press();
    frames(1);
    const bool paid = std::find(events.begin(), events.end(), "reward") != events.end();
    EXPECT_EQ(paid, !skip);
    EXPECT_EQ(events.back(), "closed");
  }
}

TEST_F(SimulatedAds, TheVideoNetworkReportsFinishedSkippedOrFailed) {
  install(AdFillOverride::All);
  engine::VideoAdsClient& video = engine::Ads::of(*world).videoAds();
  std::vector<engine::VideoShowResult> results;
  auto done = [&](engine::VideoShowResult r) { results.push_back(r); };
  video.show("rewardedVideo", done);  // not initialised: nothing is ready
  frames(1);
  // Initialising is enough to start filling the placement: no load call follows, yet it is ready
  // after 0.6 s.
  video.initialize("game", false);
  advance(0.6f);
  ASSERT_TRUE(video.isReady("rewardedVideo"));
  video.show("rewardedVideo", done);
  advance(4.1f);
  press();
  advance(0.6f);  // the placement fills again
  video.show("rewardedVideo", done);
  advance(2.1f);
  press();
  frames(1);
  EXPECT_EQ(results, (std::vector<engine::VideoShowResult>{engine::VideoShowResult::Failed,
                                                           engine::VideoShowResult::Finished,
                                                           engine::VideoShowResult::Skipped}));
}

TEST_F(SimulatedAds, TheTextEventNetworkSpeaksInEventTexts) {
  install(AdFillOverride::All);
  engine::AppLovinClient& net = engine::Ads::of(*world).appLovin();
  std::vector<std::string> texts;
  net.setEventListener([&](const std::string& t) { texts.push_back(t); });
  net.preloadInterstitial();
  EXPECT_FALSE(net.hasPreloadedInterstitial());
  advance(0.6f);
  EXPECT_TRUE(net.hasPreloadedInterstitial());
  net.showInterstitial();
  advance(2.1f);
  press();
  frames(1);
  EXPECT_EQ(texts, (std::vector<std::string>{"LOADEDINTER", "DISPLAYEDINTER", "HIDDENINTER"}));
}

TEST_F(SimulatedAds, ABannerShowsOnceLoadedAndStaysAcrossScenes) {
  install(AdFillOverride::All);
  engine::WorldInternal::registerScene(world->scenes(), "Other", [](engine::World& w) {
    return std::vector<engine::GameObject*>{&w.createPrototype("Thing")};
  });
  const engine::AdId banner = make(AdFormat::Banner);
  admob().load(banner, {});
  EXPECT_EQ(sim->visibleBanners(), 0);
  advance(0.6f);
  EXPECT_EQ(sim->visibleBanners(), 1) << "shown by the network once loaded";
  ASSERT_TRUE(world->scenes().loadScene("Other"));
  frames(2);
  EXPECT_EQ(sim->visibleBanners(), 1);
  admob().hide(banner);
  EXPECT_EQ(sim->visibleBanners(), 0);
  admob().destroy(banner);
  frames(1);
  EXPECT_EQ(world->find("SimulatedBanner"), nullptr);
}

TEST(BannerRects, SizeTimesScaleAtItsPositionInTheSafeArea) {
  struct Row {
    engine::AdSize size;
    engine::AdPosition position;
    float dpi;
    engine::SafeArea safe;
    engine::Rect expected;
  };
  const engine::SafeArea none{};
  // The screen is 1280 by 720 with y counted upward from the bottom. At 192 dpi the scale is 192 /
  // 96 = 2, so a 320 by 50 banner becomes 640 by 100 and sits at x = 1280 - 640 = 640, y = 720 -
  // 100 = 620. The smart banner takes the full safe width of 1200 and touches the safe top, so its
  // y is 700 - 50 = 650.
  for (const Row& r : {
           Row{engine::AdSize::banner(),
               engine::AdPosition::Bottom,
               96,
               none,
               {{480, 0}, {320, 50}}},
           Row{engine::AdSize::banner(),
               engine::AdPosition::TopRight,
               192,
               none,
               {{640, 620}, {640, 100}}},
           Row{engine::AdSize::smartBanner(),
               engine::AdPosition::Top,
               96,
               {40, 0, 1200, 700},
               {{40, 650}, {1200, 50}}},
           Row{engine::AdSize::anchoredAdaptive(1280),
               engine::AdPosition::BottomLeft,
               96,
               none,
               {{0, 0}, {1280, 90}}},
           Row{engine::AdSize::mediumRectangle(),
               engine::AdPosition::Center,
               96,
               none,
               {{490, 235}, {300, 250}}},
       }) {
    EXPECT_EQ(engine::bannerPixelRect(r.size, r.position, 1280, 720, r.dpi, r.safe), r.expected)
        << static_cast<int>(r.position);
  }
  // Height is not proportional to width: 500 gives 75, while 320 gives 50 and 1280 in the table
  // gives 90.
  EXPECT_EQ(engine::AdSize::anchoredAdaptive(320).height, 50);
  EXPECT_EQ(engine::AdSize::anchoredAdaptive(500).height, 75);
  // A dpi of 0 counts as scale 1; 288 / 96 gives 3.
  EXPECT_FLOAT_EQ(engine::adDisplayScale(0), 1);
  EXPECT_FLOAT_EQ(engine::adDisplayScale(288), 3);
}

// Whatever thread a backend calls back from, the game sees the call at the next frame on the
// main thread; a callback that outlives the service is dropped.
TEST(AdsQueue, CallbacksFromOtherThreadsRunAtTheDrainOnTheMainThread) {
  // Held by pointer so that the test can destroy the world while wrapped still exists.
  auto world = std::make_unique<engine::World>();
  engine::Ads& ads = engine::Ads::of(*world);
  const std::thread::id main = std::this_thread::get_id();
  // Plain variables are enough only as long as the callbacks run on one thread, in the drain;
  // running them on a and b would be a data race.
  int calls = 0;
  bool offMain = false;
  std::function<void(int)> wrapped = ads.onMainThread(std::function<void(int)>([&](int v) {
    calls += v;
    offMain |= std::this_thread::get_id() != main;
  }));
  std::thread a([&] {
    for (int i = 0; i < 100; ++i) wrapped(1);
  });
  std::thread b([&] {
    for (int i = 0; i < 100; ++i) wrapped(1);
  });
  // Joining first puts all 200 calls in the queue before the frame, so one drain must run them
  // all.
  a.join();
  b.join();
  EXPECT_EQ(calls, 0) << "nothing runs before the frame";
  world->runFrame(1.0f / 60);
  EXPECT_EQ(calls, 200);
  EXPECT_FALSE(offMain);
  world.reset();
  wrapped(1);  // the service is gone: dropped
  EXPECT_EQ(calls, 200);
}

TEST(AdsWithoutBackends, LoadsFailAndNothingIsReady) {
  engine::World world;
  engine::Ads& ads = engine::Ads::of(world);
  std::string failure;
  engine::AdEvents e;
  e.failedToLoad = [&](const std::string& m) { failure = m; };
  const engine::AdId ad = ads.admob().create(AdFormat::Interstitial, "u", {}, {}, std::move(e));
  ads.admob().load(ad, {});
  world.runFrame(1.0f / 60);
  EXPECT_EQ(failure, "no ad network is installed");
  EXPECT_FALSE(ads.admob().isLoaded(ad));
  EXPECT_FALSE(ads.appLovin().hasPreloadedInterstitial());
  EXPECT_FALSE(ads.videoAds().isReady("video"));
}

// A second set of ad services (a test screen's, loaded after the start-up scene's) goes with its
// whole object; the first set's settings stay in force.
TEST_F(SimulatedAds, ASecondSetOfSettingsRemovesItsObject) {
  install(AdFillOverride::Content);
  auto addSet = [&](const char* name, float fill) {
    engine::GameObject& o = world->createObject(name);
    // Inactive while it is put together, so that the fill rate is already set when the object
    // becomes active.
    o.setActive(false);
    o.addComponent<engine::SimulatedAdNetworkSettings>().admob.fillRate = fill;
    o.addComponent<engine::Canvas>();  // stands for the services that come after it
    o.setActive(true);
  };
  addSet("First", 0.25f);
  addSet("Second", 0.75f);
  frames(1);
  EXPECT_NE(world->find("First"), nullptr);
  EXPECT_EQ(world->find("Second"), nullptr);
  // 0.25 replaces the 0.5 from install, so the first set was applied, and the 0.75 of the second
  // did not take over.
  EXPECT_FLOAT_EQ(sim->settings(SimulatedNetworkId::AdMob).fillRate, 0.25f);
}

}  // namespace
