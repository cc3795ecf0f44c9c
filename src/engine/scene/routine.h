// Timed routines: C++20 coroutines run by the world's scheduler.
//
//   engine::Routine Blink::run() {
//     co_await engine::waitSeconds(0.5f);      // game time: stands still at time scale 0
//     gameObject().setActive(false);
//   }
//   startRoutine(run());                       // first step runs at once
//
// A routine belongs to the component that started it (its runner) and, for member coroutines
// of a component, to that component too: deactivating the runner's object, or destroying
// either component, ends it. A routine never resumes into a destroyed component.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Component;
class RoutineScheduler;

/// Handle of a started routine; reads as finished once the routine has ended or was stopped.
struct RoutineHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool isNull() const { return generation == 0; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

enum class WaitKind : uint8_t {
  None,
  GameSeconds,
  RealSeconds,
  NextFrame,
  EndOfFrame,
  Until,
  Routine
};

/// The coroutine type of a timed routine. Not started until handed to Component::startRoutine.
class [[nodiscard]] Routine {
 public:
  struct promise_type {
    Component* bound = nullptr;  // the object of a member coroutine, if a component
    RoutineScheduler* scheduler = nullptr;
    uint32_t slot = 0;

    promise_type() = default;
    template <class First, class... Rest>
    explicit promise_type(First&& first, Rest&&...) {
      // g++ 12 hands a member coroutine its object with an uncollapsed reference type, which
      // defeats type traits; the check is made on the expression instead.
      if constexpr (requires { static_cast<Component*>(&first); })
        bound = static_cast<Component*>(&first);
    }

    // A member coroutine of a component takes its frame from the frame pool of the component's
    // world (RoutineFramePool), so a routine started as an object shows allocates nothing once
    // the pool holds a block of its size; other coroutines take theirs from the heap.
    template <class First, class... Rest>
    static void* operator new(std::size_t size, First& first, Rest&...) {
      if constexpr (requires { static_cast<Component*>(&first); })
        return allocateFrame(size, static_cast<Component*>(&first));
      else
        return allocateFrame(size, nullptr);
    }
    static void* operator new(std::size_t size) { return allocateFrame(size, nullptr); }
    static void operator delete(void* frame, std::size_t size) noexcept { freeFrame(frame, size); }
    static void* allocateFrame(std::size_t size, Component* owner);
    static void freeFrame(void* frame, std::size_t size) noexcept;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      void await_suspend(std::coroutine_handle<promise_type>) noexcept {}
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    bool failed = false;
    std::exception_ptr exception;  // what escaped the routine, logged by the scheduler
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  bool valid() const { return static_cast<bool>(h_); }
  /// The component whose member coroutine this is, if any.
  Component* boundComponent() const { return h_ ? h_.promise().bound : nullptr; }

 private:
  friend class RoutineScheduler;
  explicit Routine(Handle h) : h_(h) {}
  /// Hands the coroutine over to the scheduler, the only one that resumes it.
  Handle release() { return std::exchange(h_, {}); }
  Handle h_;
};

/// Awaitable used by the wait functions below.
struct RoutineWait {
  WaitKind kind = WaitKind::None;
  double seconds = 0;
  std::function<bool()> condition;
  RoutineHandle target;

  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

/// Waits `seconds` of game time (scaled; frozen at time scale 0). Resumes after the frame updates.
/// Waits of 0, negative or NaN seconds last until the next frame.
inline RoutineWait waitSeconds(float seconds) { return {WaitKind::GameSeconds, seconds, {}, {}}; }
/// Waits `seconds` of real (unscaled) time.
inline RoutineWait waitRealSeconds(float seconds) {
  return {WaitKind::RealSeconds, seconds, {}, {}};
}
/// Waits one frame (resumes after the next frame's updates).
inline RoutineWait nextFrame() { return {WaitKind::NextFrame, 0, {}, {}}; }
/// Waits until the end of the current frame (after late updates).
inline RoutineWait waitEndOfFrame() { return {WaitKind::EndOfFrame, 0, {}, {}}; }
/// Waits until `condition` holds; checked once per frame after the updates.
inline RoutineWait waitUntil(std::function<bool()> condition) {
  return {WaitKind::Until, 0, std::move(condition), {}};
}
/// Waits until the routine `other` has finished (at once if it already has).
inline RoutineWait waitFor(RoutineHandle other) { return {WaitKind::Routine, 0, {}, other}; }

}  // namespace engine
