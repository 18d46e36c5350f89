// The main thread's identity and the check of the thread rule (main_thread.h).
#include "platform/core/main_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace elimia {
namespace {
// Static initialisation runs on the process's first thread: the main thread until an engine
// says otherwise.
std::atomic<std::thread::id> g_main{std::this_thread::get_id()};
}  // namespace

void setMainThread() {
  g_main.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool onMainThread() {
  return std::this_thread::get_id() == g_main.load(std::memory_order_relaxed);
}

#ifndef NDEBUG
void requireMainThread(const char* call) {
  if (onMainThread()) return;
  std::fprintf(stderr, "elimia: %s called off the main thread\n", call);
  std::fflush(stderr);
  std::abort();
}
#endif

}  // namespace elimia
