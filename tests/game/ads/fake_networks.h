// Recording fakes of the three networks' backends: what the game asked, in order, and switches
// for what each network has ready. Tests fire the networks' callbacks themselves (they reach the
// game on the next frame, through the Ads service, as any backend's do).
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ads/ads.h"

namespace ads_testing {

// Lets tests play three ad networks by hand: one plain record holds the call log, the readiness
// switches and the callbacks the game handed over. The three backend classes keep no state of
// their own; they hold a reference to the record and read or write it, so it must stay alive while
// they are being called. installFakes() gives the backends to the world's Ads service. A test then
// sets switches, lets the game run, reads the log and fires a stored callback.
struct FakeNetworks {
  std::vector<std::string> calls;  // "AdMob show 3", "AppLovin preload", "Video ready video"...
  // AdMob
  std::map<engine::AdId, engine::AdEvents> events;
  std::map<engine::AdId, engine::AdFormat> formats;
  std::map<engine::AdId, bool> loaded;
  // Read when an ad is loaded, not when it is queried, so turning it on does nothing for ads
  // requested earlier.
  bool admobFills = false;    // every new interstitial and rewarded ad counts as loaded
  // The queries throw before they write to the log, so a failed query leaves no entry in calls.
  bool throwOnQuery = false;  // the readiness queries raise an error
  // Starts at 1 because latest() uses 0 for "no such ad".
  engine::AdId nextId = 1;
  std::vector<std::pair<std::function<void(const engine::NativeAdContent&)>,
                        std::function<void(const std::string&)>>>
      nativeRequests;
  // AppLovin
  bool appLovinReady = false;
  std::function<void(const std::string&)> appLovinListener;
  int rewardedLoads = 0;
  // Video
  bool videoReady = false;
  std::function<void(engine::VideoShowResult)> videoDone;

  // The map runs in ascending id order and ids only grow, so the last match is the newest: with
  // rewarded ads 2 and 5 it returns 5. Destroyed ads still count, since destroy() removes nothing.
  engine::AdId latest(engine::AdFormat f) const {
    engine::AdId id = 0;
    for (const auto& [k, v] : formats)
      if (v == f) id = k;
    return id;
  }
};

class FakeAdMob final : public engine::AdMobBackend {
 public:
  explicit FakeAdMob(FakeNetworks& n) : n_(n) {}
  void initialize(const std::string&, bool) override { n_.calls.push_back("AdMob initialise"); }
  engine::AdId create(engine::AdFormat f, const std::string&, const engine::AdSize&,
                      engine::AdPosition, engine::AdEvents e) override {
    const engine::AdId id = n_.nextId++;
    n_.events[id] = std::move(e);
    n_.formats[id] = f;
    return id;
  }
  // Not logged, so tests that compare the whole log see only queries, shows and native requests
  // from this network. A banner never counts as loaded.
  void load(engine::AdId id, const engine::AdRequest&) override {
    n_.loaded[id] = n_.admobFills && n_.formats[id] != engine::AdFormat::Banner;
  }
  bool isLoaded(engine::AdId id) override {
    if (n_.throwOnQuery) throw std::runtime_error("the network is not initialised");
    n_.calls.push_back("AdMob ready?");
    return n_.loaded[id];
  }
  void show(engine::AdId id) override {
    n_.calls.push_back(n_.formats[id] == engine::AdFormat::Rewarded ? "AdMob show rewarded"
                                                                    : "AdMob show");
    // Showing uses the ad up: isLoaded() answers false until the id is loaded again.
    n_.loaded[id] = false;
  }
  void hide(engine::AdId) override {}
  void destroy(engine::AdId) override {}
  engine::AdId loadNative(const std::string&, const engine::AdRequest&,
                          std::function<void(const engine::NativeAdContent&)> ok,
                          std::function<void(const std::string&)> failed) override {
    n_.calls.push_back("AdMob native");
    // Neither callback runs here. A test picks a request by its index, in order of asking, and
    // calls first for success or second for failure.
    n_.nativeRequests.emplace_back(std::move(ok), std::move(failed));
    // Takes an id from the shared counter but records no format, so latest() never returns a
    // native ad.
    return n_.nextId++;
  }
  void registerCallToAction(engine::AdId, engine::GameObject& o) override {
    n_.calls.push_back("AdMob call to action " + o.name());
  }
  void destroyNative(engine::AdId) override {}

 private:
  FakeNetworks& n_;
};

class FakeAppLovin final : public engine::AppLovinBackend {
 public:
  explicit FakeAppLovin(FakeNetworks& n) : n_(n) {}
  void setSdkKey(const std::string&) override {}
  void initialize() override {}
  void setEventListener(std::function<void(const std::string&)> l) override {
    n_.appLovinListener = std::move(l);
  }
  void preloadInterstitial() override { n_.calls.push_back("AppLovin preload"); }
  bool hasPreloadedInterstitial() override {
    if (n_.throwOnQuery) throw std::runtime_error("no SDK key");
    n_.calls.push_back("AppLovin ready?");
    // Unlike an AdMob ad, this stays as the test set it; showing does not reset it.
    return n_.appLovinReady;
  }
  void showInterstitial() override { n_.calls.push_back("AppLovin show"); }
  // Counted instead of logged, which keeps reloads out of exact comparisons of calls.
  void loadRewardedInterstitial() override { ++n_.rewardedLoads; }
  void showRewardedInterstitial() override {}

 private:
  FakeNetworks& n_;
};

class FakeVideo final : public engine::VideoAdsBackend {
 public:
  explicit FakeVideo(FakeNetworks& n) : n_(n) {}
  void initialize(const std::string&, bool) override {}
  bool isReady(const std::string& p) override {
    if (n_.throwOnQuery) throw std::runtime_error("video network down");
    n_.calls.push_back("Video ready? " + p);
    return n_.videoReady;
  }
  void show(const std::string& p, std::function<void(engine::VideoShowResult)> done) override {
    n_.calls.push_back("Video show " + p);
    // Kept until the test decides how the video ended; the fake never reports a result by itself.
    n_.videoDone = std::move(done);
  }

 private:
  FakeNetworks& n_;
};

/// Installs the fakes into the world's Ads service.
inline void installFakes(engine::World& world, FakeNetworks& n) {
  engine::Ads& ads = engine::Ads::of(world);
  ads.setAdMobBackend(std::make_unique<FakeAdMob>(n));
  ads.setAppLovinBackend(std::make_unique<FakeAppLovin>(n));
  ads.setVideoAdsBackend(std::make_unique<FakeVideo>(n));
}

}  // namespace ads_testing
