// Audio: clips (decoded WAV files or sounds synthesised from a recipe), audio sources, the
// listener, and the per-world audio system with global pause and master volume.
//
// The playing state is a logical model advanced with the game's scaled frame time: whether a
// source is playing, and where, reads the same with and without a sound device. When a device
// is open, an OpenAL backend plays what the model says on a pool of voices.
//
// File clips are decoded when first used by the audio code of a world (a source that holds,
// sets or plays them, or AudioSystem::prepare), because their path is relative to the world's
// content folder; until then length() reads 0. Recipe clips need no folder and are
// synthesised at the same moment (or at once by AudioClip::fromRecipe).
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"

namespace engine {

class ClassRegistry;
class ContentLibrary;
class AudioSource;
class AudioListener;
class AudioBackend;

// ---- sound data ------------------------------------------------------------------------------

/// Decoded sound: mono 16-bit samples at a sample rate. Shared by a clip and the voices playing it.
struct ClipData {
  std::vector<int16_t> samples;
  int frequency = 22050;  // samples per second
  int channels = 1;       // of the source file; the samples are always mono (mixed down)
  float length() const {
    return frequency > 0 ? static_cast<float>(samples.size()) / static_cast<float>(frequency) : 0;
  }
};

/// Decodes a RIFF/WAVE file (PCM, 8 or 16 bits, mono or stereo, any rate) into `out`;
/// false with a reason in `error` when the data is not such a file or is cut short.
[[nodiscard]] bool decodeWav(std::span<const uint8_t> bytes, ClipData& out, std::string& error);

// ---- recipes ---------------------------------------------------------------------------------

enum class Wave : int32_t { Sine, Square, Saw, Triangle, Noise };
enum class Sweep : int32_t { Exponential, Linear };

/// One voice of a recipe: an oscillator with a pitch sweep, an envelope and optional effects.
/// With `notes`, the layer plays once per note (a short melody), `noteLength` apart.
struct SoundLayer {
  LC_RECORD(SoundLayer)
  static void describe(ClassBuilder<SoundLayer>& b);

  Wave wave = Wave::Sine;
  float frequency = 440;   // Hz at the start; for noise, the rate of new values (0: every sample)
  float endFrequency = 0;  // Hz at the end of the layer (or note); 0 keeps `frequency`
  Sweep sweep = Sweep::Exponential;
  float start = 0;         // seconds from the start of the sound
  float duration = 0.2f;   // seconds, release included (with notes: per note, 0 = noteLength)
  float attack = 0.005f;   // seconds from 0 to full level
  float decay = 0;         // seconds from full level down to `sustain`
  float sustain = 1;       // level held after the decay (0..1)
  float release = 0.02f;   // seconds of fade to 0 at the end of the duration
  float gain = 1;          // level of this layer in the mix
  float duty = 0.5f;       // square wave: fraction of the period spent high
  float vibratoRate = 0;   // Hz
  float vibratoDepth = 0;  // semitones
  float cutoff = 0;        // low-pass cutoff in Hz at the start; 0 = no filter
  float endCutoff = 0;     // cutoff at the end (exponential sweep); 0 keeps `cutoff`
  int32_t crushBits = 0;   // bit-crush to this many bits (2..15); 0 = off
  float crushRate = 0;     // bit-crush sample-and-hold rate in Hz; 0 = off
  std::vector<std::string> notes;  // "A4", "C#5", "Eb3", "-" for a rest
  float noteLength = 0.15f;        // seconds from one note to the next
};

/// A synthesised sound: layers mixed, then normalised to `volume` (or scaled and clipped).
struct SoundRecipe {
  LC_RECORD(SoundRecipe)
  static void describe(ClassBuilder<SoundRecipe>& b);

  int32_t sampleRate = 22050;  // 8000..48000
  uint32_t seed = 1;           // of the noise; the same seed gives the same samples
  bool normalize = true;       // scale so the loudest sample reaches `volume`
  float volume = 0.9f;         // peak level when normalising, otherwise a plain gain
  std::vector<SoundLayer> layers;

