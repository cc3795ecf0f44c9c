#include "engine/core/time.h"

#include <algorithm>
#include <ctime>

namespace engine {

LocalDateTime SystemClock::now() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
}

void Time::beginFrame(float unscaledDelta) {
  ++frameCount_;
  unscaledDelta_ = std::max(0.0f, unscaledDelta);
  realTime_ += unscaledDelta_;
  // A long stall (debugger, loading) must not turn into a burst of physics steps.
  delta_ = std::min(unscaledDelta_, kMaximumDeltaTime) * timeScale_;
  time_ += delta_;
}

void Time::runFixedSteps(const std::function<void()>& step) {
  // Steps keep the physics clock at or behind game time; a small epsilon absorbs float drift.
  while (fixedTime_ + kFixedDeltaTime <= time_ + 1e-7) {
    fixedTime_ += kFixedDeltaTime;
    inFixedStep_ = true;
    step();
    inFixedStep_ = false;
  }
}

}  // namespace engine
