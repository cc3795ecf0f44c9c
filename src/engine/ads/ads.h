// Ad networks behind interfaces shaped like their SDKs' calls and events: the first network
// (banner, interstitial, rewarded and native ads), the text-event network and the video network.
// A backend does the work (an SDK binding, or the simulation in simulated_networks.h); the
// world's Ads service wraps every callback the game hands over so that, whichever thread the
// backend calls it from, the game sees it on the main thread at the start of the next frame:
//
//   engine::AdMobClient& admob = engine::Ads::of(world).admob();
//   engine::AdId ad = admob.create(engine::AdFormat::Interstitial, unitId, {}, {}, events);
//   admob.load(ad, {});          // events.loaded / events.failedToLoad arrive on a later frame
//   if (admob.isLoaded(ad)) admob.show(ad);
//
// A world without a backend installed fails every load with an error at the next frame, so no
// ad appears unless whoever runs the world asked for it. Calls come from the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/scene/world.h"

namespace engine {

/// Where a banner sits; numbered as the first network numbers its own positions.
enum class AdPosition : int32_t {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6
};

/// A banner's size in density-independent pixels (a pixel at the baseline density).
struct AdSize {
  enum class Kind : int32_t { Fixed, FullWidth, Adaptive };
  int32_t width = 320;
  int32_t height = 50;
  Kind kind = Kind::Fixed;

  static AdSize banner() { return {320, 50, Kind::Fixed}; }
  static AdSize mediumRectangle() { return {300, 250, Kind::Fixed}; }
  static AdSize iabBanner() { return {468, 60, Kind::Fixed}; }
  static AdSize leaderboard() { return {728, 90, Kind::Fixed}; }
  /// The screen's full width, 50 high.
  static AdSize smartBanner() { return {0, 50, Kind::FullWidth}; }
  /// An anchored banner `width` wide whose height follows the width (50 to 90).
  static AdSize anchoredAdaptive(int32_t width);
  friend bool operator==(const AdSize&, const AdSize&) = default;
};

/// Pixels per density-independent pixel on this screen: dots per inch over 96, never below 1.
float adDisplayScale(float dpi);

/// What a load asks for.
struct AdRequest {
  std::vector<std::string> testDevices;
};

/// A reward the network grants for a video watched to its end.
struct AdReward {
  std::string type;
  double amount = 0;
};

/// Callbacks of one ad; any may be empty. Delivered on the main thread by the Ads service.
struct AdEvents {
  std::function<void()> loaded;
  std::function<void(const std::string& message)> failedToLoad;
  std::function<void()> opened;
  std::function<void(const std::string& message)> failedToShow;
  std::function<void()> closed;
  std::function<void()> leftApplication;
  std::function<void(const AdReward& reward)> earnedReward;
};

enum class AdFormat : int32_t { Banner, Interstitial, Rewarded };

/// Identifies an ad object of the first network (0 is none).
using AdId = uint64_t;

/// The parts of a native ad the game lays out itself. Pictures are content picture paths.
struct NativeAdContent {
  std::vector<std::string> images;
  std::string icon, headline, callToAction, body, adChoicesLogo, advertiser;
};

/// How a video of the video network ended.
enum class VideoShowResult : int32_t { Finished, Skipped, Failed };

// ---- backends: what an SDK binding implements -----------------------------------------------
// Called on the main thread; their callbacks may be called from any thread, any number of times.

class AdMobBackend {
 public:
  virtual ~AdMobBackend() = default;
  virtual void initialize(const std::string& appId, bool pauseAppWhileFullScreen) = 0;
  /// A new ad object; `size` and `position` serve banners only.
  virtual AdId create(AdFormat format, const std::string& unitId, const AdSize& size,
                      AdPosition position, AdEvents events) = 0;
  virtual void load(AdId ad, const AdRequest& request) = 0;
  virtual bool isLoaded(AdId ad) = 0;
  virtual void show(AdId ad) = 0;
  virtual void hide(AdId ad) = 0;
  virtual void destroy(AdId ad) = 0;
  /// Loads one native ad; exactly one of the callbacks follows.
  virtual AdId loadNative(const std::string& unitId, const AdRequest& request,
                          std::function<void(const NativeAdContent&)> loaded,
                          std::function<void(const std::string& message)> failed) = 0;
  /// Makes `clickable` (an object with a button) the native ad's call to action.
  virtual void registerCallToAction(AdId native, GameObject& clickable) = 0;
  virtual void destroyNative(AdId native) = 0;
};

class AppLovinBackend {
 public:
  virtual ~AppLovinBackend() = default;
  virtual void setSdkKey(const std::string& key) = 0;
  virtual void initialize() = 0;
  /// Where the network's event texts go ("DISPLAYEDINTER", "REWARDAPPROVEDINFO|10|coins", ...).
  virtual void setEventListener(std::function<void(const std::string& event)> listener) = 0;
  virtual void preloadInterstitial() = 0;
  virtual bool hasPreloadedInterstitial() = 0;
  virtual void showInterstitial() = 0;
  virtual void loadRewardedInterstitial() = 0;
  virtual void showRewardedInterstitial() = 0;
};

class VideoAdsBackend {
 public:
  virtual ~VideoAdsBackend() = default;
  virtual void initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool isReady(const std::string& placement) = 0;
  virtual void show(const std::string& placement, std::function<void(VideoShowResult)> done) = 0;
};

// ---- the main-thread hand-over ------------------------------------------------------------------

/// Work posted from any thread, run on the main thread when drained. Thread-safe.
class MainThreadQueue {
 public:
  void post(std::function<void()> work);
  /// Runs what was posted before the call, in order; work posted meanwhile waits for the next
  /// drain. Returns how many ran.
  size_t drain();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

// ---- the clients the game calls ---------------------------------------------------------------

class Ads;

/// The first network. Without a backend every load fails with "no ad network is installed".
class AdMobClient {
 public:
  explicit AdMobClient(Ads& ads) : ads_(ads) {}
  void initialize(const std::string& appId, bool pauseAppWhileFullScreen);
  [[nodiscard]] AdId create(AdFormat format, const std::string& unitId, const AdSize& size,
                            AdPosition position, AdEvents events);
  void load(AdId ad, const AdRequest& request);
  bool isLoaded(AdId ad);
  void show(AdId ad);
  void hide(AdId ad);
  void destroy(AdId ad);
  [[nodiscard]] AdId loadNative(const std::string& unitId, const AdRequest& request,
                                std::function<void(const NativeAdContent&)> loaded,
                                std::function<void(const std::string&)> failed);
  void registerCallToAction(AdId native, GameObject& clickable);
  void destroyNative(AdId native);

