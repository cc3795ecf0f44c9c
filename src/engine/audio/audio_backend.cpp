// The OpenAL output: device fallback, buffers per clip, a voice pool given to the most audible
// sounds. Every source is listener-relative and attenuated by us (spatialize), so the gain a
// voice is given is the same figure that ranks it for the pool.
#include "engine/audio/audio_backend.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

namespace {

// Below this gain (-100 dB) a sound gets no voice.
constexpr float kAudible = 1e-5f;
// A voice drifting further than this from the model (frame-time hitches) is moved back to it.
constexpr float kResyncSeconds = 0.25f;
// A request at pitch 20 plays at 16; on a real device the drift check in apply() then moves the
// voice forward whenever it lags the model too far.
constexpr float kMaxPitch = 16.0f;

// The extension's fuller name is preferred; the basic specifier is the fallback when the extension
// is absent or returns null.
std::string deviceLabel(ALCdevice* device) {
  const ALCchar* name = nullptr;
  if (alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT"))
    name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
  if (!name) name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  return name ? name : "unnamed device";
}

}  // namespace

// Gives the gain and a unit direction in the listener's frame. With minDistance 1, maxDistance 500
// and a source 4 m away, attenuation is 1/4: full blend gives gain 0.25, and blend 0.5 gives 1 +
// (0.25 - 1) * 0.5 = 0.625.
Spatial spatialize(const Vec3& listenerPos, const Quat& listenerRot, const Vec3& sourcePos,
                   float blend, float minDistance, float maxDistance) {
  Spatial out;
  // Tested for finiteness before clamping, because std::clamp passes a NaN through. Such a blend
  // becomes 0, plain 2D.
  blend = std::clamp(std::isfinite(blend) ? blend : 0.0f, 0.0f, 1.0f);
  if (blend <= 0) return out;
  const Vec3 rel = glm::inverse(listenerRot) * (sourcePos - listenerPos);
  const float d = glm::length(rel);
  // The floor of 0.01 keeps the divisor below above zero.
  const float lo = std::max(std::isfinite(minDistance) ? minDistance : 1.0f, 0.01f);
  // std::clamp requires lo <= hi, so a maximum below the minimum is raised to it. With 10 and 5
  // both become 10, and the sound is at full level at every finite distance.
  const float hi = std::max(std::isfinite(maxDistance) ? maxDistance : lo, lo);
  const float attenuation = std::isfinite(d) ? lo / std::clamp(d, lo, hi) : 0.0f;
  out.gain = 1 + (attenuation - 1) * blend;
  // Too close to have a direction, or not finite: the gain stands and the position keeps its
  // default.
  if (!(d > 1e-4f) || !std::isfinite(d)) return out;
  // Part-3D sounds lean towards straight ahead, so they pan less.
  const Vec3 mixed = kVecForward * (1 - blend) + (rel / d) * blend;
  // At blend 0.5 a source directly behind cancels the forward part exactly, and normalising a zero
  // vector would give NaN.
  if (glm::length(mixed) < 1e-4f) return out;
  const Vec3 dir = glm::normalize(mixed);
  out.position = Vec3(dir.x, dir.y, -dir.z);  // our z points forward, OpenAL's points back
  return out;
}

// Auto tries the device and then the in-memory mixer; Loopback goes straight to the mixer. `why`
// gathers the reason for each failed step for the final log line. Returns nullptr when no output
// could be opened.
std::unique_ptr<AudioBackend> AudioBackend::open(const AudioOptions& options, Log& log) {
  if (options.mode == AudioDeviceMode::None) {
    log.info("audio: sound output is off; sources run without sound");
    return nullptr;
  }
  std::unique_ptr<AudioBackend> b(new AudioBackend());
  std::string why;
  const int voices = std::clamp(options.voices, 1, 256);
  if (options.mode == AudioDeviceMode::Auto) {
    const char* name = options.deviceName.empty() ? nullptr : options.deviceName.c_str();
    const std::string label = name ? "'" + options.deviceName + "'" : "the default device";
    b->device_ = alcOpenDevice(name);
    if (b->device_) b->context_ = alcCreateContext(b->device_, nullptr);
    if (b->context_) {
      if (alcIsExtensionPresent(b->device_, "ALC_EXT_thread_local_context"))
        b->setThreadContext_ = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
            alcGetProcAddress(b->device_, "alcSetThreadContext"));
      if (b->createVoices(voices)) {
        log.info(fmt::format("audio: playing on '{}' with {} voices", deviceLabel(b->device_),
                             b->voiceCount()));
        return b;
      }
      why = label + " gave no voices";
    } else {
      why = label + (b->device_ ? " refused a context" : " failed to open");
    }
    // Clears the half-opened device and context, since openLoopback stores its own handles in the
    // same members.
    b->close();
  }
  const int rate = std::clamp(options.loopbackRate, 8000, 192000);
  const bool mixer = b->openLoopback(rate, why);
  if (mixer && b->createVoices(voices)) {
    // In Auto the mixer is a fallback the user should hear about, so it is a warning; when asked
    // for, it is only information.
    log.write(
        options.mode == AudioDeviceMode::Auto ? LogLevel::Warning : LogLevel::Info,
        fmt::format("audio: {}mixing into memory at {} Hz with {} voices; nothing is heard",
                    why.empty() ? "" : "no sound device (" + why + "); ", rate, b->voiceCount()));
    return b;
  }
  if (mixer) why += (why.empty() ? "" : "; ") + std::string("the in-memory mixer gave no voices");
  b->close();
  log.warning(fmt::format("audio: no sound output ({}); sources run without sound", why));
  return nullptr;
}

