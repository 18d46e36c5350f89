// The thread rule: objects, components, the log, the preferences store and the hand-over queue's
// jobs belong to the main thread (the thread that made the current engine). Other threads (the
// advertising networks') hand work over through the main-thread queue. In debug and sanitizer
// builds every entry point that game state needs checks the rule and stops the program with a
// line naming the call; release builds pay nothing.
#pragma once

namespace elimia {

// The calling thread becomes the main thread (the engine's constructor calls it).
void setMainThread();
bool onMainThread();

#ifndef NDEBUG
// Prints "elimia: CALL called off the main thread" and aborts when not on the main thread.
void requireMainThread(const char* call);
#else
inline void requireMainThread(const char*) {}
#endif

}  // namespace elimia
