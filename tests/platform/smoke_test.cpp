/*
 * Constructs an engine and runs one frame of 1/60 second.
 */
#include <gtest/gtest.h>
#include "platform/engine.h"
TEST(Smoke, Builds) { elimia::Engine e; e.frame(1.0 / 60); }