  bool empty() const { return layers.empty(); }
};

/// Seconds a recipe lasts: the end of its last layer or note (capped at kMaxRecipeSeconds).
float recipeLength(const SoundRecipe& recipe);
inline constexpr float kMaxRecipeSeconds = 30.0f;
/// Most layers of a recipe and notes of a layer that are synthesised (content is held to them).
inline constexpr size_t kMaxRecipeLayers = 64;
inline constexpr size_t kMaxRecipeNotes = 256;
/// Most seconds of layers and notes synthesised for one recipe, summed (as 16 full layers).
inline constexpr float kMaxRecipeRenderSeconds = 16 * kMaxRecipeSeconds;

/// What synthesis would clamp or skip in a recipe (the same texts as `problems` below), found
/// without synthesising; content checks report them.
std::vector<std::string> recipeProblems(const SoundRecipe& recipe);

/// Synthesises a recipe. Values out of range are clamped and described in `problems`.
[[nodiscard]] ClipData synthesize(const SoundRecipe& recipe,
                                  std::vector<std::string>* problems = nullptr);

/// Frequency in Hz of a note name ("A4" = 440, "C#5", "Bb3"); 0 for a rest ("-"), -1 if invalid.
float noteFrequency(std::string_view note);

// ---- clips -----------------------------------------------------------------------------------

/// A sound asset: `file` (a WAV path relative to the content folder) or `recipe`.
class AudioClip final : public Asset {
  LC_ASSET(AudioClip)

 public:
  static void describe(ClassBuilder<AudioClip>& b);

  std::string file;
  SoundRecipe recipe;

  /// A clip made in code from mono samples.
  [[nodiscard]] static std::unique_ptr<AudioClip> fromSamples(std::vector<int16_t> samples,
                                                              int frequency,
                                                              std::string name = "generated");
  /// A clip synthesised now; recipe problems are logged as warnings.
  [[nodiscard]] static std::unique_ptr<AudioClip> fromRecipe(SoundRecipe recipe, Log& log,
                                                             std::string name = "generated");

  /// Decodes the file (relative to the world's content folder, or to the working folder when
  /// the world has no content library) or synthesises the recipe, once.
  /// A missing or bad file logs an error naming it and leaves a silent clip of length 0.
  /// Returns whether the clip holds sound.
  bool prepare(World& world);
  bool prepare(const std::filesystem::path& contentRoot, Log& log);
  bool prepared() const { return prepared_; }
  /// Prepares every clip of `clips` not prepared yet, as prepare() one after the other would:
  /// the same sound and the same messages in the same order, with the decoding and synthesis
  /// shared among up to `threads` threads (0: the cores, up to 8), since each clip's sound
  /// depends on its own file or recipe alone.
  static void prepareAll(std::span<AudioClip* const> clips,
                         const std::filesystem::path& contentRoot, Log& log, int threads = 0);

  /// Seconds of sound (0 until prepared, and for a clip that failed).
  float length() const { return data_ ? data_->length() : 0; }
  int frequency() const { return data_ ? data_->frequency : 0; }
  int channels() const { return data_ ? data_->channels : 0; }
  std::span<const int16_t> samples() const;
  std::shared_ptr<const ClipData> data() const { return data_; }
  /// Asset path, or the name given to a clip made in code.
  const std::string& name() const { return assetPath(); }

 private:
  struct Message {
    bool error;  // otherwise a warning
    std::string text;
  };
  /// The sound of `file` or `recipe`, and what prepare() logs about it; reads nothing else of
  /// the clip, so clips may be read on several threads at once.
  std::shared_ptr<const ClipData> readSound(const std::filesystem::path& contentRoot,
                                            std::vector<Message>& messages) const;

