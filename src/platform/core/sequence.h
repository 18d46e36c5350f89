// Timed sequences: C++20 coroutines owned by a component and resumed by the engine.
//
//   Sequence Blink() {
//     for (;;) { light->setEnabled(!light->enabled()); co_await Wait(0.5); }
//   }
//   startSequence(Blink());            // by handle
//   startSequence("Blink");             // by registered operation name
//
// Waits: Wait(game seconds, scaled by the time scale), WaitRealtime(real seconds), NextFrame()
// and co_await of another Sequence (runs it to its end inside this one). Resumptions happen in
// the frame step "due delayed calls and resumed sequences". A sequence stops when its component
// calls stopSequences(), when its object becomes inactive, or when the component is destroyed.
// An error escaping a step ends the sequence (an awaited child passes it to its parent); the
// runner logs it as the owner's fault and goes on.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace elimia {

struct SequenceId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  bool operator==(const SequenceId&) const = default;
};

class Sequence {
 public:
  struct promise_type {
    SequenceId id;                         // set when started (propagated to awaited children)
    std::coroutine_handle<> continuation;  // parent when awaited as a child
    std::exception_ptr error;              // what escaped the body, if anything
    Sequence get_return_object() {
      return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : h_(h) {}
  Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  Handle release() { return std::exchange(h_, {}); }

  // Awaiting a sequence runs it inside the awaiting one.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
  // A child that failed passes its error on to the awaiting sequence.
  void await_resume() const {
    if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
  }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

struct Wait {
  double seconds;
  explicit Wait(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitRealtime {
  double seconds;
  explicit WaitRealtime(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace elimia
