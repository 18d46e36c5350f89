// Checks on what a driver run returns: passing, or failing at a line with a message.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/automation/automation.h"

namespace elimia {

inline std::string failureText(const std::optional<ScriptFailure>& f) {
  return f ? f->text() : "(the script passed)";
}

#define EXPECT_PASSES(result)            \
  do {                                   \
    auto r_ = (result);                  \
    EXPECT_FALSE(r_) << failureText(r_); \
  } while (0)

inline void expectFailure(const std::optional<ScriptFailure>& f, int line,
                          const std::string& message) {
  ASSERT_TRUE(f) << "the script passed; expected line " << line << ": " << message;
  EXPECT_EQ(f->line, line) << f->text();
  EXPECT_EQ(f->message, message) << f->text();
}

}  // namespace elimia
