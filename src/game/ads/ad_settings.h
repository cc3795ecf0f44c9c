// What the ad components share in a run (their "class-level" members, one set per world): the
// identifiers AdsIds_Valdrin hands to the network wrappers, the placement counter and network
// order, and a ledger of the ads shown and the rewards granted (for the bot's report).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ads/ads.h"

namespace game {

/// Where the banner sits (as the designer names it; mapped to the network's own numbering).
enum class BannerPosition : int32_t {
  Bottom = 0,
  Top = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6
};
enum class BannerSize : int32_t {
  Banner = 0,
  SmartBanner = 1,
  MediumRectangle = 2,
  IABBanner = 3,
  Leaderboard = 4,
  Adaptive = 5
};

/// The identifiers and keys of the build, handed over by AdsIds_Valdrin.
struct AdSettings {
  std::string appId, bannerID, interstitialID, rewardedAdID, nativeAdsID, sdkKey;
  std::string testDeviceId;
  BannerPosition bannerPosition = BannerPosition::Bottom;
  BannerSize bannerSize = BannerSize::Banner;
};

/// Network codes of the chain: 0 and 1 the first network, 2 the video network, 3 the
/// text-event network; any other code ends the chain.
inline constexpr int32_t kAdMobCode = 0, kAdMobCode2 = 1, kVideoCode = 2, kAppLovinCode = 3;

/// Placements served since launch, and the network order from the remote configuration.
struct AdsSession {
  int32_t adsCount = 0;
  std::array<int32_t, 4> priority{0, 1, 2, 3};  // AdPriority0..AdPriority3
};

/// What the ads did in this run, in order (at most kMaxEntries of each kept).
struct AdsLedger {
  static constexpr size_t kMaxEntries = 10000;
  struct Shown {
    std::string placement;  // "MainMenu", "Selection", "Pause", "GameEnd", or "Rewarded"
    std::string network;    // "AdMob", "VideoAds", "AppLovin"
  };
  struct Reward {
    int32_t purpose = 0;
    std::string network;
    bool granted = false;  // a receiver of the purpose was there and was paid
  };
  std::vector<Shown> shown;
  std::vector<Reward> rewards;
  void addShown(std::string placement, std::string network) {
    if (shown.size() < kMaxEntries) shown.push_back({std::move(placement), std::move(network)});
  }
  void addReward(int32_t purpose, std::string network, bool granted) {
    if (rewards.size() < kMaxEntries) rewards.push_back({purpose, std::move(network), granted});
  }
};

/// The network's position of a designer's banner position (the first two are swapped).
engine::AdPosition adPositionOf(BannerPosition position);
/// The network's size of a designer's banner size; `adaptiveWidth` serves Adaptive.
engine::AdSize adSizeOf(BannerSize size, int32_t adaptiveWidth);

}  // namespace game
