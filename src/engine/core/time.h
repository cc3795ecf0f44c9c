// Game time, real time, the fixed physics step and the local date-and-time source.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {

/// A local calendar date and time of day.
struct LocalDateTime {
  int year = 2000, month = 1, day = 1;   // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0;  // 0..23, 0..59, 0..59
  int millisecond = 0;                   // 0..999
};

/// Source of the local date and time; tests replace it with a fixed or scripted clock.
class LocalClock {
 public:
  virtual ~LocalClock() = default;
  virtual LocalDateTime now() const = 0;
};

/// The machine's local clock.
class SystemClock final : public LocalClock {
 public:
  LocalDateTime now() const override;
};

/// A clock that reads whatever it was last set to.
class FixedClock final : public LocalClock {
 public:
  explicit FixedClock(LocalDateTime t = {}) : now_(t) {}
  LocalDateTime now() const override { return now_; }
  void set(LocalDateTime t) { now_ = t; }

 private:
  LocalDateTime now_;
};

class Time;

/// `t` moved on by `seconds` on the calendar (months, leap years), with no daylight-saving
/// shifts; negative, NaN and infinite amounts leave it as it is.
LocalDateTime addSeconds(const LocalDateTime& t, double seconds);

/// A clock that starts at a fixed date and time and runs with a Time's unscaled seconds, so a
/// run that replays the same frames reads the same dates and times (seeded headless runs).
class SimulatedClock final : public LocalClock {
 public:
  SimulatedClock(const Time& time, LocalDateTime start) : time_(time), start_(start) {}
  LocalDateTime now() const override;

 private:
  const Time& time_;
  LocalDateTime start_;
};

/// Frame and physics-step timing. Game time is scaled by the time scale; at scale 0 it stands
/// still and no physics steps run. Inside a physics step, time() and deltaTime() report the
/// step's own clock and length.
class Time {
 public:
  static constexpr float kFixedDeltaTime = 0.02f;
  static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

  float timeScale() const { return timeScale_; }
  /// Negative values are treated as 0.
  void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }

  /// Scaled seconds of this frame (or of the physics step inside one).
  float deltaTime() const { return inFixedStep_ ? kFixedDeltaTime : delta_; }
  float unscaledDeltaTime() const { return unscaledDelta_; }
  float fixedDeltaTime() const { return kFixedDeltaTime; }
  /// Scaled seconds since start (the physics clock inside a physics step).
  float time() const { return static_cast<float>(inFixedStep_ ? fixedTime_ : time_); }
  double timePrecise() const { return inFixedStep_ ? fixedTime_ : time_; }
  /// Scaled seconds since the last single scene load.
  float timeSinceLevelLoad() const { return static_cast<float>(time_ - levelLoadTime_); }
  /// Unscaled seconds since start.
  float realtimeSinceStartup() const { return static_cast<float>(realTime_); }
  double realtimePrecise() const { return realTime_; }
  /// Frames begun so far: inside a frame, that frame's number (the first frame is 1).
  uint64_t frameCount() const { return frameCount_; }
  bool inFixedStep() const { return inFixedStep_; }

  int targetFrameRate() const { return targetFrameRate_; }
  /// Frames per second the window loop paces to; 0 or less means unpaced.
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

  const LocalClock& clock() const { return *clock_; }
  void setClock(const LocalClock* clock) { clock_ = clock ? clock : &systemClock_; }

  // Driven by the world's frame loop.
  void beginFrame(float unscaledDelta);
  /// Runs `step` once per due physics step, with the step clock in force.
  void runFixedSteps(const std::function<void()>& step);
  void markLevelLoaded() { levelLoadTime_ = time_; }

 private:
  float timeScale_ = 1.0f;
  float delta_ = 0, unscaledDelta_ = 0;
  double time_ = 0, fixedTime_ = 0, realTime_ = 0, levelLoadTime_ = 0;
  uint64_t frameCount_ = 0;
  int targetFrameRate_ = -1;
  bool inFixedStep_ = false;
  SystemClock systemClock_;
  const LocalClock* clock_ = &systemClock_;
};

}  // namespace engine
