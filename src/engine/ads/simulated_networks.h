// The simulated ad networks: backends of all three networks that fill loads at a configured rate
// after a configured latency, fail with error messages, and show their ads over the game as a
// real SDK would: a full-screen interstitial (the game's audio paused) that can be closed after a
// short countdown, a rewarded video that counts real seconds and can be skipped, a banner that
// stays on screen across scenes, and native ads for the game to lay out. Pictures are content
// pictures (tools/content/ads.py draws them).
//
// Repeatable: each network draws its fills from a generator of its own seeded from the run's
// seed, and every latency and countdown is counted on the world's unscaled clock (simulated time
// in headless runs). Callbacks are delivered from a worker thread of the simulation, as SDKs do;
// each frame the simulation waits until the worker has delivered what is due, so the Ads service
// hands the same events to the game on the same frame in every run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ads/ads.h"

namespace engine {

class Button;

/// The simulated networks, as their settings name them.
enum class SimulatedNetworkId : int32_t { AdMob = 0, AppLovin = 1, VideoAds = 2 };
inline constexpr int kSimulatedNetworkCount = 3;
const char* simulatedNetworkName(SimulatedNetworkId id);

/// How one simulated network behaves (a record in content).
struct SimulatedNetwork {
  LC_RECORD(SimulatedNetwork)
  static void describe(ClassBuilder<SimulatedNetwork>& b);
  float fillRate = 1;     // share of loads that get an ad, 0 to 1
  float loadSeconds = 1;  // from a load request to its answer (unscaled seconds)
  float errorRate = 0;    // share of unfilled loads that fail with errorMessage
  std::string noFillMessage = "No fill";
  std::string errorMessage = "Network error";
  float closeAfterSeconds = 3;  // full-screen ads: the countdown before they can be closed
  float videoSeconds = 10;      // rewarded videos: their length in real seconds
  std::string advertiser = "Sponsor";
  std::string headline = "Play now";
  std::string body;
  std::string callToAction = "Install";
  std::string bannerPicture;  // content pictures; an empty one draws a plain card
  std::string fullScreenPicture;
  std::string nativePicture;
  std::string iconPicture;
  std::string adChoicesPicture;
};

/// What the command line asks of every network's fill rate.
enum class AdFillOverride : int32_t { Content, All, None };

struct SimulationOptions {
  uint32_t seed = 5489u;
  AdFillOverride fill = AdFillOverride::Content;
};

/// What the simulation showed, for tests, the bot and the run's report.
struct SimulatedShow {
  SimulatedNetworkId network;
  AdFormat format;
  std::string unit;
};

class SimulatedAdNetworks {
 public:
  /// Installs the three simulated backends into the world's Ads service (replacing any) and
  /// returns the simulation, which lives as long as the backends.
  static SimulatedAdNetworks& install(World& world, SimulationOptions options);
  /// The world's simulation, or nullptr when none is installed.
  static SimulatedAdNetworks* find(World& world);

  /// Replaces a network's settings (values out of range are clamped); the command line's fill
  /// override still applies.
  void configure(SimulatedNetworkId id, const SimulatedNetwork& settings);
  const SimulatedNetwork& settings(SimulatedNetworkId id) const;
  AdFillOverride fillOverride() const;

  /// The full-screen ad on screen, if any, and its button (close or skip) while it can be
  /// pressed; nullptr otherwise.
  bool fullScreenShowing() const;
  Button* fullScreenButton() const;
  /// A rewarded video on screen that has not reached its end (its button skips it).
  bool fullScreenRewardPending() const;
  /// Every full-screen ad shown since the start, in order (at most 10000 kept).
  const std::vector<SimulatedShow>& shows() const;
  /// Banners on screen now.
  int visibleBanners() const;

  struct Core;  // the shared state of the three backends

 private:
  explicit SimulatedAdNetworks(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

/// Content's settings of the simulated networks: applied to the world's simulation (if one is
/// installed) when created. One per game, first on the object that holds the ad services: a
/// second one destroys its own object at creation (the services it came with are already there).
class SimulatedAdNetworkSettings final : public Component {
  LC_COMPONENT(SimulatedAdNetworkSettings)

 public:
  static void describe(ClassBuilder<SimulatedAdNetworkSettings>& b);
  void onCreate() override;

  SimulatedNetwork admob;
  SimulatedNetwork appLovin;
  SimulatedNetwork videoAds;
};

}  // namespace engine
