// Runs the timed sequences of every component. A running sequence is an entry (root coroutine,
// innermost coroutine being awaited, owning component) addressed by a generational id, so that
// waits registered by a sequence that has since been stopped are dropped on wake-up.
#pragma once

#include <coroutine>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/refs.h"
#include "platform/core/sequence.h"

namespace elimia {

class Component;
struct ClassInfo;

class SequenceRunner {
 public:
  ~SequenceRunner();
  // Takes ownership and runs the first step at once. Returns an empty id when the sequence
  // finished during that step (or was not valid).
  // `name` labels the sequence in the error line of a failing step.
  SequenceId start(Component& owner, Sequence seq, std::string_view name = {});
  void stop(SequenceId id);
  void stopAll(Component& owner);
  bool running(SequenceId id) const;
  std::size_t size() const { return live_; }

  // Called by the awaiters of the sequence currently running.
  void waitFrame(SequenceId id);
  void waitGame(SequenceId id, double seconds);
  void waitReal(SequenceId id, double seconds);
  void setLeaf(SequenceId id, std::coroutine_handle<> h);

  void resume(SequenceId id);
  // Resumes the sequences that waited one frame before this call.
  void runFrameWaiters();
  void clear();

 private:
  struct Entry {
    Sequence::Handle root;
    std::coroutine_handle<> leaf;
    Ref<Component> owner;
    const ClassInfo* ownerClass = nullptr;
    std::string name;  // the name it was started under (owned: callers pass any text), or empty
    std::uint32_t generation = 0;
    bool live = false;
    bool running = false;
    bool stopRequested = false;
  };
  Entry* find(SequenceId id);
  void finish(std::uint32_t index);

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
  std::vector<SequenceId> frameWaiters_, frameWaitersNext_;
  std::uint32_t nextGeneration_ = 1;
  std::size_t live_ = 0;
};

}  // namespace elimia
