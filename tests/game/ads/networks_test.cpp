// The network wrappers and rewards: which network a rewarded request uses, one reward per video
// whatever the network reports and from whichever thread, the text-event network's reward and
// audio events, the native panel's one request at a time, the banner's adaptive width.
#include <gtest/gtest.h>

#include <thread>

#include "ads_fixture.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_screens.h"
#include "game/ads/native_ads.h"
#include "game/state/player_prefs.h"

namespace {

using ads_testing::AdsFixture;
using ads_testing::RecordingReceiver;
using game::RewardPurpose;

// Drives the ad services over the recording fakes and checks what reaches the networks, the reward
// receivers, the ledger and the screen. In the rewarded tests SetUp() starts every service and
// registers one receiver for three purposes; a test then asks for a video, fires the network's
// callback itself and runs a frame, since callbacks reach the game only then. The purpose stored
// in the player prefs links a request to its reward, and 0 means that none waits. takeCalls()
// empties the log, so it is called just before the step being measured. The later tests cover the
// native panel, the banner width and the layout scaling.
class Rewarded : public AdsFixture {
 protected:
  void SetUp() override {
    // Has to come before the loop, which looks up the Data_Valdrin component that this call adds.
    services = &addServices();
    // The receiver lives as long as the services' dispatcher.
    for (RewardPurpose p :
         {RewardPurpose::Revive, RewardPurpose::TripleRewardAfterWin, RewardPurpose::MenuCoins})
      world->service<game::RewardReceivers>().add(p, *services->getComponent<game::Data_Valdrin>(),
                                                  receiver);
  }
  void ask(RewardPurpose p) { game::RewardedAdsController::AskForRewardedVideo(*world, p); }
  int32_t pending() { return game::PlayerPrefsHandler(*world).adWatched(); }
  // Looks up the newest rewarded ad on each call, so after a reload it gives the callbacks of the
  // new ad and not of the failed one.
  const engine::AdEvents& rewardedEvents() {
    return net.events[net.latest(engine::AdFormat::Rewarded)];
  }

  engine::GameObject* services = nullptr;
  RecordingReceiver receiver;
};

TEST_F(Rewarded, TheFirstNetworksLoadedVideoComesBeforeTheVideoNetwork) {
  net.videoReady = true;
  game::AdMob_Valdrin::CreateAndLoadRewardedAd(*world);  // with nothing loaded first
  // Drops the calls made by start-up and by the load, so that the comparison below holds the
  // request alone.
  takeCalls();
  ask(RewardPurpose::Revive);
  // AdMob is asked first and has nothing, so the request falls through to the video network, which
  // is ready.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"AdMob ready?", "Video ready? rewardedVideo",
                                                   "Video show rewardedVideo"}));
  // Must be set before the next line: the fake decides at load time whether an ad is loaded.
  net.admobFills = true;
  game::AdMob_Valdrin::CreateAndLoadRewardedAd(*world);
  takeCalls();
  ask(RewardPurpose::Revive);
  const auto calls = takeCalls();
  EXPECT_EQ(calls.back(), "AdMob show rewarded");
  // The video network is still ready here, so this shows that it was passed over, not that it had
  // nothing to offer.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Video show rewardedVideo"), 0);
}

TEST_F(Rewarded, AFirstNetworkVideoThatFailedToLoadIsAskedForAgain) {
  // The request left open by start-up: admobFills is off, so it is neither loaded nor reported as
  // failed.
  const engine::AdId first = net.latest(engine::AdFormat::Rewarded);
  ask(RewardPurpose::Revive);
  EXPECT_EQ(net.latest(engine::AdFormat::Rewarded), first) << "still loading: no new request";
  rewardedEvents().failedToLoad("No fill");
  // The failure reaches the game in this frame; until then the ad still counts as loading and an
  // ask would not replace it.
  frames(1);
  // Set before the ask, so that the replacement it requests is loaded at once and a following ask
  // can show it.
  net.admobFills = true;
  ask(RewardPurpose::Revive);
  const engine::AdId second = net.latest(engine::AdFormat::Rewarded);
  EXPECT_NE(second, first);
  ask(RewardPurpose::Revive);
  EXPECT_EQ(takeCalls().back(), "AdMob show rewarded");
}

