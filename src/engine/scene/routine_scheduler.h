// The scheduler that owns and resumes timed routines (see routine.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/handle.h"
#include "engine/scene/routine.h"

namespace engine {

class Log;
class Time;

class RoutineScheduler {
 public:
  RoutineScheduler(Time& time, Log& log, const HandleTable& handles);
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  /// Registers `routine` with `runner` as owner without running it.
  RoutineHandle add(Routine routine, Component& runner);
  /// Runs the first step of a routine registered by add().
  void runFirstStep(RoutineHandle handle);
  /// Ends a routine; safe from inside any routine, including the one being stopped.
  void stop(RoutineHandle handle);
  bool isRunning(RoutineHandle handle) const;

  /// Resumes routines whose game-time, real-time, frame, condition or routine wait is over.
  void resumeFrame();
  /// Resumes routines waiting for the end of the frame.
  void resumeEndOfFrame();
  /// Number of routines started and not yet finished or stopped.
  size_t activeCount() const { return active_; }

  // Used by RoutineWait::await_suspend. Returns false when the routine should go on at once.
  bool suspend(uint32_t slot, RoutineWait&& wait);

 private:
  struct Entry {
    uint32_t generation = 0;
    Routine::Handle handle;
    ComponentId runner, bound;
    WaitKind kind = WaitKind::None;
    double until = 0;
    uint64_t frame = 0;  // frame in which the wait began
    std::function<bool()> condition;
    RoutineHandle target;
    bool running = false;
    bool stopped = false;
  };

  bool ready(const Entry& e) const;
  bool ownersAlive(const Entry& e) const;
  void resumeSlot(uint32_t slot);
  void release(uint32_t slot);
  void resumeWhere(bool endOfFrame);

  Time& time_;
  Log& log_;
  const HandleTable& handles_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
  std::vector<RoutineHandle> order_;  // started routines in start order (compacted lazily)
  std::vector<RoutineHandle> batch_;
  size_t active_ = 0;
};

}  // namespace engine
