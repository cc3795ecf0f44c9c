// The ad services as the start-up scene has them, over recording fake networks, with a fixed
// probe answer, and helpers that open a panel carrying a placement.
#pragma once

#include "engine/audio/audio.h"
#include "engine/net/ping.h"
#include "fake_networks.h"
#include "game/ads/ad_placements.h"
#include "game/ads/admob.h"
#include "game/ads/network_wrappers.h"
#include "game/ads/rewarded_ads.h"
#include "support/world_fixture.h"

namespace ads_testing {

using Location = game::Adscaller_Valdrin::AdLocation;

class AdsFixture : public testing_support::WorldFixture {
 protected:
  AdsFixture() {
    installFakes(*world, net);
    ping().setFixedAnswer(engine::PingService::FixedAnswer{true, 30});
  }
  engine::PingService& ping() { return engine::PingService::of(*world); }
  game::AdsSession& session() { return game::AdsIds_Valdrin::session(*world); }
  const game::AdsLedger& ledger() { return world->service<game::AdsLedger>(); }

  /// The services object; its components start on the next frame.
  engine::GameObject& addServices() {
    engine::GameObject& o = make("AdServices");
    o.addComponent<game::AdsIds_Valdrin>();
    probe = &o.addComponent<game::CheckInternetPing_Valdrin>();
    o.addComponent<game::RewardedAdsController>();
    o.addComponent<game::Data_Valdrin>();
    o.addComponent<game::AdMob_Valdrin>();
    lovin = &o.addComponent<game::Lovin_Valdrin>();
    o.addComponent<game::VideoAds_Valdrin>();
    frames(1);
    return o;
  }
  /// A panel with a placement, shown now; the probe answers by the end of the frame.
  game::Adscaller_Valdrin& openPanel(Location where, bool runFrame = true) {
    engine::GameObject& panel = make("Panel");
    panel.setActive(false);
    auto& placement = panel.addComponent<game::Adscaller_Valdrin>();
    placement.adLocation = where;
    panel.setActive(true);
    if (runFrame) frames(1);
    return placement;
  }
  /// The calls the networks saw since the last look.
  std::vector<std::string> takeCalls() {
    std::vector<std::string> out;
    out.swap(net.calls);
    return out;
  }

  FakeNetworks net;
  game::CheckInternetPing_Valdrin* probe = nullptr;
  game::Lovin_Valdrin* lovin = nullptr;
};

/// A screen that pays for videos: records what it was paid.
struct RecordingReceiver : game::RewardReceiver {
  void OnRewardEarned(game::RewardPurpose p) override { paid.push_back(p); }
  std::vector<game::RewardPurpose> paid;
};

}  // namespace ads_testing