  std::shared_ptr<const ClipData> data_;
  bool prepared_ = false;
};

// ---- components ------------------------------------------------------------------------------

/// What a source plays, for the player's volume settings (AudioSystem::setChannelVolume).
enum class AudioChannel : int32_t { Effects = 0, Music = 1 };

/// Plays clips from its object's position. Playback advances with scaled game time x pitch.
class AudioSource final : public Component {
  LC_COMPONENT(AudioSource)

 public:
  static void describe(ClassBuilder<AudioSource>& b);
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

  AudioClip* clip = nullptr;
  bool loop = false;
  float volume = 1;         // 0..1
  float pitch = 1;          // playback speed; 0 or less holds playback still
  bool playOnAwake = true;  // plays `clip` when first enabled
  bool mute = false;        // silent, but playback still advances
  float spatialBlend = 0;   // 0 = 2D (no position, no attenuation), 1 = fully 3D
  float minDistance = 1;    // metres within which a 3D sound is at full volume
  float maxDistance = 500;  // metres beyond which it grows no quieter
  AudioChannel channel = AudioChannel::Effects;  // whose volume setting applies

  /// Plays `clip` from the beginning (one-shots keep playing). Refused on an inactive source.
  void Play();
  /// Plays `shot` once over whatever is playing, at volume x volumeScale.
  void PlayOneShot(AudioClip* shot, float volumeScale = 1);
  /// Stops the clip and every one-shot.
  void Stop();
  /// Holds the clip and the one-shots where they are; UnPause resumes them.
  void Pause();
  void UnPause();
  /// True while the clip or a one-shot plays (not while paused by Pause).
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  /// Seconds into the clip (0 when stopped).
  float time() const { return playing_ ? static_cast<float>(position_) : 0; }
  /// Changes the clip; a playing clip stops (one-shots go on).
  void setClip(AudioClip* newClip);
  /// One-shots still sounding.
  size_t oneShotCount() const { return oneShots_.size(); }

 private:
  friend class AudioSystem;
  struct Shot {
    std::shared_ptr<const ClipData> data;
    float volumeScale = 1;
    double position = 0;
    uint64_t startFrame = 0;
    uint64_t voice = 0;
  };
  void advance(float seconds, uint64_t frame);
  uint64_t startFrame() const;

  std::shared_ptr<const ClipData> playingData_;
  bool playing_ = false;
  bool paused_ = false;
  bool awoken_ = false;
  double position_ = 0;
  uint64_t playFrame_ = 0;
  uint64_t voice_ = 0;
  std::vector<Shot> oneShots_;
};

/// Where sounds are heard from (put it on the active camera). The last one enabled wins.
class AudioListener final : public Component {
  LC_COMPONENT(AudioListener)

 public:
  static void describe(ClassBuilder<AudioListener>& b);
  void onEnable() override;
  void onDisable() override;
};

// ---- the system ------------------------------------------------------------------------------

/// Which output the audio system tries to open.
enum class AudioDeviceMode {
  Auto,      // the named (or default) device, then the in-memory mixer, then none
  Loopback,  // the in-memory mixer only (deterministic; nothing is heard)
  None,      // no output: the model alone
};
/// Which output the audio system got.
enum class AudioOutput { None, Device, Loopback };

struct AudioOptions {
  AudioDeviceMode mode = AudioDeviceMode::Auto;
  std::string deviceName;    // empty: the system's default device
  int voices = 32;           // voices mixed at once; the most audible sounds get them
  int loopbackRate = 44100;  // mixing rate of the in-memory mixer
  // The output opens on a thread of its own (probing the sound servers and loading their
  // libraries takes tens of milliseconds) and is taken up by the first frame after it is
  // ready; until then the sources run in the model alone, and what plays is heard from where
  // the model has got to. Off: the output is open when the system is made.
  bool openInBackground = false;
};

/// Why the platform holds every sound, apart from the game's own pause (setPaused).
enum class AudioHold : uint8_t {
  WindowUnfocused = 1,  // the desktop window lost the keyboard focus
  Background = 2,       // the app is in the background (from WillEnterBackground)
};

/// The world's audio: advances every source in lateFrame and drives the output.
class AudioSystem final : public Subsystem {
 public:
  /// The world's audio system, created with default options on first use.
  static AudioSystem& of(World& world);
  /// Creates the world's audio system with `options`; an existing one is returned unchanged
  /// (with a warning).
  static AudioSystem& create(World& world, AudioOptions options);