// Appends its reason to `why` after any earlier one. A failure can leave device_ open without a
// context; open() then calls close(), which copes with that state.
bool AudioBackend::openLoopback(int rate, std::string& why) {
  auto fail = [&](const char* reason) {
    why += (why.empty() ? "" : "; ") + std::string(reason);
    return false;
  };
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
    return fail("the in-memory mixer is not available");
  auto openLoop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  renderSamples_ =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoop || !supported || !renderSamples_) return fail("the in-memory mixer is incomplete");
  device_ = openLoop(nullptr);
  if (!device_) return fail("the in-memory mixer failed to open");
  // Float output: 16-bit output would be dithered, so silence would not read as zeros.
  if (!supported(device_, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
    return fail("the in-memory mixer refused float stereo");
  // Key and value pairs ended by a zero. Rate and format are the ones just checked, and HRTF
  // processing is switched off.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,
                          rate,
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          0};
  context_ = alcCreateContext(device_, attrs);
  if (!context_) return fail("the in-memory mixer refused a context");
  loopback_ = true;
  if (alcIsExtensionPresent(device_, "ALC_EXT_thread_local_context"))
    setThreadContext_ = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
        alcGetProcAddress(device_, "alcSetThreadContext"));
  return true;
}

AudioBackend::~AudioBackend() { close(); }

// The order matters: OpenAL won't delete a buffer still attached to a source, so sources are
// stopped, detached and deleted first, all with the context current. The context then goes before
// its device. The handles are reset, so a second call, such as the destructor's after a failed
// open, does nothing harmful.
void AudioBackend::close() {
  if (context_) {
    makeCurrent();
    for (Voice& v : voices_) {
      alSourceStop(v.source);
      alSourcei(v.source, AL_BUFFER, 0);
      alDeleteSources(1, &v.source);
    }
    for (Buffer& b : buffers_) alDeleteBuffers(1, &b.buffer);
    if (setThreadContext_) setThreadContext_(nullptr);
    // Without the thread-local extension the current context is process-wide, so it is cleared
    // only if it is this one.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
  }
  if (device_) alcCloseDevice(device_);
  voices_.clear();
  buffers_.clear();
  context_ = nullptr;
  device_ = nullptr;
  loopback_ = false;
  setThreadContext_ = nullptr;
}

