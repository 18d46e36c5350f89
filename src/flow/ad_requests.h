// The advertising requests that the game's screens make. The advertising policy installs
// itself here when it is created; until one exists, no advertisement is requested and the
// screens carry on unchanged.
#pragma once

namespace elimia {

class AdRequests {
 public:
  virtual ~AdRequests() = default;
  virtual void showGameCompleteAd() = 0;  // result and pause screens
  virtual void AdmobThenVireo() = 0;      // home button, settings button
  virtual void AdmobOnly() = 0;           // level selection back and next

  // The policy in charge, or nullptr.
  static AdRequests* current() { return current_; }
  static void install(AdRequests* policy) { current_ = policy; }
  static void uninstall(AdRequests* policy) {
    if (current_ == policy) current_ = nullptr;
  }

 private:
  static inline AdRequests* current_ = nullptr;
};

}  // namespace elimia
