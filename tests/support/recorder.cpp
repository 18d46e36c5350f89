// Registration of the shared test components.
#include "support/recorder.h"

namespace elimia::test {

// One list for the whole process; the EngineTest constructor clears it, so entries do not carry
// into the next test.
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// Counts once as soon as it runs, then again after each wait of 0.5; the loop has no end of its
// own.
Sequence Recorder::Blink() {
  for (;;) {
    ++counter;
    co_await Wait(0.5);
  }
}

namespace {
// Builds in two slices so that asynchronous loads span a frame.
class CodeBuild : public SceneBuild {
 public:
  CodeBuild(std::function<std::vector<GameObject*>(Engine&)> b, std::string name)
      : builder_(std::move(b)), name_(std::move(name)) {}
  // Discards roots that were built but not taken; takeRoots moves the list out, leaving nothing
  // here to discard.
  ~CodeBuild() override {
    for (GameObject* r : roots_) Engine::current().discardStaged(r);
  }
  bool step() override {
    if (!builder_) {
      error_ = "no scene named \"" + name_ + "\"";
      return true;
    }
    // The first call only counts, so the builder runs on the second.
    if (++steps_ == 1) return false;
    roots_ = builder_(Engine::current());
    return true;
  }
  // Goes 0, 0.5, 1; a failed build stays at 0.
  float progress() const override { return steps_ >= 2 ? 1.0f : 0.5f * steps_; }
  bool failed() const override { return !error_.empty(); }
  const std::string& error() const override { return error_; }
  std::vector<GameObject*> takeRoots() override { return std::move(roots_); }

 private:
  std::function<std::vector<GameObject*>(Engine&)> builder_;
  std::string name_, error_;
  std::vector<GameObject*> roots_;
  int steps_ = 0;
};
}  // namespace

void EngineTest::useTestScenes() {
  engine.setSceneSource([this](const std::string& name, bool) {
    // Looked up at load time, so scenes defined later are found too; an unknown name gets an empty
    // builder, which step() reports as an error.
    auto it = scenes_.find(name);
    return std::make_unique<CodeBuild>(it == scenes_.end() ? Builder{} : it->second, name);
  });
}

ELIMIA_COMPONENT(Recorder, Component) {
  r.field("label", &Recorder::label);
  r.field("counter", &Recorder::counter);
  r.op("Ping", &Recorder::Ping);
  r.op("Add", &Recorder::Add);
  r.op("Blink", &Recorder::Blink);
}

ELIMIA_COMPONENT(OtherRecorder, Recorder) {}

}  // namespace elimia::test