TEST_F(Rewarded, AVideoPaysOnceHoweverOftenItsRewardIsReported) {
  net.admobFills = true;
  game::AdMob_Valdrin::CreateAndLoadRewardedAd(*world);
  ask(RewardPurpose::TripleRewardAfterWin);
  // The stored number is the purpose itself, here 3 for TripleRewardAfterWin, and it stays until
  // the video pays or ends unpaid.
  EXPECT_EQ(pending(), 3);
  rewardedEvents().earnedReward({"coins", 1});
  rewardedEvents().earnedReward({"coins", 1});  // the network reports twice
  // Both reports are handled in this one frame. The first pays and sets the pending purpose back
  // to 0, so the second finds nothing to pay.
  frames(1);
  EXPECT_EQ(receiver.paid, std::vector<RewardPurpose>{RewardPurpose::TripleRewardAfterWin});
  EXPECT_EQ(pending(), 0);
  EXPECT_TRUE(capture->contains("toast: Reward hase added"));
  // A stray report later, with no request waiting, pays nothing.
  rewardedEvents().earnedReward({"coins", 1});
  frames(1);
  EXPECT_EQ(receiver.paid.size(), 1u);
  // One entry after three reports: neither the repeat nor the stray one is recorded. The assertion
  // also guards the index on the next line.
  ASSERT_EQ(ledger().rewards.size(), 1u);
  EXPECT_EQ(ledger().rewards[0].network, "AdMob");
}

TEST_F(Rewarded, ReportsFromOtherThreadsPayOnceOnTheMainThread) {
  net.admobFills = true;
  game::AdMob_Valdrin::CreateAndLoadRewardedAd(*world);
  ask(RewardPurpose::MenuCoins);
  // Copied on the main thread, so the two reporting threads never touch the fake's map of
  // callbacks.
  auto report = rewardedEvents().earnedReward;
  const std::thread::id main = std::this_thread::get_id();
  bool offMain = false;
  struct Watch : game::RewardReceiver {
    void OnRewardEarned(RewardPurpose) override {
      ++paid;
      *offMain |= std::this_thread::get_id() != main;
    }
    int paid = 0;
    bool* offMain;
    std::thread::id main;
  } watch;
  watch.offMain = &offMain;
  watch.main = main;
  world->service<game::RewardReceivers>().add(RewardPurpose::MenuCoins,
                                              *services->getComponent<game::Data_Valdrin>(), watch);
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) report({"coins", 1});
  });
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) report({"coins", 1});
  });
  // Both threads are joined before the first check, so all 40 reports have been made while paid is
  // still 0. The single frame that follows has to turn them into one payment.
  a.join();
  b.join();
  EXPECT_EQ(watch.paid, 0) << "nothing before the frame";
  frames(1);
  EXPECT_EQ(watch.paid, 1);
  EXPECT_FALSE(offMain);
}

TEST_F(Rewarded, AVideoThatEndsUnpaidLeavesNothingPending) {
  // AdMob has nothing loaded because admobFills is off, so each ask below ends at the video
  // network.
  net.videoReady = true;
  for (auto result : {engine::VideoShowResult::Skipped, engine::VideoShowResult::Failed}) {
    ask(RewardPurpose::Revive);
    ASSERT_TRUE(net.videoDone);
    net.videoDone(result);
    // The result is handled in this frame, not inside the callback, so the pending purpose can
    // only be checked afterwards.
    frames(1);
    EXPECT_EQ(pending(), 0);
  }
  EXPECT_TRUE(capture->contains("toast: try again to get reward"));
  EXPECT_TRUE(capture->contains("toast: The ad failed to load"));
  // With neither network ready the request is dropped during the ask itself: pending is 0 without
  // a frame in between.
  net.videoReady = false;
  ask(RewardPurpose::Revive);
  EXPECT_EQ(pending(), 0);
  EXPECT_TRUE(capture->contains("toast: Video ad not available at this time"));
  EXPECT_TRUE(receiver.paid.empty());
}

