// The check behind the name tables of the game's components: a class, its scene fields, the
// operations called by name (buttons, delayed calls) and the sequences started by name, each
// registered exactly as scene data writes it. Used by the cameras and missions name tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/reflect.h"

namespace elimia::test {

struct RegisteredNames {
  const char* cls;
  std::vector<const char*> fields;
  std::vector<const char*> ops;        // called by name (buttons, delayed calls)
  std::vector<const char*> sequences;  // started by name
};

// Expects every name of each row to be registered, operations as plain operations and
// sequences as sequences.
inline void expectRegistered(const RegisteredNames* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const RegisteredNames& n = rows[i];
    SCOPED_TRACE(n.cls);
    const ClassInfo* cls = Registry::get().find(n.cls);
    ASSERT_NE(cls, nullptr);
    for (const char* f : n.fields) EXPECT_NE(cls->field(f), nullptr) << "field " << f;
    for (const char* o : n.ops) {
      const OpInfo* op = cls->op(o);
      ASSERT_NE(op, nullptr) << "operation " << o;
      EXPECT_FALSE(op->sequence) << o;
    }
    for (const char* s : n.sequences) {
      const OpInfo* op = cls->op(s);
      ASSERT_NE(op, nullptr) << "sequence " << s;
      EXPECT_TRUE(op->sequence) << s;
    }
  }
}

template <std::size_t N>
void expectRegistered(const RegisteredNames (&rows)[N]) {
  expectRegistered(rows, N);
}

}  // namespace elimia::test
