/*
 * Plays three ad networks inside the engine: loads are answered after a delay, filled or refused
 * by seeded random rolls, and shown as views over the game. One Core, shared by three thin
 * backends, holds the ads, the settings and the single full-screen card. Backends change an ad's
 * state on the main thread; tick() then answers loads that are due, advances the card and erases
 * destroyed ads. Callbacks pass through the worker thread into the Ads service's queue, and tick()
 * waits for them, so the game gets them in the same frame's drain.
 */
#include "engine/ads/simulated_networks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "engine/ads/ad_views.h"
#include "engine/ads/event_worker.h"
#include "engine/audio/audio.h"
#include "engine/content/content_path.h"
#include "engine/core/random.h"
#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/ui/ui.h"

namespace engine {

LC_DEFINE_CLASS(SimulatedAdNetworkSettings)

const char* simulatedNetworkName(SimulatedNetworkId id) {
  switch (id) {
    case SimulatedNetworkId::AdMob: return "AdMob";
    case SimulatedNetworkId::AppLovin: return "AppLovin";
    case SimulatedNetworkId::VideoAds: return "VideoAds";
  }
  return "?";
}

void SimulatedNetwork::describe(ClassBuilder<SimulatedNetwork>& b) {
  // The numeric ranges here match the clamps in sanitized(), which also covers settings passed to
  // configure() from code. Change both together.
  b.field("fillRate", &SimulatedNetwork::fillRate)
      .range(0, 1)
      .field("loadSeconds", &SimulatedNetwork::loadSeconds)
      .range(0, 600)
      .field("errorRate", &SimulatedNetwork::errorRate)
      .range(0, 1)
      .field("noFillMessage", &SimulatedNetwork::noFillMessage)
      .maxCount(200)
      .field("errorMessage", &SimulatedNetwork::errorMessage)
      .maxCount(200)
      .field("closeAfterSeconds", &SimulatedNetwork::closeAfterSeconds)
      .range(0, 60)
      .field("videoSeconds", &SimulatedNetwork::videoSeconds)
      .range(0.1f, 600)
      .field("advertiser", &SimulatedNetwork::advertiser)
      .maxCount(100)
      .field("headline", &SimulatedNetwork::headline)
      .maxCount(100)
      .field("body", &SimulatedNetwork::body)
      .maxCount(400)
      .field("callToAction", &SimulatedNetwork::callToAction)
      .maxCount(40)
      .field("bannerPicture", &SimulatedNetwork::bannerPicture, contentFileOps())
      .field("fullScreenPicture", &SimulatedNetwork::fullScreenPicture, contentFileOps())
      .field("nativePicture", &SimulatedNetwork::nativePicture, contentFileOps())
      .field("iconPicture", &SimulatedNetwork::iconPicture, contentFileOps())
      .field("adChoicesPicture", &SimulatedNetwork::adChoicesPicture, contentFileOps());
}

namespace {

// Reward the simulated text-event network grants for a video watched to its end.
constexpr char kAppLovinReward[] = "REWARDAPPROVEDINFO|10|coins";
// An unfilled video placement asks again this long after its answer.
constexpr double kVideoRetrySeconds = 5;
// Once this many shows are recorded, later ones are left out; the earliest stay.
constexpr size_t kMaxShowsKept = 10000;

// NaN and both infinities give `lo`, so positive infinity does not become `hi`.
float clamped(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

SimulatedNetwork sanitized(SimulatedNetwork s) {
  s.fillRate = clamped(s.fillRate, 0, 1);
  s.errorRate = clamped(s.errorRate, 0, 1);
  s.loadSeconds = clamped(s.loadSeconds, 0, 600);
  s.closeAfterSeconds = clamped(s.closeAfterSeconds, 0, 60);
  s.videoSeconds = clamped(s.videoSeconds, 0.1f, 600);
  return s;
}

// A load goes Idle, Loading, then Loaded, or back to Idle when it is not filled. A full-screen ad
// goes on to Showing and Used; a banner stays Loaded while it is on screen. The video network goes
// straight back to Loading after an unfilled answer and after a show.
enum class AdState { Idle, Loading, Loaded, Showing, Used };

// One record serves all three networks. `events` is filled for AdMob's ads and the two native
// callbacks for native ones; AppLovin reports through the shared listener and the video network
// through the callback given to its show.
struct SimAd {
  AdId id = 0;
  SimulatedNetworkId network = SimulatedNetworkId::AdMob;
  AdFormat format = AdFormat::Interstitial;
  bool native = false;
  std::string unit;  // the video network's placement name
  AdSize size;
  AdPosition position = AdPosition::Bottom;
  AdEvents events;
  std::function<void(const NativeAdContent&)> nativeLoaded;
  std::function<void(const std::string&)> nativeFailed;
  AdState state = AdState::Idle;
  // A time on the now() clock, meaningful while the state is Loading.
  double dueAt = 0;
  bool hidden = false;
  // A mark, not a removal: tick() erases the record later, so pointers and references to it hold
  // until then.
  bool destroyed = false;
  BannerView banner;
};

}  // namespace

// ---- the shared state ---------------------------------------------------------------------------

struct SimulatedAdNetworks::Core final : AdBackendTicker,
                                         std::enable_shared_from_this<SimulatedAdNetworks::Core> {
  Core(World& w, SimulationOptions o) : world(w), options(o) {
    // Gives each network its own generator, so loads of one do not shift the rolls of another. The
    // multiplication wraps at 32 bits: with seed 0 the first two seeds are 0x9E3779B9 and
    // 0x3C6EF372.
    for (int i = 0; i < kSimulatedNetworkCount; ++i)
      random[static_cast<size_t>(i)].initState(o.seed ^
                                               (0x9E3779B9u * static_cast<uint32_t>(i + 1)));
  }

  World& world;
  SimulationOptions options;
  // Indexed by the network's enum value, as is `random`.
  std::array<SimulatedNetwork, kSimulatedNetworkCount> settings{};
  std::array<Random, kSimulatedNetworkCount> random;
  std::vector<std::unique_ptr<SimAd>> ads;  // in creation order, so answers come in order
  // Starts at 1, so the slots below that hold 0 match no ad.
  AdId nextId = 1;
  std::vector<SimulatedShow> shows;
  bool admobPausesAudio = false;
  std::function<void(const std::string&)> appLovinListener;
  AdId appLovinInterstitial = 0, appLovinRewarded = 0;
  std::map<std::string, AdId, std::less<>> videoPlacements;
  std::vector<std::pair<Ref<Button>, AdId>> callToActions;  // native ad of each button

  struct FullScreen {
    AdId ad = 0;
    bool rewarded = false;
    bool finished = false;  // a rewarded video watched to its end
    double startedAt = 0;
    bool audioWasPaused = false;
    // Set for the video network alone, and emptied once the result has been reported so that it
    // goes out one time.
    std::function<void(VideoShowResult)> videoDone;
    FullScreenView view;
  };
  // Holds a value exactly while a card is on screen; the backends test it to refuse a second one.
  std::optional<FullScreen> full;
  // Declared last: the thread starts after everything it may reach and stops first.
  EventWorker worker;

  SimulatedNetwork& of(SimulatedNetworkId id) { return settings[static_cast<size_t>(id)]; }
  // Load delays and countdowns share this real-time clock; game time appears just in the log line
  // of a show.
  double now() const { return world.time().realtimePrecise(); }
  // For calls from the game, to which a destroyed ad no longer exists.
  SimAd* find(AdId id) {
    SimAd* a = findAny(id);
    return a && !a->destroyed ? a : nullptr;
  }
  // Also an ad destroyed while on screen: it finishes its show and its events.
  SimAd* findAny(AdId id) {
    for (auto& a : ads)
      if (a->id == id) return a.get();
    return nullptr;
  }
  SimAd& add(SimulatedNetworkId network, AdFormat format) {
    auto ad = std::make_unique<SimAd>();
    ad->id = nextId++;
    ad->network = network;
    ad->format = format;
    ads.push_back(std::move(ad));
    // The ad lives on the heap, so this reference stays valid when the vector grows.
    return *ads.back();
  }
  /// Runs `fn` on the worker thread: SDK callbacks arrive from a thread of their own.
  void deliver(std::function<void()> fn) {
    // Empty callbacks stop here: calling an empty std::function throws, and an exception leaving
    // the worker thread would end the program.
    if (fn) worker.post(std::move(fn));
  }
  void event(const std::function<void()>& fn) {
    // The job gets its own copy of the callback, as the ad may be gone when the worker runs it.
    if (fn) deliver(fn);
  }
  void appLovinEvent(std::string text) {
    // The listener is copied on the main thread, so replacing it does not race with the worker;
    // events already posted go to the old one.
    if (appLovinListener) deliver([l = appLovinListener, text = std::move(text)] { l(text); });
  }

  void startLoad(SimAd& ad) {
    // A repeated load while one is running does not push its due time back. A Loaded ad is loaded
    // anew and is not ready until the next answer.
    if (ad.state == AdState::Loading || ad.state == AdState::Showing) return;
    ad.state = AdState::Loading;
    // With loadSeconds 2, a load at 10.0 s is due at 12.0 s. Even with 0 the answer waits for the
    // next tick and does not come inside the load call.
    ad.dueAt = now() + of(ad.network).loadSeconds;
  }
  bool fills(SimulatedNetworkId id) {
    // Every answer draws once, whatever the override, so the sequence stays the same.
    const float roll = random[static_cast<size_t>(id)].value();
    switch (options.fill) {
      case AdFillOverride::All: return true;
      case AdFillOverride::None: return false;
      case AdFillOverride::Content: break;
    }
    const float rate = of(id).fillRate;
    // The first test makes a rate of 1 fill whatever the roll is. With a rate of 0.8, a roll of
    // 0.79 fills and 0.8 does not.
    return rate >= 1 || roll < rate;
  }
  // Called for unfilled answers, with a roll of its own after the one in fills(). errorRate is
  // therefore the share of failures, not of all loads: at 0.25, a roll of 0.1 gives the error
  // message and 0.6 the no-fill one.
  std::string failure(SimulatedNetworkId id) {
    const float roll = random[static_cast<size_t>(id)].value();
    return roll < of(id).errorRate ? of(id).errorMessage : of(id).noFillMessage;
  }

  void answer(SimAd& ad);
  void answerNative(SimAd& ad, bool filled, const std::string& message);
  void showFullScreen(SimAd& ad, bool rewarded, std::function<void(VideoShowResult)> done);
  void pressFullScreenButton();
  void closeFullScreen(bool finished);
  void finishVideo();
  void tickFullScreen();
  void tick(World&) override;
  NativeAdContent nativeContent(const SimulatedNetwork& s) const;
};

// Settles a load that has come due: the roll decides the state first, then the outcome is reported
// in the manner of the ad's network.
void SimulatedAdNetworks::Core::answer(SimAd& ad) {
  const bool filled = fills(ad.network);
  const std::string message = filled ? std::string() : failure(ad.network);
  ad.state = filled ? AdState::Loaded : AdState::Idle;
  // Native ads belong to AdMob as well, so they have to leave before the switch, which would treat
  // them as banners.
  if (ad.native) return answerNative(ad, filled, message);
  switch (ad.network) {
    case SimulatedNetworkId::AdMob:
      if (filled) {
        event(ad.events.loaded);
        if (ad.format == AdFormat::Banner) {
          // A banner appears as soon as it is loaded, without a show call, unless hide() came
          // first.
          ad.banner.build(world, of(ad.network), ad.size, ad.position, ad.id);
          ad.banner.setVisible(!ad.hidden);
          // The click handler holds a weak pointer and an id. Core owns the banner, so a shared
          // pointer in its button could keep Core alive in a circle, and the ad may be destroyed
          // before a click arrives.
          std::weak_ptr<Core> weak = weak_from_this();
          const AdId id = ad.id;
          ad.banner.onClick([weak, id] {
            auto core = weak.lock();
            SimAd* a = core ? core->find(id) : nullptr;
            if (!a) return;
            core->world.log().info(fmt::format("ads: banner of {} clicked", a->unit));
            // A click is reported as a whole visit to the advertiser: opened, left the
            // application, closed, in that order.
            core->event(a->events.opened);
            core->event(a->events.leftApplication);
            core->event(a->events.closed);
          });
        }
      } else if (ad.events.failedToLoad) {
        deliver([fn = ad.events.failedToLoad, message] { fn(message); });
      }
      break;
    case SimulatedNetworkId::AppLovin:
      if (!filled)
        appLovinEvent("LOADFAILED");
      else
        appLovinEvent(ad.id == appLovinRewarded ? "LOADEDREWARDED" : "LOADEDINTER");
      break;
    case SimulatedNetworkId::VideoAds:
      if (!filled) {  // the network asks again by itself
        ad.state = AdState::Loading;
        // Staying in Loading with a new due time makes tick() ask again. With loadSeconds 2, a
        // refusal at 10 s is followed by another answer at 17 s; the placement is not ready in
        // between.
        ad.dueAt = now() + of(ad.network).loadSeconds + kVideoRetrySeconds;
      }
      break;
  }
}

NativeAdContent SimulatedAdNetworks::Core::nativeContent(const SimulatedNetwork& s) const {
  NativeAdContent c;
  // Without a picture the list stays empty, so it holds no blank path.
  if (!s.nativePicture.empty()) c.images.push_back(s.nativePicture);
  c.icon = s.iconPicture;
  c.headline = s.headline;
  c.callToAction = s.callToAction;
  c.body = s.body;
  c.adChoicesLogo = s.adChoicesPicture;
  c.advertiser = s.advertiser;
  return c;
}

// At most one of the two callbacks is posted. The content is built here and copied into the job,
// so the worker does not read settings the main thread may change.
void SimulatedAdNetworks::Core::answerNative(SimAd& ad, bool filled, const std::string& message) {
  if (filled && ad.nativeLoaded)
    deliver([fn = ad.nativeLoaded, content = nativeContent(of(ad.network))] { fn(content); });
  else if (!filled && ad.nativeFailed)
    deliver([fn = ad.nativeFailed, message] { fn(message); });
}

// Callers must have checked that the ad is Loaded and that no card is up, since `full` is
// overwritten here. `done` is empty for AdMob and AppLovin, which report through events.
void SimulatedAdNetworks::Core::showFullScreen(SimAd& ad, bool rewarded,
                                               std::function<void(VideoShowResult)> done) {
  ad.state = AdState::Showing;
  FullScreen f;
  f.ad = ad.id;
  f.rewarded = rewarded;
  f.startedAt = now();
  f.videoDone = std::move(done);
  // AppLovin and the video network pause the audio in any case, AdMob just when initialize() asked
  // for it.
  const bool pauses = ad.network != SimulatedNetworkId::AdMob || admobPausesAudio;
  if (AudioSystem* audio = world.findService<AudioSystem>(); audio && pauses) {
    // Has to be read before setPaused(true), which would hide the earlier state.
    f.audioWasPaused = audio->paused();
    audio->setPaused(true);
  }
  std::weak_ptr<Core> weak = weak_from_this();
  f.view.build(world, of(ad.network), rewarded, [weak] {
    if (auto core = weak.lock()) core->pressFullScreenButton();
  });
  // From here on the button and the tick can reach the card; tickFullScreen() below depends on it.
  full = std::move(f);
  if (shows.size() < kMaxShowsKept) shows.push_back({ad.network, ad.format, ad.unit});
  world.log().info(fmt::format(
      "ads: {} shows a {} ad ({}) at {:.2f} s of game time", simulatedNetworkName(ad.network),
      rewarded ? "rewarded" : "full-screen", ad.unit, world.time().timePrecise()));
  switch (ad.network) {
    case SimulatedNetworkId::AdMob: event(ad.events.opened); break;
    case SimulatedNetworkId::AppLovin:
      appLovinEvent(rewarded ? "VIDEOBEGAN" : "DISPLAYEDINTER");
      break;
    case SimulatedNetworkId::VideoAds: break;
  }
  // Sets the caption and the button now, so the card does not wait for the next tick to get them.
  tickFullScreen();
}

// Checks the countdown again instead of relying on the button's state. A finished video can be
// closed at once: with videoSeconds 3 and closeAfterSeconds 5, from 3 s on. The tiny 1e-9 keeps
// rounding from delaying the moment by a frame.
void SimulatedAdNetworks::Core::pressFullScreenButton() {
  if (!full) return;
  const double elapsed = now() - full->startedAt;
  SimAd* ad = findAny(full->ad);
  const float closeAfter = ad ? of(ad->network).closeAfterSeconds : 0;
  if (elapsed + 1e-9 < closeAfter && !full->finished) return;  // still counting down
  closeFullScreen(full->finished);
}

// Grants the reward while the card is still up. tickFullScreen() calls it with a card present and
// `finished` false; setting the flag first line keeps the reward to one per show.
void SimulatedAdNetworks::Core::finishVideo() {
  full->finished = true;
  SimAd* ad = findAny(full->ad);
  if (!ad) return;
  switch (ad->network) {
    case SimulatedNetworkId::AdMob:
      if (ad->events.earnedReward)
        deliver([fn = ad->events.earnedReward] { fn(AdReward{"coins", 1}); });
      break;
    case SimulatedNetworkId::AppLovin: appLovinEvent(kAppLovinReward); break;
    case SimulatedNetworkId::VideoAds:  // watched to its end: reported now, closing adds nothing
      if (full->videoDone)
        deliver([fn = std::move(full->videoDone)] { fn(VideoShowResult::Finished); });
      // A moved-from std::function has no guaranteed state, so it is emptied explicitly;
      // closeFullScreen() tests it to avoid reporting a second result.
      full->videoDone = nullptr;
      break;
  }
}

void SimulatedAdNetworks::Core::closeFullScreen(bool finished) {
  // The card is moved out and `full` cleared first, so the rest works on a local copy while Core
  // already counts as having no card.
  FullScreen f = std::move(*full);
  full.reset();
  f.view.destroy(world);
  if (AudioSystem* audio = world.findService<AudioSystem>())
    if (audio->paused() && !f.audioWasPaused) audio->setPaused(false);
  // findAny, because an ad destroyed during its show still has to send its closing events.
  SimAd* ad = findAny(f.ad);
  if (!ad) return;
  ad->state = AdState::Used;
  switch (ad->network) {
    case SimulatedNetworkId::AdMob: event(ad->events.closed); break;
    case SimulatedNetworkId::AppLovin:
      appLovinEvent(f.rewarded ? "VIDEOSTOPPED" : "HIDDENINTER");
      break;
    case SimulatedNetworkId::VideoAds:
      ad->state = AdState::Idle;
      startLoad(*ad);     // the placement fills again by itself
      if (f.videoDone) {  // not yet reported: an interstitial video, or a video skipped
        // Closing the "video" placement gives Finished. A rewarded video reaches this point when
        // it was left early, as finishVideo() has emptied the callback otherwise, so closing it 6
        // s into 15 gives Skipped.
        const VideoShowResult r =
            !f.rewarded || finished ? VideoShowResult::Finished : VideoShowResult::Skipped;
        deliver([fn = f.videoDone, r] { fn(r); });
      }
      break;
  }
}

// Runs once when the card opens and then on every tick, working out its whole appearance from the
// elapsed time.
void SimulatedAdNetworks::Core::tickFullScreen() {
  if (!full) return;
  SimAd* ad = findAny(full->ad);
  const SimulatedNetwork& s = of(ad ? ad->network : SimulatedNetworkId::AdMob);
  const double elapsed = now() - full->startedAt;
  // Comes before canPress and the caption, so the tick that ends the video already shows the
  // reward and frees the button.
  if (full->rewarded && !full->finished && elapsed + 1e-9 >= s.videoSeconds) finishVideo();
  const bool canPress = full->finished || elapsed + 1e-9 >= s.closeAfterSeconds;
  std::string caption;
  if (full->rewarded && !full->finished)
    caption = fmt::format("Reward in {}", static_cast<int>(std::ceil(s.videoSeconds - elapsed)));
  else if (full->rewarded)
    caption = "Reward earned";
  else if (!canPress)
    caption =
        fmt::format("Close in {}", static_cast<int>(std::ceil(s.closeAfterSeconds - elapsed)));
  // "Skip" closes without the reward. It can be pressed once closeAfterSeconds have passed, even
  // though the video is still running.
  const char* label = full->rewarded && !full->finished ? "Skip" : "X";
  full->view.update(world, caption, canPress, label);
}

// The order matters: loads are answered, the card moves on, banners follow the screen, and
// destroyed ads are erased after nothing above refers to them any more. The flush comes last to
// cover callbacks from all these steps.
void SimulatedAdNetworks::Core::tick(World&) {
  const double t = now();
  for (size_t i = 0; i < ads.size(); ++i) {  // answers may add ads: index, not iterator
    SimAd& ad = *ads[i];
    if (!ad.destroyed && ad.state == AdState::Loading && t + 1e-9 >= ad.dueAt) answer(ad);
  }
  tickFullScreen();
  for (auto& ad : ads)
    if (!ad->destroyed) ad->banner.layout(world);
  std::erase_if(ads, [&](const std::unique_ptr<SimAd>& a) {
    // An ad destroyed while its card is up stays until the card closes, as the closing needs its
    // network and events.
    return a->destroyed && (!full || full->ad != a->id);
  });
  // The callbacks waited for are the Ads service's wrappers, which just post to its queue, so no
  // game code runs during this wait.
  worker.flush();  // everything due is in the Ads service's queue before it drains
}

// ---- the three backends -------------------------------------------------------------------------

namespace {

using Core = SimulatedAdNetworks::Core;

// Turns AdMob's calls into changes of Core's ads and keeps no state of its own. Ids that are
// unknown or destroyed are ignored.
class SimulatedAdMob final : public AdMobBackend {
 public:
  explicit SimulatedAdMob(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  void initialize(const std::string& appId, bool pauseApp) override {
    core_->admobPausesAudio = pauseApp;
    core_->world.log().info(fmt::format("ads: AdMob initialised for {}", appId));
  }
  AdId create(AdFormat format, const std::string& unitId, const AdSize& size, AdPosition position,
              AdEvents events) override {
    SimAd& ad = core_->add(SimulatedNetworkId::AdMob, format);
    ad.unit = unitId;
    ad.size = size;
    ad.position = position;
    ad.events = std::move(events);
    return ad.id;
  }
  void load(AdId id, const AdRequest&) override {
    if (SimAd* ad = core_->find(id)) core_->startLoad(*ad);
  }
  bool isLoaded(AdId id) override {
    const SimAd* ad = core_->find(id);
    return ad && ad->state == AdState::Loaded;
  }
  void show(AdId id) override {
    SimAd* ad = core_->find(id);
    if (!ad) return;
    if (ad->format == AdFormat::Banner) {  // shown again after a hide
      // Clearing the flag also matters before the banner has loaded: answer() reads it when it
      // builds the view.
      ad->hidden = false;
      ad->banner.setVisible(true);
      return;
    }
    std::string why;
    if (ad->state != AdState::Loaded) why = "The ad is not ready.";
    // Checked second on purpose of precedence: when both reasons hold, this message is the one
    // reported.
    if (core_->full) why = "Another full-screen ad is showing.";
    if (!why.empty()) {
      if (ad->events.failedToShow) core_->deliver([fn = ad->events.failedToShow, why] { fn(why); });
      return;
    }
    core_->showFullScreen(*ad, ad->format == AdFormat::Rewarded, {});
  }
  void hide(AdId id) override {
    SimAd* ad = core_->find(id);
    if (!ad) return;
    ad->hidden = true;  // also keeps a banner still loading off the screen
    ad->banner.setVisible(false);
  }
  void destroy(AdId id) override {
    SimAd* ad = core_->find(id);
    if (!ad) return;
    // The banner leaves the screen now, while the record goes at the end of a later tick. A
    // full-screen card stays up until it is closed.
    ad->banner.destroy(core_->world);
    ad->destroyed = true;
  }
  AdId loadNative(const std::string& unitId, const AdRequest&,
                  std::function<void(const NativeAdContent&)> loaded,
                  std::function<void(const std::string&)> failed) override {
    // The format given here is not used for a native ad, because answer() branches on `native`
    // first.
    SimAd& ad = core_->add(SimulatedNetworkId::AdMob, AdFormat::Banner);
    ad.native = true;
    ad.unit = unitId;
    ad.nativeLoaded = std::move(loaded);
    ad.nativeFailed = std::move(failed);
    // A native ad has no separate load call; creating it starts the load.
    core_->startLoad(ad);
    return ad.id;
  }
  void registerCallToAction(AdId native, GameObject& clickable) override;
  void destroyNative(AdId native) override {
    if (SimAd* ad = core_->find(native)) ad->destroyed = true;
  }

 private:
  std::shared_ptr<Core> core_;
};

// Ties a button to a native ad through Core's list. The listener is added once per button and
// looks the ad up at click time, so registering another ad redirects it, and a click after
// destroyNative() does nothing.
void SimulatedAdMob::registerCallToAction(AdId native, GameObject& clickable) {
  auto* button = clickable.getComponent<Button>();
  if (!button) {
    core_->world.log().warning(
        fmt::format("ads: the native ad's call to action \"{}\" has no button", clickable.name()));
    return;
  }
  auto& list = core_->callToActions;
  std::erase_if(list, [](const auto& e) { return !e.first; });  // buttons gone with their scene
  // Adding a second listener instead would log each click twice.
  for (auto& [b, ad] : list)
    if (b.get() == button) {
      ad = native;  // one listener per button; it follows the ad registered last
      return;
    }
  list.emplace_back(button, native);
  std::weak_ptr<Core> weak = core_;
  Ref<Button> ref = button;
  button->onClick.addListener([weak, ref] {
    auto core = weak.lock();
    if (!core) return;
    for (const auto& [b, ad] : core->callToActions)
      if (b == ref && core->find(ad))
        core->world.log().info(fmt::format("ads: native ad of {} clicked",
                                           core->of(SimulatedNetworkId::AdMob).advertiser));
  });
}

// Keeps one interstitial and one rewarded ad in Core's two slots. Outcomes go to the listener as
// event texts, apart from a refused show, which is just logged.
class SimulatedAppLovin final : public AppLovinBackend {
 public:
  explicit SimulatedAppLovin(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  // Kept for the log line in initialize(), which tells whether there is a key but not the key
  // itself.
  void setSdkKey(const std::string& key) override { key_ = key; }
  void initialize() override {
    core_->world.log().info(
        fmt::format("ads: AppLovin initialised ({} key)", key_.empty() ? "no" : "with a"));
  }
  void setEventListener(std::function<void(const std::string&)> listener) override {
    core_->appLovinListener = std::move(listener);
  }
  void preloadInterstitial() override { load(core_->appLovinInterstitial, AdFormat::Interstitial); }
  bool hasPreloadedInterstitial() override {
    const SimAd* ad = core_->find(core_->appLovinInterstitial);
    return ad && ad->state == AdState::Loaded;
  }
  void showInterstitial() override { show(core_->appLovinInterstitial, false); }
  void loadRewardedInterstitial() override { load(core_->appLovinRewarded, AdFormat::Rewarded); }
  void showRewardedInterstitial() override { show(core_->appLovinRewarded, true); }

 private:
  // One ad of each kind at a time: a used or unanswered one is loaded again.
  void load(AdId& slot, AdFormat format) {
    // `slot` refers to Core's own field, so a new ad's id is stored there. An ad that is loading,
    // loaded or showing is left alone, which makes repeated preloads harmless.
    SimAd* ad = core_->find(slot);
    if (!ad || ad->state == AdState::Used) {
      // The used ad is marked and a fresh one takes its slot; the next tick erases the old record.
      if (ad) ad->destroyed = true;
      ad = &core_->add(SimulatedNetworkId::AppLovin, format);
      ad->unit = format == AdFormat::Rewarded ? "rewarded interstitial" : "interstitial";
      slot = ad->id;
    }
    if (ad->state == AdState::Idle) core_->startLoad(*ad);
  }
  void show(AdId slot, bool rewarded) {
    SimAd* ad = core_->find(slot);
    if (!ad || ad->state != AdState::Loaded || core_->full) {
      core_->world.log().warning("ads: AppLovin has no ad ready to show");
      return;
    }
    core_->showFullScreen(*ad, rewarded, {});
  }
  std::shared_ptr<Core> core_;
  std::string key_;
};

// Manages ads by placement name. The game does not ask for loads: naming a placement starts one,
// and Core starts the following ones after a refusal or a show.
class SimulatedVideoAds final : public VideoAdsBackend {
 public:
  explicit SimulatedVideoAds(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  void initialize(const std::string& gameId, bool testMode) override {
    core_->world.log().info(fmt::format("ads: video network initialised for game {}{}", gameId,
                                        testMode ? " (test)" : ""));
    initialized_ = true;
    // Loads the two standard placements ahead, so they can be ready before the game first asks.
    for (const char* p : {"video", "rewardedVideo"}) placement(p);
  }
  bool isReady(const std::string& name) override {
    if (!initialized_) return false;
    // Asking about a new name creates the placement and starts its load, so the first answer for
    // it is false.
    SimAd* ad = placement(name);
    return ad && ad->state == AdState::Loaded && !core_->full;
  }
  void show(const std::string& name, std::function<void(VideoShowResult)> done) override {
    // Covers a network not initialised, an ad not loaded, a refused name and another card on
    // screen. Past this check placement() cannot return null.
    if (!isReady(name)) {
      if (done) core_->deliver([done] { done(VideoShowResult::Failed); });
      return;
    }
    core_->showFullScreen(*placement(name), name == "rewardedVideo", std::move(done));
  }

 private:
  // A placement loads as soon as it is first named, and again after each show.
  SimAd* placement(const std::string& name) {
    const auto it = core_->videoPlacements.find(name);
    // Null if the ad was destroyed, which isReady() takes as not ready.
    if (it != core_->videoPlacements.end()) return core_->find(it->second);
    // A 17th name gets no ad: isReady() stays false for it and show() reports Failed.
    if (core_->videoPlacements.size() >= 16) return nullptr;  // names come from the game only
    SimAd& ad = core_->add(SimulatedNetworkId::VideoAds,
                           name == "rewardedVideo" ? AdFormat::Rewarded : AdFormat::Interstitial);
    ad.unit = name;
    core_->videoPlacements.emplace(name, ad.id);
    core_->startLoad(ad);
    return &ad;
  }
  std::shared_ptr<Core> core_;
  bool initialized_ = false;
};

// Lets the world's service registry own the simulation, one per world.
struct SimulationSlot {
  std::unique_ptr<SimulatedAdNetworks> simulation;
};

// Remembers the settings object in force. The Ref tests false once that object is gone, so a later
// one can take over.
struct SettingsSlot {
  Ref<SimulatedAdNetworkSettings> first;
};

}  // namespace

// ---- SimulatedAdNetworks ------------------------------------------------------------------------

SimulatedAdNetworks& SimulatedAdNetworks::install(World& world, SimulationOptions options) {
  // Shared by the three backends and the handle stored below, so it outlives the replacement of
  // any single one.
  auto core = std::make_shared<Core>(world, options);
  Ads& ads = Ads::of(world);
  ads.setAdMobBackend(std::make_unique<SimulatedAdMob>(core));
  ads.setAppLovinBackend(std::make_unique<SimulatedAppLovin>(core));
  ads.setVideoAdsBackend(std::make_unique<SimulatedVideoAds>(core));
  // The ticker is a plain pointer to Core. On a second install the old simulation is replaced
  // after this line, so the pointer moves to the new Core before the old one loses its last owner.
  ads.setTicker(core.get());
  auto& slot = world.service<SimulationSlot>();
  slot.simulation.reset(new SimulatedAdNetworks(std::move(core)));
  return *slot.simulation;
}

SimulatedAdNetworks* SimulatedAdNetworks::find(World& world) {
  const SimulationSlot* slot = world.findService<SimulationSlot>();
  return slot ? slot->simulation.get() : nullptr;
}

// Due times already set stay as they are, while a card on screen reads the new durations at its
// next tick.
void SimulatedAdNetworks::configure(SimulatedNetworkId id, const SimulatedNetwork& s) {
  core_->of(id) = sanitized(s);
}

const SimulatedNetwork& SimulatedAdNetworks::settings(SimulatedNetworkId id) const {
  return core_->of(id);
}

AdFillOverride SimulatedAdNetworks::fillOverride() const { return core_->options.fill; }

bool SimulatedAdNetworks::fullScreenShowing() const { return core_->full.has_value(); }

// Null without a card and also while the button is still counting down.
Button* SimulatedAdNetworks::fullScreenButton() const {
  return core_->full ? core_->full->view.pressableButton() : nullptr;
}

bool SimulatedAdNetworks::fullScreenRewardPending() const {
  return core_->full && core_->full->rewarded && !core_->full->finished;
}

const std::vector<SimulatedShow>& SimulatedAdNetworks::shows() const { return core_->shows; }

int SimulatedAdNetworks::visibleBanners() const {
  int n = 0;
  for (const auto& ad : core_->ads)
    if (!ad->destroyed && ad->banner.visible()) ++n;
  return n;
}

// ---- content settings ---------------------------------------------------------------------------

void SimulatedAdNetworkSettings::describe(ClassBuilder<SimulatedAdNetworkSettings>& b) {
  b.field("admob", &SimulatedAdNetworkSettings::admob)
      .field("appLovin", &SimulatedAdNetworkSettings::appLovin)
      .field("videoAds", &SimulatedAdNetworkSettings::videoAds);
}

void SimulatedAdNetworkSettings::onCreate() {
  // One set of ad services per game: a second one (a test screen's, after the start-up scene's)
  // goes with its whole object.
  Ref<SimulatedAdNetworkSettings>& first = world().service<SettingsSlot>().first;
  if (first && first.get() != this) {
    // This destroys the object the method runs on, so it must return without touching members.
    world().destroyNow(gameObject());
    return;
  }
  // Claimed even without a simulation installed, so the rule of one settings object holds there
  // too.
  first = this;
  SimulatedAdNetworks* sim = SimulatedAdNetworks::find(world());
  // Settings are applied at creation and not again, so install() has to run before the content
  // holding them is loaded.
  if (!sim) return;
  sim->configure(SimulatedNetworkId::AdMob, admob);
  sim->configure(SimulatedNetworkId::AppLovin, appLovin);
  sim->configure(SimulatedNetworkId::VideoAds, videoAds);
}

void registerAdsClasses(ClassRegistry& registry) { registry.add<SimulatedAdNetworkSettings>(); }

}  // namespace engine
