// The OpenAL output behind the audio system (internal to the audio module): the device, one
// buffer per clip, and a pool of voices handed to the most audible sounds each frame.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace engine {

/// What the model wants heard this frame from one playing clip or one-shot.
struct VoiceRequest {
  uint64_t id = 0;                       // new for every start of a clip or one-shot
  std::shared_ptr<const ClipData> data;  // kept alive while a voice plays it
  float offset = 0;                      // seconds into the clip, from the model
  bool loop = false;
  float gain = 0;          // volume x attenuation; also the priority
  float pitch = 1;         // effective: source pitch x time scale
  Vec3 position{0, 0, 0};  // listener space, OpenAL axes; 0 = centred
};

/// Gain and listener-space direction of a sound at `sourcePos` heard by a listener at
/// `listenerPos` turned by `listenerRot`; blend 0 = centred at full gain, 1 = fully 3D with
/// inverse-distance attenuation clamped between minDistance and maxDistance.
struct Spatial {
  float gain = 1;
  Vec3 position{0, 0, 0};  // OpenAL axes (right-handed: z flipped)
};
Spatial spatialize(const Vec3& listenerPos, const Quat& listenerRot, const Vec3& sourcePos,
                   float blend, float minDistance, float maxDistance);

class AudioBackend {
 public:
  /// Opens the output `options` ask for, falling back as documented, and writes exactly one
  /// "audio: ..." line saying what it got. nullptr when there is no output at all.
  [[nodiscard]] static std::unique_ptr<AudioBackend> open(const AudioOptions& options, Log& log);
  ~AudioBackend();
  AudioBackend(const AudioBackend&) = delete;
  AudioBackend& operator=(const AudioBackend&) = delete;

  AudioOutput output() const { return loopback_ ? AudioOutput::Loopback : AudioOutput::Device; }
  int voiceCount() const { return static_cast<int>(voices_.size()); }
  int voicesInUse() const;

  /// Gives voices to the most audible requests (sorted in place), stops the others, and sets
  /// every voice's buffer, gain, pitch, position and offset; `frozen` holds them all.
  void update(std::vector<VoiceRequest>& requests, float masterGain, bool frozen);
  /// In-memory mixer only: mixes out.size() / 2 stereo frames.
  bool render(std::span<float> out);
  /// Stops (or restarts) a sound device's mixing while the app is in the background, where the
  /// device offers it (ALC_SOFT_pause_device); the in-memory mixer only mixes when asked.
  void pauseDevice(bool paused);
  bool devicePaused() const { return devicePaused_; }
  /// Deletes the buffers of clips no voice plays; returns their bytes.
  size_t releaseIdleBuffers();

 private:
  struct Voice {
    ALuint source = 0;
    uint64_t id = 0;  // 0 = free
    std::shared_ptr<const ClipData> data;
  };
  struct Buffer {
    std::weak_ptr<const ClipData> data;
    ALuint buffer = 0;
  };
  AudioBackend() = default;
  bool openLoopback(int rate, std::string& why);
  bool createVoices(int count);
  void close();
  void makeCurrent() const;
  ALuint bufferFor(const std::shared_ptr<const ClipData>& data);
  void dropStaleBuffers();
  void release(Voice& v);
  void apply(Voice& v, const VoiceRequest& r, bool fresh, bool frozen);

  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool loopback_ = false;
  LPALCRENDERSAMPLESSOFT renderSamples_ = nullptr;
  PFNALCSETTHREADCONTEXTPROC setThreadContext_ = nullptr;  // null: the process-wide context
  bool devicePaused_ = false;
  std::vector<Voice> voices_;
  std::vector<Buffer> buffers_;
};

}  // namespace engine
