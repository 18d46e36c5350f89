// Quit, web addresses (checking and opening without a shell), the package identifier and the
// plain frame loop.
#include "platform/core/application.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/log.h"

// Web addresses pass through one gate: openUrl checks the text, logs and records it, then hands it
// to the current opener, which either does nothing more or spawns a program and keeps its process
// id until a later reap collects it. Package identifiers are checked the same way, whether they
// come from the environment at construction or from a setter, and a refused one leaves the current
// value alone. The frame loop polls the engine's quit flag between frames.
extern char** environ;

namespace elimia {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The text as a log line may show it: control characters replaced, long texts cut.
std::string printable(std::string_view s) {
  std::string out;
  for (char ch : s.substr(0, 200)) {
    // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
    // would turn into '?', spoiling UTF-8 text.
    auto c = static_cast<unsigned char>(ch);
    out += c < 0x20 || c == 0x7f ? '?' : ch;
  }
  if (s.size() > 200) out += "...";
  return out;
}

}  // namespace

// ---- spawning the system's opener ----

SpawnUrlOpener::~SpawnUrlOpener() {
  reap(false);
}

bool SpawnUrlOpener::open(const std::string& url) {
  // Collects children that finished since the last call, so they don't pile up as zombies while
  // the game runs.
  reap(false);
  std::vector<std::string> args = command(url);
  std::vector<char*> argv;
  // argv points into the strings of `args`, which must stay alive and unchanged until the spawn
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
#if defined(__EMSCRIPTEN__)
  // A page starts no program (its opener is the page's own, platform/web).
  const int rc = ENOSYS;
#else
  int rc = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
#endif
  // posix_spawnp returns the error number instead of setting errno, and `pid` is meaningful only
  // when it returns 0.
  if (rc != 0) {
    Log::error("openUrl: cannot start \"" + program_ + "\": " + std::strerror(rc));
    return false;
  }
  children_.push_back(pid);
  return true;
}

void SpawnUrlOpener::reap(bool wait) {
  std::erase_if(children_, [wait](int pid) {
    int status = 0;
    pid_t r;
    do {
      // With WNOHANG a child still running gives 0 and stays in the list; a signal may interrupt
      // the blocking form, hence the retry on EINTR.
      r = waitpid(pid, &status, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r != 0;  // finished, or no longer our child
  });
}

// ---- the application ----

Application::Application() : opener_(std::make_unique<LoggingUrlOpener>()) {
  if (const char* env = std::getenv(kPackageIdVariable); env && *env) {
    if (isPackageId(env))
      packageId_ = env;
    else
      Log::error(std::string(kPackageIdVariable) + ": \"" + printable(env) +
                 "\" is not a package identifier (like com.example.game); using " +
                 kDefaultPackageId);
  }
}

Application& Application::get() {
  return Engine::findOrAddSystem<Application>();
}

void Application::quit() {
  Engine::current().quit();
}

bool Application::isWebAddress(std::string_view url) {
  if (url.empty() || url.size() > kMaxUrlLength) return false;
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return false;
  }
  std::string_view rest;
  if (startsWithNoCase(url, "https://"))
    rest = url.substr(8);
  else if (startsWithNoCase(url, "http://"))
    rest = url.substr(7);
  else
    return false;
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!host.empty() && host[0] == '[') {  // [IPv6]:port
    auto close = host.find(']');
    // An IPv6 host holds colons itself, so the brackets delimit it; `close == 1` is the empty
    // "[]".
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view after = host.substr(close + 1);
    if (!after.empty() && after[0] != ':') return false;
    host = host.substr(1, close - 1);
    authority = after.empty() ? std::string_view{} : after;
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    authority = host.substr(colon);
    host = host.substr(0, colon);
  } else {
    authority = {};
  }
  if (host.empty()) return false;
  if (!authority.empty()) {  // ":port"
    std::string_view port = authority.substr(1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
  }
  return true;
}

bool Application::openUrl(std::string_view url) {
  if (!isWebAddress(url)) {
    Log::error("openUrl: refused \"" + printable(url) +
               "\": only http and https addresses are opened");
    return false;
  }
  std::string address(url);
  Log::info("openUrl: " + address);
  // Recorded before the opener runs, so an address whose opener fails is listed too.
  opened_.push_back(address);
  return opener_->open(address);
}

void Application::setUrlOpener(std::unique_ptr<UrlOpener> opener) {
  // Null brings back the logging opener, so opener_ is never null when openUrl or urlOpener()
  // dereferences it.
  opener_ = opener ? std::move(opener) : std::make_unique<LoggingUrlOpener>();
}

bool Application::isPackageId(std::string_view id) {
  int parts = 0;
  std::size_t start = 0;
  // `<=` lets a trailing dot fail: for "com." start becomes 4, the size, and the empty last part
  // is refused. An empty id fails the same way.
  while (start <= id.size()) {
    std::size_t dot = id.find('.', start);
    std::string_view part = id.substr(start, dot == std::string_view::npos ? id.npos : dot - start);
    if (part.empty() || !std::isalpha(static_cast<unsigned char>(part[0]))) return false;
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts >= 2;
}

bool Application::setPackageId(std::string_view id) {
  if (!isPackageId(id)) {
    Log::error("setPackageId: \"" + printable(id) +
               "\" is not a package identifier (like com.example.game); keeping " + packageId_);
    return false;
  }
  packageId_ = id;
  return true;
}

std::uint64_t Application::runFrames(Engine& engine, double dt, std::uint64_t maxFrames,
                                     const std::function<bool()>& beforeFrame) {
  std::uint64_t n = 0;
  // Quit is tested only here, so a frame that requests it still finishes and is counted.
  while (!engine.quitRequested() && (maxFrames == 0 || n < maxFrames)) {
    if (beforeFrame && !beforeFrame()) break;
    engine.frame(dt);
    ++n;
  }
  return n;
}

}  // namespace elimia