// The text-event network's reward: "REWARDAPPROVEDINFO|amount|currency". Anything less, or an
// amount that is not a number, is an error and pays nothing; a good one pays the pending
// purpose once and notes "a".
TEST_F(Rewarded, TheTextEventNetworksRewardTextPaysOnlyWhenWhole) {
  // A null error means that the row expects no error message.
  struct Row {
    const char* text;
    bool pays;
    const char* error;
  };
  // The rows cut the text short one part at a time, then spoil the amount: a word, a number too
  // large to represent (1e999) and an empty field all count as not a number. A fraction such as
  // 2.5 is accepted.
  for (const Row& r : {Row{"REWARDAPPROVEDINFO", false, "the reward event has no amount"},
                       Row{"REWARDAPPROVEDINFO|10", false, "the reward event has no currency"},
                       Row{"REWARDAPPROVEDINFO|ten|coins", false, "amount is not a number"},
                       Row{"REWARDAPPROVEDINFO|1e999|coins", false, "amount is not a number"},
                       Row{"REWARDAPPROVEDINFO||coins", false, "amount is not a number"},
                       Row{"REWARDAPPROVEDINFO|2.5|coins", true, nullptr}}) {
    // Payments, log and note are cleared for each row, so a row cannot pass on what an earlier one
    // left behind.
    receiver.paid.clear();
    capture->clear();
    world->settings().setString("a", "");
    // Sets the waiting request directly, without a video, so only the event text decides whether
    // the row pays.
    game::PlayerPrefsHandler(*world).setAdWatched(RewardPurpose::Revive);
    net.appLovinListener(r.text);
    frames(1);
    EXPECT_EQ(receiver.paid.size(), r.pays ? 1u : 0u) << r.text;
    // Expected for the refused texts too: the note shows that the event arrived, not that it paid.
    EXPECT_EQ(world->settings().getString("a", ""), "rewarded ad is called") << r.text;
    if (r.error) {
      EXPECT_TRUE(capture->containsFragment(r.error)) << r.text;
    }
  }
  game::PlayerPrefsHandler(*world).setAdWatched(0);
  net.appLovinListener("REWARDAPPROVEDINFO|10|coins");  // no request waits: a stray event
  frames(1);
  // The one payment is that of the last row, 2.5 coins; the stray event has added nothing although
  // its text is whole.
  EXPECT_EQ(receiver.paid.size(), 1u);
  std::string error;
  // All three parts are present, yet a first part of 5000 characters is refused.
  EXPECT_FALSE(game::parseRewardApprovedInfo(std::string(5000, 'x') + "|1|c", error));
}

TEST_F(Rewarded, TheTextEventNetworkSilencesTheGameWhileItsAdPlays) {
  engine::AudioSystem& audio = engine::AudioSystem::create(*world, {engine::AudioDeviceMode::None});
  // A value other than full volume, so that a restore to 1 instead of to the earlier level would
  // be noticed.
  audio.setVolume(0.8f);
  for (const char* shown : {"DISPLAYEDINTER", "VIDEOBEGAN"}) {
    takeCalls();
    net.appLovinListener(shown);
    frames(1);
    EXPECT_EQ(audio.volume(), 0.0f) << shown;
    // Each start of an ad also asks for the next one, exactly once.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"AppLovin preload"});
    // Each start event is paired with its own end event. The std::string makes this a comparison
    // of text and not of pointers.
    net.appLovinListener(shown == std::string("VIDEOBEGAN") ? "VIDEOSTOPPED" : "HIDDENINTER");
    frames(1);
    EXPECT_EQ(audio.volume(), 0.8f) << "restored to what it was";
  }
  ping().setFixedAnswer(engine::PingService::FixedAnswer{false, 0});
  net.appLovinListener("DISPLAYEDINTER");
  frames(1);
  EXPECT_EQ(audio.volume(), 0.8f) << "without a network every event is ignored";
}

TEST_F(Rewarded, LoadFailuresReloadAtMostAHundredTimesBetweenMenuVisits) {
  // Start-up may already have loaded ads, so only the difference is counted.
  const int before = net.rewardedLoads;
  // All 150 failures are handled in the one frame below: the first 100 each ask for a reload and
  // the other 50 are dropped, with count() stopping at 100.
  for (int i = 0; i < 150; ++i) net.appLovinListener("LOADFAILED");
  frames(1);
  EXPECT_EQ(net.rewardedLoads - before, 100);
  EXPECT_EQ(lovin->count(), 100);
}

// Starts no services by itself, unlike Rewarded, because the banner test below needs to set a
// field before its services wake.
class NativePanel : public AdsFixture {};