 private:
  friend class Ads;
  Ads& ads_;
  std::unique_ptr<AdMobBackend> backend_;
  std::vector<std::pair<AdId, AdEvents>> unbacked_;  // ads made without a backend
  AdId nextUnbacked_ = 1;
};

/// The text-event network. Without a backend nothing is ever preloaded.
class AppLovinClient {
 public:
  explicit AppLovinClient(Ads& ads) : ads_(ads) {}
  void setSdkKey(const std::string& key);
  void initialize();
  void setEventListener(std::function<void(const std::string& event)> listener);
  void preloadInterstitial();
  bool hasPreloadedInterstitial();
  void showInterstitial();
  void loadRewardedInterstitial();
  void showRewardedInterstitial();

 private:
  friend class Ads;
  Ads& ads_;
  std::unique_ptr<AppLovinBackend> backend_;
};

/// The video network. Without a backend no placement is ever ready.
class VideoAdsClient {
 public:
  explicit VideoAdsClient(Ads& ads) : ads_(ads) {}
  void initialize(const std::string& gameId, bool testMode);
  bool isReady(const std::string& placement);
  void show(const std::string& placement, std::function<void(VideoShowResult)> done);

 private:
  friend class Ads;
  Ads& ads_;
  std::unique_ptr<VideoAdsBackend> backend_;
};

/// Per-frame work of a backend (the simulation's clock and views); runs before the drain.
class AdBackendTicker {
 public:
  virtual ~AdBackendTicker() = default;
  virtual void tick(World& world) = 0;
};

/// The world's ad service (a frame subsystem): the three clients and the main-thread queue,
/// drained in beginFrame.
class Ads final : public Subsystem {
 public:
  /// The world's service, created and registered on first use (with no backends).
  static Ads& of(World& world);
  explicit Ads(World& world);
  ~Ads() override;
  Ads(const Ads&) = delete;
  Ads& operator=(const Ads&) = delete;

  AdMobClient& admob() { return admob_; }
  AppLovinClient& appLovin() { return appLovin_; }
  VideoAdsClient& videoAds() { return videoAds_; }
  void setAdMobBackend(std::unique_ptr<AdMobBackend> backend) {
    admob_.backend_ = std::move(backend);
  }
  void setAppLovinBackend(std::unique_ptr<AppLovinBackend> backend) {
    appLovin_.backend_ = std::move(backend);
  }
  void setVideoAdsBackend(std::unique_ptr<VideoAdsBackend> backend) {
    videoAds_.backend_ = std::move(backend);
  }
  /// Called every frame before the drain; not owned (null to stop).
  void setTicker(AdBackendTicker* ticker) { ticker_ = ticker; }

  /// Wraps `fn` so that a call from any thread runs it on the main thread at the next drain.
  /// The wrapped callback may outlive the service: calls after that are dropped.
  template <class... Args>
  std::function<void(Args...)> onMainThread(std::function<void(Args...)> fn);
  MainThreadQueue& queue() { return *queue_; }
  World& world() { return world_; }

  void beginFrame(World& world) override;
  const char* profileName() const override { return "ads"; }

 private:
  World& world_;
  std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
  AdBackendTicker* ticker_ = nullptr;
  AdMobClient admob_{*this};
  AppLovinClient appLovin_{*this};
  VideoAdsClient videoAds_{*this};
};

template <class... Args>
std::function<void(Args...)> Ads::onMainThread(std::function<void(Args...)> fn) {
  if (!fn) return {};
  std::weak_ptr<MainThreadQueue> weak = queue_;
  return [weak, fn = std::move(fn)](Args... args) {
    if (auto q = weak.lock())
      q->post([fn, ... copies = std::decay_t<Args>(args)]() { fn(copies...); });
  };
}

/// Registers the ad module's component classes for content files.
void registerAdsClasses(ClassRegistry& registry);

}  // namespace engine
