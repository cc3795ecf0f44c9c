// PlayerSettings: the player's look, sound and graphics settings in the settings store, held to
// their ranges on every read (a value edited out of range reads as the nearest allowed one), and
// applied to the world's audio channels and renderer. Cheap to construct:
// `PlayerSettings(world()).apply();`.
#pragma once

#include <cstdint>

namespace engine {
class World;
}

namespace game {

class PlayerSettings {
 public:
  static constexpr const char* kLookSensitivity = "lookSensitivity";  // float multiplier
  static constexpr const char* kInvertLook = "invertLook";            // yes/no
  static constexpr const char* kMusicVolume = "musicVolume";          // float 0 to 1
  static constexpr const char* kEffectsVolume = "effectsVolume";      // float 0 to 1
  static constexpr const char* kGraphicsQuality = "graphicsQuality";  // 0 low, 1 high
  static constexpr float kMinSensitivity = 0.1f, kMaxSensitivity = 5;
  static constexpr int32_t kLowGraphics = 0, kHighGraphics = 1;

  explicit PlayerSettings(engine::World& world) : world_(world) {}

  float lookSensitivity() const;
  void setLookSensitivity(float value) const;
  bool invertLook() const;
  void setInvertLook(bool on) const;
  float musicVolume() const;
  void setMusicVolume(float value) const;
  float effectsVolume() const;
  void setEffectsVolume(float value) const;
  int32_t graphicsQuality() const;
  void setGraphicsQuality(int32_t level) const;

  /// The volumes to the audio system's music and effects channels, the graphics level to the
  /// renderer's quality.
  void apply() const;

 private:
  float readFloat(const char* key, float lo, float hi) const;
  void writeFloat(const char* key, float value, float lo, float hi) const;
  engine::World& world_;
};

}  // namespace game
