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

  /// Ends a routine; safe from inside any routine, including the one being stopped.
  void stop(RoutineHandle handle);
  bool isRunning(RoutineHandle handle) const;
  /// Number of routines started and not yet finished or stopped.
  size_t activeCount() const { return active_; }

 private:
  // The world starts and resumes routines in its frame order; a routine's wait suspends it.
  friend class World;
  friend struct RoutineWait;

  /// Registers `routine` with `runner` as owner without running it.
  RoutineHandle add(Routine routine, Component& runner);
  /// Runs the first step of a routine registered by add().
  void runFirstStep(RoutineHandle handle);
  /// Resumes routines whose game-time, real-time, frame, condition or routine wait is over.
  void resumeFrame();
  /// Resumes routines waiting for the end of the frame.
  void resumeEndOfFrame();
  /// Records the wait of the running routine in `slot`. Returns false when it should go on at
  /// once (it waits for a routine that has already finished).
  bool suspend(uint32_t slot, RoutineWait&& wait);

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
