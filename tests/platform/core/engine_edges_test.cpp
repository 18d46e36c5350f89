// Edges of the engine's public calls: a scene event call put together by code with no class
// or operation, a sequence named by a caller's temporary text, a component class registered
// while an engine runs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/core/scene_event.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

std::vector<std::string> errorLines() {
  std::vector<std::string> out;
  for (const LogLine& l : Log::lines())
    if (l.level == LogLevel::Error) out.push_back(l.text);
  return out;
}

TEST_F(EngineTest, ASceneEventCallWithNoClassOrOperationIsSkippedWithOneLine) {
  GameObject* o = makeObject("A", {"a"});
  SceneEvent ev;
  SceneEventCall bare;  // as code may build one: a target, nothing bound
  bare.target = o;
  ev.calls.push_back(bare);
  ASSERT_TRUE(ev.bind(o, "Recorder", "Ping"));
  SceneEventCall noOp = ev.calls.back();
  noOp.op = nullptr;
  ev.calls.insert(ev.calls.begin() + 1, noOp);
  journal().clear();
  ev.raise();
  EXPECT_EQ(journal(), (std::vector<std::string>{"a.Ping"})) << "the bound call still runs";
  EXPECT_EQ(errorLines(), (std::vector<std::string>(
                              2, "SceneEvent: a call names no class or operation; skipped")));
}

Sequence failLater() {
  co_await NextFrame{};
  throw std::runtime_error("step broke");
}

TEST_F(EngineTest, ASequenceKeepsItsNameAfterTheCallersTextIsGone) {
  GameObject* o = makeObject("A", {"a"});
  {
    std::string name = "Sequence named by a text that does not outlive this block";
    o->getComponent<Recorder>()->startSequence(failLater(), name);
    name.assign(name.size(), '#');
  }
  frames(2);
  EXPECT_EQ(errorLines(),
            (std::vector<std::string>{
                "Recorder.Sequence named by a text that does not outlive this block on \"A\": step "
                "broke"}));
}

TEST_F(EngineTest, AClassRegisteredWhileAnEngineRunsIsRefused) {
  auto info = std::make_unique<ClassInfo>();
  info->name = "LateComer";
  EXPECT_THROW(Registry::get().add(std::move(info)), std::logic_error);
  EXPECT_EQ(Registry::get().find("LateComer"), nullptr);
}

}  // namespace
}  // namespace elimia::test
