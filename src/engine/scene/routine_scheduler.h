// The scheduler that owns and resumes timed routines (see routine.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/handle.h"
#include "engine/scene/routine.h"

namespace engine {

class Log;
class Time;

/// Blocks for the frames of routines, kept for reuse: a freed frame goes back to the list of its
/// size class, and new blocks are cut from slabs of kSlabBytes, the first made with the pool.
/// Frames larger than kLargestBlock, and every frame in sanitizer builds (so that the
/// sanitizer sees each frame's life), come from the heap.
class RoutineFramePool {
 public:
  static constexpr size_t kClassBytes = 64;
  static constexpr size_t kLargestBlock = 4096;
  static constexpr size_t kSlabBytes = 64 * 1024;

  RoutineFramePool();
  RoutineFramePool(const RoutineFramePool&) = delete;
  RoutineFramePool& operator=(const RoutineFramePool&) = delete;
  /// A block of at least `bytes`, aligned for any frame; null when the heap should serve.
  void* allocate(size_t bytes);
  /// Takes back a block that allocate(bytes) gave.
  void free(void* block, size_t bytes) noexcept;
  /// Slabs taken from the heap so far.
  size_t slabCount() const { return slabs_.size(); }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static size_t classOf(size_t bytes) { return (bytes + kClassBytes - 1) / kClassBytes - 1; }
  void addSlab();

  std::vector<FreeBlock*> free_;  // by size class
  std::vector<std::unique_ptr<std::byte[]>> slabs_;
  size_t slabUsed_ = 0;  // bytes of the last slab cut into blocks
};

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
  /// Where the frames of the world's component routines come from.
  RoutineFramePool& framePool() { return frames_; }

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

  // First, so that it outlives every frame: the frames still held are destroyed before it.
  RoutineFramePool frames_;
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
