// The scenes the game loads by name (the environment scenes "ZE_1".."ZE_4" are named by
// GameController::environmentScene).
#pragma once

namespace game {

inline constexpr char kMainMenuScene[] = "MainMenu";
inline constexpr char kGamePlayScene[] = "GamePlay";

}  // namespace game
