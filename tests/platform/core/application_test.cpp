// Application services: web addresses (checks, headless logging, the opener's argument vector
// and a real spawn without a shell), the package identifier, quitting a frame loop, and a
// system created lazily inside another system's hook.
#include "platform/core/application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/render/render_camera.h"
#include "platform/render/rendering.h"

namespace elimia {
namespace {

namespace fs = std::filesystem;

class ApplicationTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so an override from the shell or from an earlier
  // test would otherwise change the identifier seen here. Clearing the log lets the tests count
  // exact lines from zero.
  void SetUp() override {
    Log::clear();
    unsetenv(Application::kPackageIdVariable);
  }
  void TearDown() override { unsetenv(Application::kPackageIdVariable); }
};

TEST_F(ApplicationTest, AcceptedAddressesAreLoggedAndRemembered) {
  Engine engine;
  const char* accepted[] = {
      "https://play.google.com/store/apps/details?id=com.elimia.game",
      "HTTP://Example.COM",
      "http://[::1]:8080/path#top",
      "https://user@host.example/a?b=1&c=$(x);d",
      "https://host:443",
  };
  for (const char* url : accepted) {
    EXPECT_TRUE(Application::get().openUrl(url)) << url;
    // The address must appear in the log exactly as given, and once.
    EXPECT_EQ(Log::count(std::string("openUrl: ") + url), 1u) << url;
  }
  // Order and spelling are kept: the address in capitals is not turned into lower case.
  EXPECT_EQ(Application::get().openedUrls(),
            std::vector<std::string>(std::begin(accepted), std::end(accepted)));
}

TEST_F(ApplicationTest, OtherSchemesAndMalformedAddressesAreRefused) {
  Engine engine;
  struct Case {
    std::string url, shown;
  };
  // Covers other schemes, a missing scheme, a missing host, a port that is empty or not a number,
  // spaces and line breaks, an empty address and one that is too long.
  const Case refused[] = {
      {"ftp://files.example.com/x", "ftp://files.example.com/x"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"www.example.com", "www.example.com"},
      {"https://", "https://"},
      {"http:///path", "http:///path"},
      {"http://:80", "http://:80"},
      {"http://host:port", "http://host:port"},
      {"http://host:", "http://host:"},
      {"http://exa mple.com", "http://exa mple.com"},
      {" https://example.com", " https://example.com"},
      {"https://example.com\n--help", "https://example.com?--help"},
      {"", ""},
      {"https://x/" + std::string(3000, 'a'), "https://x/" + std::string(190, 'a') + "..."},
  };
  struct Recorder : UrlOpener {
    bool open(const std::string& url) override { return seen.push_back(url), true; }
    std::vector<std::string> seen;
  };
  auto rec = std::make_unique<Recorder>();
  // Ownership moves to the application on the next line, so this plain pointer is the only way
  // left to look at what the opener received.
  Recorder* r = rec.get();
  Application::get().setUrlOpener(std::move(rec));
  for (const Case& k : refused) {
    EXPECT_FALSE(Application::get().openUrl(k.url)) << k.url;
    EXPECT_EQ(Log::count("openUrl: refused \"" + k.shown +
                         "\": only http and https addresses are opened"),
              1u)
        << k.url;
  }
  EXPECT_TRUE(Application::get().openedUrls().empty());
  EXPECT_TRUE(r->seen.empty());
  // An accepted address at the end proves that the recorder was really connected; without it the
  // empty list above would show nothing.
  Application::get().openUrl("https://example.com/privacy");
  EXPECT_EQ(r->seen, std::vector<std::string>{"https://example.com/privacy"});
}

TEST_F(ApplicationTest, DesktopOpenerPassesTheAddressAsOneArgument) {
  // Holds '&', ';', '$(...)', '|' and backquotes, all of which mean something to a shell. The
  // command must still be two elements, with the address unchanged in the second.
  const std::string url = "https://x.example/?a=1&b=2;rm -rf $(pwd)|`id`";
  EXPECT_EQ(SpawnUrlOpener().command(url), (std::vector<std::string>{"xdg-open", url}));
}

TEST_F(ApplicationTest, SpawnedProgramReceivesTheTextUninterpreted) {
  // "touch" makes a file named exactly by its argument: a shell would have split this name at
  // ';', run the '$(...)' and the backquotes, and made other files instead.
  fs::path dir = fs::temp_directory_path() / ("elimia-spawn-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string name = "a;touch b&c $(touch d)`touch e`";
  SpawnUrlOpener opener("touch");
  ASSERT_TRUE(opener.open((dir / name).string()));
  // The child runs on its own, so it has to be waited for before the folder is listed; afterwards
  // none may be counted as running.
  opener.reap(true);
  EXPECT_EQ(opener.running(), 0u);
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(dir)) made.push_back(e.path().filename().string());
  // The full listing is compared, so an extra file made by a split or executed name fails the test
  // just as a missing one does.
  EXPECT_EQ(made, std::vector<std::string>{name});
  fs::remove_all(dir);

  // Drops the lines of the first opener, so that the single line expected below can only come from
  // the missing program.
  Log::clear();
  SpawnUrlOpener missing("elimia-no-such-opener");
  // A program that cannot be started is reported by open() itself, with a false result and one
  // error line.
  EXPECT_FALSE(missing.open("https://example.com"));
  ASSERT_EQ(Log::lines().size(), 1u);
  EXPECT_EQ(Log::lines()[0].level, LogLevel::Error);
  EXPECT_NE(Log::lines()[0].text.find("cannot start \"elimia-no-such-opener\""), std::string::npos);
}

TEST_F(ApplicationTest, PackageIdDefaultsAndCanBeOverridden) {
  {
    // Each block has its own engine and so its own application, which takes up the environment
    // variable as it stands at that time.
    Engine engine;
    EXPECT_EQ(Application::get().packageId(), "com.elimia.game");
    EXPECT_TRUE(Application::get().setPackageId("org.example.town_life2"));
    EXPECT_EQ(Application::get().packageId(), "org.example.town_life2");
    // An identifier needs at least two parts joined by dots, none empty, none starting with a
    // digit, and without hyphens or spaces. A refused one leaves the previous value in place.
    for (const char* bad :
         {"", "game", "com.", ".com.x", "com..x", "com.1game", "com.my-game", "com.game x"}) {
      EXPECT_FALSE(Application::get().setPackageId(bad)) << bad;
      EXPECT_EQ(Application::get().packageId(), "org.example.town_life2");
    }
  }
  setenv(Application::kPackageIdVariable, "com.example.override", 1);
  {
    Engine engine;
    EXPECT_EQ(Application::get().packageId(), "com.example.override");
  }
  Log::clear();
  setenv(Application::kPackageIdVariable, "not an id", 1);
  {
    Engine engine;
    // An unusable override falls back to the default and logs one line, instead of being taken
    // over or stopping the start.
    EXPECT_EQ(Application::get().packageId(), "com.elimia.game");
    EXPECT_EQ(Log::count("ELIMIA_APP_ID: \"not an id\" is not a package identifier (like "
                         "com.example.game); using com.elimia.game"),
              1u);
  }
}

// Quits on its third frame and writes a preference on each.
class AppTestQuitter : public Component {
 public:
  void onFrame() override {
    // Counted before the write, so the stored number is that of the current frame and the last one
    // written is 3.
    ++frames;
    Engine::current().prefs().setInt("frames", frames);
    if (frames == 3) Application::get().quit();
  }
  int frames = 0;
};
ELIMIA_COMPONENT(AppTestQuitter, Component) {}

TEST_F(ApplicationTest, QuitEndsTheFrameLoopAndTheStoreClosesWithTheEngine) {
  fs::path dir = fs::temp_directory_path() / ("elimia-quit-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path file = dir / Preferences::kFileName;
  {
    // The engine has to end with this block, because the store is opened again right after it and
    // must have been closed by then.
    Engine engine;
    engine.setPrefs(Preferences::open(file));
    auto* q = engine.createObject("Quitter")->addComponent<AppTestQuitter>();
    // The first frame runs first-frame calls; onFrame starts with it too.
    EXPECT_EQ(Application::runFrames(engine, 1.0 / 60, 100), 3u);
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_EQ(q->frames, 3);
    // The request stays in force: a further loop over the same engine runs no frame at all.
    EXPECT_EQ(Application::runFrames(engine, 1.0 / 60, 100), 0u);
  }
  auto reopened = Preferences::open(file);
  EXPECT_EQ(reopened->getInt("frames"), 3);
  // Lets go of the store before its folder is deleted.
  reopened.reset();
  fs::remove_all(dir);
}

TEST_F(ApplicationTest, FrameLoopStopsAtItsLimitOrWhenAskedBeforeAFrame) {
  Engine engine;
  EXPECT_EQ(Application::runFrames(engine, 0.01, 5), 5u);
  int calls = 0;
  // A limit of 0 means no limit. The condition is asked before each frame: it holds for calls 1 to
  // 3 and fails on the fourth, so three frames run.
  EXPECT_EQ(Application::runFrames(engine, 0.01, 0, [&] { return ++calls < 4; }), 3u);
  // Five frames from the first loop and three from the second; the frame that was refused is not
  // counted.
  EXPECT_EQ(engine.time().frameCount, 8u);
}

// Uses Application for the first time from inside the rendering step, so the engine gains a
// system while it is running the systems' hooks.
class AppTestLateUser : public Component, public CameraRenderHooks {
 public:
  // get() creates the application on its first use, which here falls in the middle of a frame.
  void beforeCameraRender(Camera&) override { Application::get().openUrl("https://example.com"); }
};
ELIMIA_COMPONENT(AppTestLateUser, Component) {}

TEST_F(ApplicationTest, SystemCreatedInsideAHookIsSafe) {
  Engine engine;
  GameObject* o = engine.createObject("Cam");
  o->addComponent<Camera>();
  o->addComponent<AppTestLateUser>();
  // system<T>() only looks and returns null when there is none. Using get() here would create the
  // system early and defeat the test.
  ASSERT_EQ(engine.system<Application>(), nullptr);
  // The first frame creates the system inside the hook; the second runs with it already among the
  // engine's systems.
  engine.frame(1.0 / 60);
  engine.frame(1.0 / 60);
  ASSERT_NE(engine.system<Application>(), nullptr);
  // One address for each frame, so the hook ran both times and the application made in the first
  // frame was kept for the second.
  EXPECT_EQ(Application::get().openedUrls().size(), 2u);
  EXPECT_EQ(Graphics::get().nullBackend()->frames(), 2u);
}

}  // namespace
}  // namespace elimia
