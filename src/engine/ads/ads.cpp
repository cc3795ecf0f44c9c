/*
 * Passes the game's ad calls to the installed backends and brings their callbacks back to the main
 * thread. Callbacks are wrapped before a backend sees them: a wrapped one posts its work to the
 * shared queue, and beginFrame() runs that work after the ticker. Without a backend, loads and
 * video shows report their failure through the same queue, so the game gets its answer at a later
 * drain and not inside its own call.
 */
#include "engine/ads/ads.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr char kNoNetwork[] = "no ad network is installed";
}  // namespace

// The height is 15% of the width, rounded and held to 50..90: 320 gives 48 and so 50, 400 gives
// 60, 728 gives 109 and so 90. A negative width counts as 0.
AdSize AdSize::anchoredAdaptive(int32_t width) {
  // The height grows with the width, within what a banner may take of a screen.
  const int32_t w = std::max<int32_t>(width, 0);
  const int32_t h = std::clamp<int32_t>(static_cast<int32_t>(std::lround(w * 0.15)), 50, 90);
  return {w, h, Kind::Adaptive};
}

// Not finite or up to 96 dpi gives 1, so an unknown density leaves sizes unscaled; 240 dpi gives
// 2.5, and from 768 dpi on the scale stays at 8.
float adDisplayScale(float dpi) {
  if (!std::isfinite(dpi) || dpi <= 96.0f) return 1.0f;
  return std::min(dpi / 96.0f, 8.0f);
}

// ---- MainThreadQueue ----------------------------------------------------------------------------

void MainThreadQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
}

size_t MainThreadQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // The batch is taken under the lock but run without it. A callback may post again, which would
    // deadlock on this mutex if it were still held; such work lands in pending_ and waits for the
    // next drain.
    batch.swap(pending_);
  }
  for (auto& work : batch) work();
  return batch.size();
}

size_t MainThreadQueue::size() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

// ---- Ads ----------------------------------------------------------------------------------------

Ads& Ads::of(World& world) {
  if (Ads* ads = world.findService<Ads>()) return *ads;
  auto ads = std::make_shared<Ads>(world);
  world.setService(ads);
  world.addSubsystem(*ads);
  return *ads;
}

Ads::Ads(World& world) : world_(world) {}

Ads::~Ads() {
  // The backends go first: their threads must not post into a queue that is gone (the queue is
  // shared with every wrapped callback, so a late post is dropped, not lost memory).
  admob_.backend_.reset();
  appLovin_.backend_.reset();
  videoAds_.backend_.reset();
  world_.removeSubsystem(*this);
}

// The ticker goes first so that callbacks it causes are already queued and run in this same frame.
void Ads::beginFrame(World& world) {
  if (ticker_) ticker_->tick(world);
  queue_->drain();
}

// ---- AdMobClient --------------------------------------------------------------------------------

namespace {

// An empty callback stays empty, so a backend can still test for it. A field added to AdEvents has
// to be added here too, or backends will receive it empty.
AdEvents onMainThread(Ads& ads, AdEvents e) {
  AdEvents out;
  out.loaded = ads.onMainThread(std::move(e.loaded));
  out.failedToLoad = ads.onMainThread(std::move(e.failedToLoad));
  out.opened = ads.onMainThread(std::move(e.opened));
  out.failedToShow = ads.onMainThread(std::move(e.failedToShow));
  out.closed = ads.onMainThread(std::move(e.closed));
  out.leftApplication = ads.onMainThread(std::move(e.leftApplication));
  out.earnedReward = ads.onMainThread(std::move(e.earnedReward));
  return out;
}

}  // namespace

void AdMobClient::initialize(const std::string& appId, bool pauseAppWhileFullScreen) {
  if (backend_) backend_->initialize(appId, pauseAppWhileFullScreen);
}