  AudioSystem(World& world, AudioOptions options);  // use of() or create()
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  /// Freezes (or resumes) every source: playback stops advancing and the output holds.
  void setPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }
  /// Holds (or lets go of) every sound for a reason of the platform, independently of the
  /// game's pause and of the other reason. Applied to the output at once, since no frame may
  /// run before the app is suspended; entering the background also pauses the sound device.
  void setHeld(AudioHold reason, bool held);
  bool held(AudioHold reason) const { return (holds_ & static_cast<uint8_t>(reason)) != 0; }
  /// Paused by the game or held by the platform: nothing advances and nothing is heard.
  bool frozen() const { return paused_ || holds_ != 0; }
  /// Frees the output's copies of clips that no voice is playing (made again when next played);
  /// the clips' own samples stay, since the game reads their lengths. Returns the bytes freed.
  size_t releaseIdleBuffers();
  /// Master gain, clamped to 0..1.
  void setVolume(float volume);
  float volume() const { return volume_; }
  /// Gain of every source on `channel` (the player's music and effects volumes), clamped to
  /// 0..1; not a number reads as 1.
  void setChannelVolume(AudioChannel channel, float volume);
  float channelVolume(AudioChannel channel) const;

  /// The listener sounds are heard from, or nullptr (then the origin, facing +z).
  AudioListener* listener() const;
  /// Decodes or synthesises a clip against this world's content folder (see AudioClip::prepare).
  bool prepare(AudioClip* clip);

  /// The output taken up so far (None while one opening in the background is not ready).
  AudioOutput output() const;
  /// Waits for an output opening in the background and takes it up; at once otherwise.
  void waitForOutput();
  /// Voices the output mixes at most (0 without output).
  int voiceCount() const;
  /// Voices sounding after the last frame.
  int voicesInUse() const;
  /// Mixes `frames` stereo frames (interleaved floats) from the in-memory mixer; false (and
  /// `out` untouched) when the output is not the in-memory mixer.
  [[nodiscard]] bool renderLoopback(std::span<float> out);

  void lateFrame(World& world) override;
  const char* profileName() const override { return "audio"; }
  /// Background: held (and the device paused) until DidEnterForeground. Low memory: the idle
  /// buffers are released, with one line saying how much.
  void appEvent(World& world, AppEvent event) override;

  // Called by the components.
  void addSource(AudioSource& source);
  void removeSource(AudioSource& source);
  void addListener(AudioListener& listener);
  void removeListener(AudioListener& listener);
  uint64_t newVoiceId() { return nextVoice_++; }

 private:
  void driveOutput();
  void prepareLoadedClips(World& world);
  void takeUpOutput(bool wait);

  World& world_;
  LoadPreparation clipPreparation_;                     // when prepareLoadedClips runs after a load
  std::future<std::unique_ptr<AudioBackend>> opening_;  // an output opening in the background
  std::vector<AudioSource*> sources_;
  std::vector<AudioListener*> listeners_;
  std::unique_ptr<AudioBackend> backend_;
  bool paused_ = false;
  uint8_t holds_ = 0;  // AudioHold bits
  float volume_ = 1;
  float channelVolumes_[2] = {1, 1};
  uint64_t nextVoice_ = 1;
};

/// Registers the audio module's component and asset classes for content files.
void registerAudioClasses(ClassRegistry& registry);
/// Content checks of audio clips: WAV files that do not decode, clips with neither a file nor a
/// recipe, and what synthesis would clamp in a recipe.
void addAudioContentChecks(ContentLibrary& library);

}  // namespace engine
