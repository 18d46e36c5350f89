// Application services: quitting (ends the frame loop), opening a web address (checked to be
// http or https, then handed to an opener: headless only logs it, the desktop starts the
// system's opener program without a shell), the application's package identifier, and a plain
// frame loop that runs until quit. The log itself is platform/log.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"

namespace elimia {

// Hands a checked web address to whatever shows it.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when the address could not be handed over (the reason is logged).
  virtual bool open(const std::string& url) = 0;
};

// Headless: the address is only logged (by Application) and remembered.
class LoggingUrlOpener : public UrlOpener {
 public:
  bool open(const std::string&) override { return true; }
};

// Desktop: starts `program` (found on PATH) with the address as its one argument, through
// posix_spawnp, never a shell, so nothing in the address is interpreted. Children are reaped
// without waiting on later calls and when the opener goes.
class SpawnUrlOpener : public UrlOpener {
 public:
  explicit SpawnUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  ~SpawnUrlOpener() override;
  // The argument vector that open() passes: {program, url}.
  std::vector<std::string> command(const std::string& url) const { return {program_, url}; }
  bool open(const std::string& url) override;
  // Reaps children that have finished; with `wait`, waits for every child first.
  void reap(bool wait);
  std::size_t running() const { return children_.size(); }

 private:
  std::string program_;
  std::vector<int> children_;  // process ids
};

class Application final : public EngineSystem {
 public:
  static constexpr const char* kDefaultPackageId = "com.elimia.game";
  static constexpr const char* kPackageIdVariable = "ELIMIA_APP_ID";
  static constexpr std::size_t kMaxUrlLength = 2048;

  // Reads ELIMIA_APP_ID; a malformed value is logged and the default kept.
  Application();

  static Application& get();  // the current engine's, created on first use

  // Asks the engine to stop after the current frame (Engine::quit). The frame loop ends; the
  // preferences store closes when the engine goes.
  void quit();

  // Opens an http or https address; anything else is refused with an error line. Logs
  // "openUrl: ADDRESS" for an accepted address, then hands it to the opener.
  bool openUrl(std::string_view url);
  // Every accepted address, in order.
  const std::vector<std::string>& openedUrls() const { return opened_; }
  void setUrlOpener(std::unique_ptr<UrlOpener> opener);
  UrlOpener& urlOpener() { return *opener_; }
  // An absolute http or https address with a host, no spaces or control characters, and at
  // most kMaxUrlLength bytes.
  static bool isWebAddress(std::string_view url);

  // The application's package identifier, such as "com.elimia.game".
  const std::string& packageId() const { return packageId_; }
  // False (with an error line) for a malformed identifier, which is not taken.
  bool setPackageId(std::string_view id);
  // Dot-separated parts, at least two, each a letter followed by letters, digits or '_'.
  static bool isPackageId(std::string_view id);

  // Runs frames of `dt` seconds until quit is requested or `maxFrames` ran (0: no limit);
  // `beforeFrame` (optional) runs before each frame and may return false to stop. Returns the
  // number of frames run.
  static std::uint64_t runFrames(Engine& engine, double dt, std::uint64_t maxFrames = 0,
                                 const std::function<bool()>& beforeFrame = {});

 private:
  std::unique_ptr<UrlOpener> opener_;
  std::vector<std::string> opened_;
  std::string packageId_ = kDefaultPackageId;
};

}  // namespace elimia
