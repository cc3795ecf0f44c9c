// Routines that hand back a value: a nested runner lets the caller wait for a routine and then
// read the last value it yielded.
//
//   engine::ResultRoutine<bool> Loader::fetch() {
//     co_await engine::waitSeconds(1);           // waits are passed on to the scheduler
//     co_yield true;                              // kept as the result; the routine goes on
//   }
//   auto job = engine::RoutineWithResult<bool>::start(*this, fetch());
//   co_await engine::waitFor(job.handle());
//   if (job.result().value_or(false)) ...
//
// The runner is an ordinary routine of the starting component: deactivating its object or
// destroying it ends the nested routine too. An exception escaping the nested routine leaves
// through the runner, which logs it like any routine's.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "engine/scene/component.h"
#include "engine/scene/routine.h"

namespace engine {

/// A coroutine that may `co_await` the usual waits and `co_yield` values of type T. Run it with
/// RoutineWithResult<T>::start.
template <class T>
class [[nodiscard]] ResultRoutine {
 public:
  struct promise_type {
    std::optional<RoutineWait> wait;  // the wait the routine stopped on, for the runner
    std::optional<T> value;           // the value it yielded, for the runner
    std::exception_ptr exception;

    ResultRoutine get_return_object() {
      return ResultRoutine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }
    std::suspend_always yield_value(T v) {
      value = std::move(v);
      return {};
    }
    // Only the scheduler's waits can be awaited; the runner waits on them in its place.
    std::suspend_always await_transform(RoutineWait w) {
      wait = std::move(w);
      return {};
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  ResultRoutine(ResultRoutine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  ResultRoutine& operator=(ResultRoutine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ResultRoutine(const ResultRoutine&) = delete;
  ~ResultRoutine() {
    if (h_) h_.destroy();
  }

  /// Runs to its next wait, yield or end; false once it has ended (rethrowing what escaped it).
  bool step() {
    if (!h_ || h_.done()) return false;
    h_.resume();
    if (h_.promise().exception) std::rethrow_exception(std::exchange(h_.promise().exception, {}));
    return !h_.done();
  }
  std::optional<T> takeValue() { return std::exchange(h_.promise().value, std::nullopt); }
  std::optional<RoutineWait> takeWait() { return std::exchange(h_.promise().wait, std::nullopt); }

 private:
  explicit ResultRoutine(Handle h) : h_(h) {}
  Handle h_;
};

/// The nested runner: runs a ResultRoutine step by step as a routine of a component, passes its
/// waits on and keeps the last value it yielded.
template <class T>
class RoutineWithResult {
 public:
  /// Starts `routine` as a routine of `runner` (its first step runs at once).
  static RoutineWithResult start(Component& runner, ResultRoutine<T> routine) {
    RoutineWithResult r;
    r.state_ = std::make_shared<State>();
    r.handle_ = runner.startRoutine(drive(runner, std::move(routine), r.state_));
    return r;
  }

  /// Wait on it with engine::waitFor; reads as finished once the routine has ended.
  RoutineHandle handle() const { return handle_; }
  /// The last value yielded so far; nullopt when none was.
  const std::optional<T>& result() const { return state_->result; }

 private:
  struct State {
    std::optional<T> result;
  };

  // `owner` binds the runner's routine to the component (see routine.h).
  static Routine drive(Component& owner, ResultRoutine<T> inner, std::shared_ptr<State> state) {
    (void)owner;
    for (;;) {
      const bool more = inner.step();
      if (std::optional<T> v = inner.takeValue()) state->result = std::move(*v);
      if (!more) co_return;
      if (std::optional<RoutineWait> w = inner.takeWait()) co_await std::move(*w);
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  RoutineHandle handle_;
};

}  // namespace engine
