// Scene source for the flow tests.
#include "flow_fixture.h"

namespace elimia::test {
namespace {
// Imitates a scene load that takes a set number of step() calls. With 3 steps, progress reads 1/4,
// 2/4 and 3/4, and the fourth call creates the one root and returns true. A negative count fails
// on the first call. Roots not handed over by takeRoots() are discarded on destruction.
class StepsBuild : public SceneBuild {
 public:
  StepsBuild(std::string name, int steps) : name_(std::move(name)), steps_(steps) {}
  ~StepsBuild() override {
    for (GameObject* r : roots_) Engine::current().discardStaged(r);
  }
  bool step() override {
    if (steps_ < 0) {
      error_ = "scene \"" + name_ + "\" not found";
      return true;
    }
    if (done_ < steps_) {
      ++done_;
      return false;
    }
    roots_.push_back(Engine::current().createStaged(name_, nullptr));
    return true;
  }
  float progress() const override {
    return steps_ <= 0 ? 0.f : static_cast<float>(done_) / (steps_ + 1);
  }
  bool failed() const override { return !error_.empty(); }
  const std::string& error() const override { return error_; }
  std::vector<GameObject*> takeRoots() override { return std::move(roots_); }

 private:
  std::string name_, error_;
  int steps_, done_ = 0;
  std::vector<GameObject*> roots_;
};
}  // namespace

void FlowTest::scenes(std::map<std::string, int> steps) {
  // The map is captured by value because the source is called long after this function returns.
  engine.setSceneSource([steps](const std::string& name, bool) {
    auto it = steps.find(name);
    return std::make_unique<StepsBuild>(name, it == steps.end() ? -1 : it->second);
  });
}

}  // namespace elimia::test