TEST_F(NativePanel, OneRequestAtATimeAndTheAdFillsThePanel) {
  addServices();
  engine::GameObject& root = make("NativeAd");
  engine::GameObject& panel = make("Panel", &root.transform());
  engine::GameObject& install = make("Install", &panel.transform());
  install.addComponent<engine::Button>();
  auto& cta = make("Label", &install.transform()).addComponent<engine::Text>();
  auto& headline = make("Headline", &panel.transform()).addComponent<engine::Text>();
  auto& picture = make("Picture", &panel.transform()).addComponent<engine::RawImage>();
  // Kept inactive while the fields are filled in, because the component sends its request as soon
  // as it is enabled.
  root.setActive(false);
  auto& native = root.addComponent<game::Native_AdsController>();
  native.nativePanel = &panel;
  native.text_btn = &cta;
  native.headline = &headline;
  native.mainImage = &picture;
  takeCalls();
  root.setActive(true);
  // Hiding the panel does not cancel the request, so the next activation must find it still open
  // and send no second one.
  root.setActive(false);
  root.setActive(true);  // enabled again while the first request is under way
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"AdMob native"});
  EXPECT_FALSE(panel.activeSelf());
  engine::NativeAdContent ad;
  ad.images = {"pictures/ads/admob_native.png"};
  ad.headline = "Race the sunset";
  ad.callToAction = "Install";
  // Entry 0 is the first request and first is its success callback.
  net.nativeRequests[0].first(ad);
  frames(2);
  EXPECT_EQ(native.adStatus(), game::Native_AdsController::AdStatus::Loaded);
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_EQ(headline.text, "Race the sunset");
  EXPECT_EQ(cta.text, "Install");
  EXPECT_EQ(picture.texture, "pictures/ads/admob_native.png");
  // The click is registered on the object that has the Button, not on the Label below it that
  // shows the text.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"AdMob call to action Install"});
  root.setActive(false);
  root.setActive(true);
  // Two and not three: the activation during the open request was not counted as a request.
  EXPECT_EQ(native.requestsSent(), 2) << "a loaded panel asks for a fresh ad when shown again";
  net.nativeRequests[1].second("No fill");
  frames(1);
  EXPECT_EQ(native.adStatus(), game::Native_AdsController::AdStatus::Failed);
}

// The width is that of the safe area, or of the whole screen if the safe area is empty, divided by
// dpi / 96. For the last row that is 2301 / (288 / 96) = 767, for the one before it 2400 / 2 =
// 1200.
TEST(AdaptiveBanner, TheSafeAreasWidthOverTheDisplayScale) {
  struct Row {
    engine::Screen screen;
    int32_t width;
  };
  auto screen = [](int w, float dpi, float safeWidth) {
    engine::Screen s;
    s.width = w;
    s.dpi = dpi;
    // A width of 0 gives height 0 as well, which makes the safe area empty.
    s.safeArea = {0, 0, safeWidth, safeWidth > 0 ? 700.0f : 0.0f};
    return s;
  };
  for (const Row& r : {Row{screen(1280, 96, 0), 1280}, Row{screen(1280, 96, 1100), 1100},
                       Row{screen(2400, 192, 0), 1200}, Row{screen(2400, 288, 2301), 767}})
    EXPECT_EQ(game::AdMob_Valdrin::adaptiveWidth(r.screen), r.width);
  EXPECT_EQ(game::adSizeOf(game::BannerSize::Adaptive, 1280),
            engine::AdSize::anchoredAdaptive(1280));
  EXPECT_EQ(game::adPositionOf(game::BannerPosition::Bottom), engine::AdPosition::Bottom);
  EXPECT_EQ(game::adPositionOf(game::BannerPosition::Top), engine::AdPosition::Top);
  EXPECT_EQ(static_cast<int>(game::adPositionOf(game::BannerPosition::Center)), 6);
}

TEST_F(NativePanel, AnAdaptiveBannerLogsTheWidthItAsksFor) {
  // Empties the safe area, so the width comes from the screen.
  world->service<engine::Screen>().safeArea = {};
  engine::GameObject& o = make("AdServices");
  // Inactive until bannerSize is set; otherwise the components would wake with the default size.
  o.setActive(false);
  o.addComponent<game::AdsIds_Valdrin>().bannerSize = game::BannerSize::Adaptive;
  o.addComponent<game::AdMob_Valdrin>();
  o.setActive(true);
  frames(1);
  EXPECT_TRUE(capture->contains("requesting width: 1280"));
}

TEST(ScalingHelpers, ReferenceLayoutToScreenAndBack) {
  engine::World world;
  // The results follow from a 1280 by 720 reference layout: 1920 / 1280 and 1080 / 720 are both
  // 1.5, so 640 becomes 960 and 360 becomes 540. The getR functions divide by the same factor.
  world.service<engine::Screen>() = {1920, 1080};
  using A = game::AppController_Valdrin;
  EXPECT_FLOAT_EQ(A::getMWidth(world, 640), 960);
  EXPECT_FLOAT_EQ(A::getMHeight(world, 360), 540);
  EXPECT_FLOAT_EQ(A::getRWidth(world, 960), 640);
  EXPECT_FLOAT_EQ(A::getRHeight(world, 540), 360);
  engine::GameObject& a = world.createObject("a");
  engine::GameObject& b = world.createObject("b");
  // The third entry is an empty reference, which has to be skipped without disturbing the other
  // two.
  A::ButtonsOff({&a, &b, {}}, false);
  EXPECT_FALSE(a.activeSelf());
  EXPECT_FALSE(b.activeSelf());
}

}  // namespace
