// Fuzzes the text-event network's events: the reward text's parser, then the whole handler of
// the game's wrapper (reward, audio and reload events) in a world with a pending reward.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/net/ping.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/ads/network_wrappers.h"
#include "game/state/player_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto info = game::parseRewardApprovedInfo(text, error)) (void)info->currency.size();
  static engine::Log* const log = [] {  // quiet: every input logs a line or two
    auto* l = new engine::Log;
    l->clearSinks();
    return l;
  }();
  engine::World world({log});
  engine::PingService::of(world).setFixedAnswer(engine::PingService::FixedAnswer{true, 1});
  game::PlayerPrefsHandler(world).setAdWatched(game::RewardPurpose::Revive);
  auto& lovin = world.createObject("Lovin").addComponent<game::Lovin_Valdrin>();
  lovin.onAppLovinEventReceived(text);
  world.runFrame(1.0f / 60);
  return 0;
}
