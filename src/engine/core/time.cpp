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

LocalDateTime addSeconds(const LocalDateTime& t, double seconds) {
  using namespace std::chrono;
  // Beyond ten thousand years the calendar types run out; such clocks stand still.
  if (!(seconds > 0) || seconds > 3e11) return t;
  const auto whole = static_cast<int64_t>(seconds);
  const int64_t ms =
      t.millisecond + static_cast<int64_t>((seconds - static_cast<double>(whole)) * 1000);
  const sys_days day = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                      std::chrono::day{static_cast<unsigned>(t.day)}};
  const int64_t total = ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) + whole + ms / 1000;
  const int64_t days = total / 86400, rest = total % 86400;
  const year_month_day d{day + std::chrono::days{days}};
  return {static_cast<int>(d.year()),
          static_cast<int>(static_cast<unsigned>(d.month())),
          static_cast<int>(static_cast<unsigned>(d.day())),
          static_cast<int>(rest / 3600),
          static_cast<int>(rest / 60 % 60),
          static_cast<int>(rest % 60),
          static_cast<int>(ms % 1000)};
}

LocalDateTime SimulatedClock::now() const { return addSeconds(start_, time_.realtimePrecise()); }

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