// A per-thread context is preferred, because the output may be opened on one thread and driven
// from another. bufferFor, release and apply don't call this themselves; they count on update()
// having done so.
void AudioBackend::makeCurrent() const {
  if (setThreadContext_) {
    setThreadContext_(context_);
  } else {
    alcMakeContextCurrent(context_);
  }
}

bool AudioBackend::createVoices(int count) {
  makeCurrent();
  // OpenAL holds an error until it is read, so an old one would otherwise be blamed on the first
  // source.
  alGetError();
  alDistanceModel(AL_NONE);  // attenuation is ours
  alDopplerFactor(0);
  // Fewer voices than asked for is still a success: if 32 are wanted and the 17th is refused, the
  // pool has 16. Only an empty pool fails.
  for (int i = 0; i < count; ++i) {
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) break;  // the device's limit
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    voices_.push_back({source, 0, nullptr});
  }
  return !voices_.empty();
}

// Id 0 marks a free voice; the ids handed out by AudioSystem::newVoiceId start at 1.
int AudioBackend::voicesInUse() const {
  return static_cast<int>(
      std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.id != 0; }));
}

// Buffers refer to their clip data weakly, so this cache doesn't keep an unloaded clip's samples
// in memory.
void AudioBackend::dropStaleBuffers() {
  std::erase_if(buffers_, [](Buffer& b) {
    if (!b.data.expired()) return false;
    alDeleteBuffers(1, &b.buffer);  // no voice holds it: voices keep their clip's data alive
    return true;
  });
}

// Voices playing the same data share one buffer. A failed upload returns 0, which attaches no
// buffer and leaves the voice silent; the failure isn't remembered, so the next voice given this
// sound tries again.
ALuint AudioBackend::bufferFor(const std::shared_ptr<const ClipData>& data) {
  for (const Buffer& b : buffers_)
    if (b.data.lock() == data) return b.buffer;
  dropStaleBuffers();
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, data->samples.data(),
               static_cast<ALsizei>(data->samples.size() * sizeof(int16_t)), data->frequency);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  buffers_.push_back({data, buffer});
  return buffer;
}

// The buffer is detached before the data reference is dropped, because losing the last reference
// lets dropStaleBuffers delete that buffer.
void AudioBackend::release(Voice& v) {
  alSourceStop(v.source);
  alSourcei(v.source, AL_BUFFER, 0);
  v.id = 0;
  v.data.reset();
}

// Brings one voice in line with its request. `fresh` means the voice was just assigned to this
// sound, so its buffer and offset must be set; otherwise it plays on and is only paused, resumed
// or resynced.
void AudioBackend::apply(Voice& v, const VoiceRequest& r, bool fresh, bool frozen) {
  // OpenAL needs a positive pitch, so a source held still is paused instead and its voice keeps
  // the last pitch it had.
  const bool hold = frozen || r.pitch <= 1e-4f;
  alSourcei(v.source, AL_LOOPING, r.loop ? AL_TRUE : AL_FALSE);
  alSourcef(v.source, AL_GAIN, r.gain);
  if (!hold) alSourcef(v.source, AL_PITCH, std::min(r.pitch, kMaxPitch));
  alSource3f(v.source, AL_POSITION, r.position.x, r.position.y, r.position.z);
  // v.data keeps the samples alive for as long as the buffer is attached.
  if (fresh) {
    v.id = r.id;
    v.data = r.data;
    alSourcei(v.source, AL_BUFFER, static_cast<ALint>(bufferFor(r.data)));
  }
  ALint state = AL_INITIAL;
  alGetSourcei(v.source, AL_SOURCE_STATE, &state);
  if (state == AL_INITIAL || state == AL_STOPPED) {
    // A stopped voice whose sound the model still plays has finished ahead of the model
    // (the game ran slower than real time): leave it silent rather than replay its end.
    if (state == AL_STOPPED && !fresh) return;
    // The offset is set before playing, so a sound that gets a voice late starts where the model
    // is. A fresh voice under hold isn't started; if it is in AL_INITIAL, later updates come back
    // here with a newer offset until it can play.
    alSourcef(v.source, AL_SEC_OFFSET, r.offset);
    if (!hold) alSourcePlay(v.source);
  } else if (hold) {
    if (state == AL_PLAYING) alSourcePause(v.source);
  } else if (state == AL_PAUSED) {
    alSourcePlay(v.source);
  } else if (!loopback_) {
    // The in-memory mixer only advances when rendered, so only a real device can drift.
    ALfloat at = 0;
    alGetSourcef(v.source, AL_SEC_OFFSET, &at);
    float diff = r.offset - at;
    const float length = r.data->length();
    // Takes the shorter way round the loop. In a 2 s loop with the model at 0.1 and the voice at
    // 1.9, the difference of -1.8 becomes 0.2, which is within tolerance.
    if (r.loop && length > 0) diff = std::remainder(diff, length);
    if (std::abs(diff) > kResyncSeconds) alSourcef(v.source, AL_SEC_OFFSET, r.offset);
  }
}

