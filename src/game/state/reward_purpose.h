// The purposes of a rewarded video: stored (as their integer codes) in PlayerPrefsHandler's
// adWatched before a video is requested, and dispatched to the receiver of that purpose when the
// video has been watched to its end. New screens that pay for a video add a purpose here.
#pragma once

#include <cstdint>
#include <optional>

namespace game {

enum class RewardPurpose : int32_t {
  Revive = 1,                 // the HUD's revive offer
  TripleRewardAfterFail = 2,  // the fail panel's triple reward
  TripleRewardAfterWin = 3,   // the win panel's triple reward
  MenuCoins = 5,              // the main menu's coin video
};

/// The purpose of a stored code; nothing for a code no screen asks for.
inline std::optional<RewardPurpose> rewardPurposeOf(int32_t code) {
  switch (code) {
    case 1: return RewardPurpose::Revive;
    case 2: return RewardPurpose::TripleRewardAfterFail;
    case 3: return RewardPurpose::TripleRewardAfterWin;
    case 5: return RewardPurpose::MenuCoins;
    default: return std::nullopt;
  }
}

/// Who receives a purpose, for messages ("HUD", "main menu").
inline const char* rewardReceiverName(RewardPurpose purpose) {
  return purpose == RewardPurpose::MenuCoins ? "main menu" : "HUD";
}

}  // namespace game
