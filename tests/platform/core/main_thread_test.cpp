// The thread rule: in debug and sanitizer builds a call into game state from another thread
// stops the program with a line naming the call, instead of racing silently.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/ads/ad_platform.h"
#include "platform/core/main_thread.h"
#include "platform/core/preferences.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

struct OffThreadCall {
  const char* name;
  std::function<void(Engine&, Recorder&)> call;
  // Text that the dying process must print. It names the checked function, which may lie below the
  // one called: Log::info is reported as Log::write, setInt as Preferences::set.
  const char* line;
};

const OffThreadCall kCalls[] = {
    {"Log", [](Engine&, Recorder&) { Log::info("hello"); }, "Log::write called off"},
    {"PreferencesWrite", [](Engine& e, Recorder&) { e.prefs().setInt("TotalCoins", 1); },
     "Preferences::set called off"},
    {"PreferencesRead", [](Engine& e, Recorder&) { e.prefs().getInt("TotalCoins", 0); },
     "Preferences::getInt called off"},
    {"Frame", [](Engine& e, Recorder&) { e.frame(1.0 / 60); }, "Engine::frame called off"},
    {"ComponentHook", [](Engine&, Recorder& r) { r.setEnabled(false); },
     "a component hook called off"},
    {"Destroy", [](Engine& e, Recorder& r) { e.destroyImmediate(&r.object()); },
     "destroying objects called off"},
    {"HandOverQueue", [](Engine&, Recorder&) { AdPlatform::get().mainThread()->drain(); },
     "MainThreadQueue::drain called off"},
};

class OffMainThread : public EngineTest, public ::testing::WithParamInterface<OffThreadCall> {};

TEST_P(OffMainThread, FailsLoudlyNamingTheCall) {
#ifdef NDEBUG
  GTEST_SKIP() << "the thread rule is checked in debug and sanitizer builds";
#else
  // In this style the child process runs the test again from its start, so the setup below happens
  // on the child's own main thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const OffThreadCall& c = GetParam();
  // Called here first, so that the HandOverQueue case does not make the first call from the other
  // thread.
  AdPlatform::get();
  Recorder* r = makeObject("A", {"a"})->getComponent<Recorder>();
  EXPECT_TRUE(onMainThread());
  // If the call returns normally, the thread is joined and the test fails because nothing died.
  EXPECT_DEATH(std::thread([&] { c.call(engine, *r); }).join(), c.line);
#endif
}

// GoogleTest accepts only letters, digits and underscores here, and names must be unique.
INSTANTIATE_TEST_SUITE_P(Calls, OffMainThread, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace elimia::test