// Reorders the caller's `requests`. The loudest audible ones get the voices, and those already
// holding one keep it so their playback isn't restarted.
void AudioBackend::update(std::vector<VoiceRequest>& requests, float masterGain, bool frozen) {
  makeCurrent();
  alListenerf(AL_GAIN, masterGain);
  std::sort(requests.begin(), requests.end(), [](const VoiceRequest& a, const VoiceRequest& b) {
    // Equal gains are ordered by id, so the choice between them doesn't flip from frame to frame.
    return a.gain != b.gain ? a.gain > b.gain : a.id < b.id;
  });
  size_t chosen = 0;
  // The list is sorted by gain, so the first inaudible request ends the search.
  while (chosen < requests.size() && chosen < voices_.size() && requests[chosen].gain > kAudible)
    ++chosen;
  auto isChosen = [&](uint64_t id) {
    for (size_t i = 0; i < chosen; ++i)
      if (requests[i].id == id) return true;
    return false;
  };
  // Must come before voices are handed out. Afterwards each busy voice belongs to a chosen
  // request, and no more are chosen than there are voices, so requests with distinct ids all find
  // a free one.
  for (Voice& v : voices_)
    if (v.id != 0 && !isChosen(v.id)) release(v);
  for (size_t i = 0; i < chosen; ++i) {
    const VoiceRequest& r = requests[i];
    auto held =
        std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == r.id; });
    if (held != voices_.end()) {
      apply(*held, r, false, frozen);
      continue;
    }
    auto free =
        std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.id == 0; });
    if (free != voices_.end()) apply(*free, r, true, frozen);
  }
}

// devicePaused_ changes only once the call has really been made, so without the extension the
// state stays as it was. The in-memory mixer needs no pause, as it advances only when rendered.
void AudioBackend::pauseDevice(bool paused) {
  if (loopback_ || !device_ || paused == devicePaused_) return;
  if (!alcIsExtensionPresent(device_, "ALC_SOFT_pause_device")) return;
  const char* name = paused ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT";
  if (auto call = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device_, name))) {
    call(device_);  // the resume function has the same signature
    devicePaused_ = paused;
  }
}

// A paused voice still counts as playing, since its id is nonzero. Buffers whose clip is already
// gone are deleted too but add nothing to the total, their size being no longer known. One second
// of 22050 Hz sound counts as 44100 bytes.
size_t AudioBackend::releaseIdleBuffers() {
  makeCurrent();
  size_t bytes = 0;
  std::erase_if(buffers_, [&](Buffer& b) {
    const std::shared_ptr<const ClipData> data = b.data.lock();
    const bool playing = data && std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) {
                           return v.id != 0 && v.data == data;
                         });
    if (playing) return false;
    if (data) bytes += data->samples.size() * sizeof(int16_t);
    alDeleteBuffers(1, &b.buffer);
    return true;
  });
  return bytes;
}

// The mixer counts stereo frames, not floats: a span of 882 floats is 441 frames.
bool AudioBackend::render(std::span<float> out) {
  if (!loopback_ || !renderSamples_) return false;
  renderSamples_(device_, out.data(), static_cast<ALCsizei>(out.size() / 2));
  return true;
}

}  // namespace engine