AdId AdMobClient::create(AdFormat format, const std::string& unitId, const AdSize& size,
                         AdPosition position, AdEvents events) {
  AdEvents wrapped = onMainThread(ads_, std::move(events));
  if (backend_) return backend_->create(format, unitId, size, position, std::move(wrapped));
  // Ids start at 1 because 0 means no ad. The events are kept so that load() can report the
  // failure.
  const AdId id = nextUnbacked_++;
  unbacked_.emplace_back(id, std::move(wrapped));
  return id;
}

void AdMobClient::load(AdId ad, const AdRequest& request) {
  if (backend_) {
    backend_->load(ad, request);
    return;
  }
  // The wrapped callback just posts, so a game callback that creates or destroys ads cannot change
  // this list during the loop.
  for (auto& [id, events] : unbacked_)
    if (id == ad && events.failedToLoad) events.failedToLoad(kNoNetwork);
}

bool AdMobClient::isLoaded(AdId ad) { return backend_ && ad != 0 && backend_->isLoaded(ad); }

void AdMobClient::show(AdId ad) {
  if (backend_) backend_->show(ad);
}

void AdMobClient::hide(AdId ad) {
  if (backend_) backend_->hide(ad);
}

void AdMobClient::destroy(AdId ad) {
  if (backend_) {
    backend_->destroy(ad);
    return;
  }
  // A failure already posted carries its own copy of the callback and still arrives.
  std::erase_if(unbacked_, [ad](const auto& entry) { return entry.first == ad; });
}

AdId AdMobClient::loadNative(const std::string& unitId, const AdRequest& request,
                             std::function<void(const NativeAdContent&)> loaded,
                             std::function<void(const std::string&)> failed) {
  auto onLoaded = ads_.onMainThread(std::move(loaded));
  auto onFailed = ads_.onMainThread(std::move(failed));
  if (backend_)
    return backend_->loadNative(unitId, request, std::move(onLoaded), std::move(onFailed));
  // Posted like a backend's answer: the caller has the returned 0 before its callback runs.
  if (onFailed) onFailed(kNoNetwork);
  return 0;
}

void AdMobClient::registerCallToAction(AdId native, GameObject& clickable) {
  if (backend_) backend_->registerCallToAction(native, clickable);
}

void AdMobClient::destroyNative(AdId native) {
  if (backend_) backend_->destroyNative(native);
}

// ---- AppLovinClient -----------------------------------------------------------------------------

void AppLovinClient::setSdkKey(const std::string& key) {
  if (backend_) backend_->setSdkKey(key);
}

void AppLovinClient::initialize() {
  if (backend_) backend_->initialize();
}

void AppLovinClient::setEventListener(std::function<void(const std::string& event)> listener) {
  // The client keeps no copy, so a listener set while there is no backend is not handed to one
  // installed later.
  if (backend_) backend_->setEventListener(ads_.onMainThread(std::move(listener)));
}

void AppLovinClient::preloadInterstitial() {
  if (backend_) backend_->preloadInterstitial();
}

bool AppLovinClient::hasPreloadedInterstitial() {
  return backend_ && backend_->hasPreloadedInterstitial();
}

void AppLovinClient::showInterstitial() {
  if (backend_) backend_->showInterstitial();
}

void AppLovinClient::loadRewardedInterstitial() {
  if (backend_) backend_->loadRewardedInterstitial();
}

void AppLovinClient::showRewardedInterstitial() {
  if (backend_) backend_->showRewardedInterstitial();
}

// ---- VideoAdsClient -----------------------------------------------------------------------------

void VideoAdsClient::initialize(const std::string& gameId, bool testMode) {
  if (backend_) backend_->initialize(gameId, testMode);
}

bool VideoAdsClient::isReady(const std::string& placement) {
  return backend_ && backend_->isReady(placement);
}

void VideoAdsClient::show(const std::string& placement, std::function<void(VideoShowResult)> done) {
  auto wrapped = ads_.onMainThread(std::move(done));
  if (backend_) {
    backend_->show(placement, std::move(wrapped));
    return;
  }
  // The result is queued, so `done` does not run inside show().
  if (wrapped) wrapped(VideoShowResult::Failed);
}

}  // namespace engine
