/*
 * Adds the ads classes to the given registry, the engine's own ones first and then the game's
 * components.
 */
#include "game/ads/register_ads.h"

#include "engine/ads/simulated_networks.h"
#include "engine/reflect/class_builder.h"
#include "game/ads/ad_placements.h"
#include "game/ads/ad_screens.h"
#include "game/ads/admob.h"
#include "game/ads/native_ads.h"
#include "game/ads/network_wrappers.h"
#include "game/ads/rewarded_ads.h"
#include "game/ads/scene_switch.h"

namespace game {

void registerAdsClasses(engine::ClassRegistry& r) {
  // Both functions share a name and a parameter type, so the engine:: prefix is what selects the
  // engine's version over this one.
  engine::registerAdsClasses(r);
  r.add<SceneSwitch_Valdrin>();
  r.add<RewardedAdsController>();
  r.add<Data_Valdrin>();
  r.add<ToastPresenter>();
  r.add<AdsIds_Valdrin>();
  r.add<CheckInternetPing_Valdrin>();
  r.add<Adscaller_Valdrin>();
  r.add<AdMob_Valdrin>();
  r.add<Lovin_Valdrin>();
  r.add<VideoAds_Valdrin>();
  r.add<Native_AdsController>();
  r.add<DestroyAdsLoadPannel>();
  r.add<AdsTest_Valdrin>();
  r.add<GamePlayTest_Valdrin>();
}

}  // namespace game
