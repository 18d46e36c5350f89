// Compile probe for ELIMIA_FIELD / ELIMIA_OP (built by ctest, not linked): it compiles as is,
// and fails to compile with ELIMIA_PROBE_MISSPELT, because the macro takes the member itself.
#include "platform/core/component.h"
#include "platform/core/reflect.h"

namespace probe {

class Clock : public elimia::Component {
 public:
  float MaxTime = 0;
  void StartTimer() {}
};

ELIMIA_COMPONENT(Clock, elimia::Component) {
  ELIMIA_FIELD(r, MaxTime);
  ELIMIA_OP(r, StartTimer);
#ifdef ELIMIA_PROBE_MISSPELT
  ELIMIA_FIELD(r, MaxTme);
#endif
}

}  // namespace probe

int main() {
  return 0;
}
