// The simulated advertising networks. Each network keeps its advertisements' states under its
// own lock and runs its timed work (load answers, closing, events) on its own thread; SDK calls
// come from the main thread and change state at once, as a real SDK's calls do.
// Sections: worker thread; screen; network base; AdMob; video ads; AppLovin; SimulatedAds.
#include "platform/ads/simulated_ads.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "platform/core/fault.h"
#include "platform/core/log.h"

namespace elimia {

// Runs three make-believe ad networks against a clock that the caller moves with advance(). A load
// marks a slot as loading and queues an answer on the network's worker; the answer settles the
// slot and then raises the SDK's event or callback. A show claims the screen the networks share,
// and its end, whether by timer or by the player's button, goes back through the owner's worker to
// free the slot and report the outcome. Locks nest one way: a network's state lock may be held
// while taking the worker's or the screen's, and those two are released before jobs or callbacks
// run.
const char* simNetworkName(SimNetwork n) {
  switch (n) {
    case SimNetwork::AdMob:
      return "AdMob";
    case SimNetwork::VideoAds:
      return "Video Ads";
    case SimNetwork::AppLovin:
      return "AppLovin";
  }
  return "";
}

// Unscripted, so loads answer by themselves and a shown advertisement stays until close() or
// skip(). With the jitter of 0.6 to 1.4 in startLoadLocked, 2.5 seconds becomes a wait of 1.5 to
// 3.5, and about one load in five fails.
SimulatedAdSettings SimulatedAdSettings::desktop() {
  SimulatedAdSettings s;
  s.scripted = false;
  s.loadSeconds = 2.5;
  s.loadFailChance = 0.2;
  return s;
}

namespace {
const char* outcomeText(SimOutcome o) {
  switch (o) {
    case SimOutcome::Finished:
      return "finished";
    case SimOutcome::Skipped:
      return "skipped";
    case SimOutcome::Failed:
      return "failed to show";
  }
  return "";
}
}  // namespace

// ---- worker thread ----

namespace {
// The standard heap functions keep the greatest element in front, so ordering by "later" brings
// the earliest job there. Equal times fall back to the posting number: of two jobs due at 2.0 with
// numbers 3 and 5, number 3 runs first.
bool later(const auto& a, const auto& b) {
  return a.due > b.due || (a.due == b.due && a.seq > b.seq);
}
}  // namespace

// A page without threads (the web build) runs a network's jobs on the main thread, inside
// advance(), in the same order and at the same clock readings as the worker would.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kOwnThread = false;
#else
constexpr bool kOwnThread = true;
#endif

// The thread is started in the body, not in the initialiser list, because loop() uses the mutex,
// the job heap and the counters at once and needs them constructed.
SimWorker::SimWorker(bool freeRunning) : freeRunning_(freeRunning) {
  if (kOwnThread) thread_ = std::thread([this] { loop(); });
}

SimWorker::~SimWorker() {
  stop();
}

// A second call does nothing. A round of due jobs already under way is finished first; jobs left
// in the heap after that are not run. Must not be called from a job, since the thread would then
// join itself.
void SimWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    stop_ = true;
  }
  // Both the wake-up and the join happen with the mutex released: the worker has to take it to see
  // stop_ and leave its loop.
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Queues a job without waking the thread, so one that is due at once still waits for the next
// advance(), unless it is posted while a round is running, which picks it up before ending. After
// stop() the job is dropped.
void SimWorker::at(double due, std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stop_) return;
  jobs_.push_back({due, seq_++, std::move(job)});
  std::push_heap(jobs_.begin(), jobs_.end(),
                 [](const Job& a, const Job& b) { return later(a, b); });
}

double SimWorker::now() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

// Must not be called from a job or with a lock held that a job may need: unless free-running, it
// waits for the worker, which would be waiting for the caller.
void SimWorker::advance(double now) {
  std::unique_lock lock(mutex_);
  if (stop_) return;
  // The clock does not go back; an earlier reading is ignored and jobs already due stay due.
  if (now > clock_) clock_ = now;
  // Idle with nothing due: there is nothing to wait for, so the frame does not pay for waking the
  // network's thread (this runs every frame).
  if (finished_ == requested_ && (jobs_.empty() || jobs_.front().due > clock_)) return;
  if (!kOwnThread) {
    while (!jobs_.empty() && jobs_.front().due <= clock_) {
      std::pop_heap(jobs_.begin(), jobs_.end(),
                    [](const Job& a, const Job& b) { return later(a, b); });
      Job job = std::move(jobs_.back());
      jobs_.pop_back();
      // Released while the job runs, because jobs call at() and now(), which take this same
      // non-recursive mutex.
      lock.unlock();
      job.run();
      lock.lock();
    }
    return;
  }
  // Rounds are numbered so that the caller can wait for its own. When finished_ reaches this
  // number, the jobs due at the new clock have run and their effects are visible to the frame. A
  // free-running worker is woken but not waited for.
  const std::uint64_t target = ++requested_;
  wake_.notify_all();
  if (freeRunning_) return;
  done_.wait(lock, [&] { return finished_ >= target || stop_; });
}

std::vector<std::string> SimWorker::takeErrors() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.swap(errors_);
  return out;
}

void SimWorker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || requested_ > finished_; });
    if (stop_) return;
    // Read before the jobs run. If advance() asks for round 6 while round 5 is at work, finished_
    // becomes 5, the wait condition still holds (6 > 5) and another round follows, so no request
    // is lost.
    const std::uint64_t target = requested_;
    while (!jobs_.empty() && jobs_.front().due <= clock_) {
      std::pop_heap(jobs_.begin(), jobs_.end(),
                    [](const Job& a, const Job& b) { return later(a, b); });
      Job job = std::move(jobs_.back());
      jobs_.pop_back();
      lock.unlock();
      std::string error;
      try {
        job.run();
      } catch (...) {
        // An exception leaving a thread's function would end the process, so it is kept as text
        // for the main thread to log through takeErrors().
        error = currentErrorText();
      }
      lock.lock();
      if (!error.empty()) errors_.push_back(std::move(error));
    }
    finished_ = target;
    done_.notify_all();
  }
}

// ---- screen ----

// What covers the game: at most one full-screen advertisement, plus the banners. Shared by the
// three networks, so that no network shows over another's advertisement.
class SimScreen {
 public:
  using End = std::function<void(SimOutcome)>;
  explicit SimScreen(const SimulatedAdSettings& s) : settings_(s) {}

  void setClock(double now) {
    std::lock_guard lock(mutex_);
    clock_ = now;
  }
  void setNextOutcome(SimOutcome o) {
    std::lock_guard lock(mutex_);
    next_ = o;
  }
  bool busy() const {
    std::lock_guard lock(mutex_);
    return showing_.has_value();
  }
  // Using an outcome resets it to Finished, so setNextOutcome() affects one show and not those
  // after it.
  SimOutcome takeOutcome() {
    std::lock_guard lock(mutex_);
    return std::exchange(next_, SimOutcome::Finished);
  }
  // Replaces whatever is showing without ending it, so the caller has to check busy() first, as
  // showFullScreen does. The returned number identifies this showing to finish().
  std::uint64_t begin(SimNetworkBase* owner, std::string network, bool rewarded, double now,
                      End end) {
    std::lock_guard lock(mutex_);
    showing_ = Showing{owner, std::move(network), rewarded, now, ++serial_, std::move(end)};
    return serial_;
  }
  // On the owner's thread: ends the advertisement `serial` if it is still shown.
  void finish(std::uint64_t serial, SimOutcome o) {
    // The callback is moved out and run after the lock is released. It takes the network's state
    // lock, which showFullScreen holds while calling into this class; running it under the
    // screen's lock would take the two in opposite orders and could deadlock.
    End end;
    {
      std::lock_guard lock(mutex_);
      // Makes a late ending harmless. If the player closes showing 3 and its timer fires
      // afterwards, the timer finds nothing shown, or showing 4, and leaves it alone.
      if (!showing_ || showing_->serial != serial) return;
      end = std::move(showing_->end);
      showing_.reset();
    }
    end(o);
  }
  std::optional<ShownAdvertisement> shown() const {
    std::lock_guard lock(mutex_);
    if (!showing_) return std::nullopt;
    ShownAdvertisement a;
    a.network = showing_->network;
    a.rewarded = showing_->rewarded;
    // Example: a rewarded video of 30 seconds shown at 100 has 18 left when the clock reads 112
    // and offers skip; from 130 on it has 0 left and offers close instead. An interstitial offers
    // no skip, just the close button once its delay has passed.
    const double elapsed = clock_ - showing_->shownAt;
    const double length =
        showing_->rewarded ? settings_.rewardedSeconds : settings_.closeButtonSeconds;
    a.secondsLeft = std::max(0.0, length - elapsed);
    a.canClose = a.secondsLeft <= 0;
    a.canSkip = showing_->rewarded && !a.canClose;
    return a;
  }
  // The player's close or skip: which outcome, if the shown advertisement offers that button.
  std::optional<std::pair<SimNetworkBase*, std::pair<std::uint64_t, SimOutcome>>> press(bool skip) {
    // shown() takes the mutex itself, so it has to be called before locking here. The
    // advertisement may end on its network's thread in between, which is why showing_ is tested
    // again below.
    auto a = shown();
    std::lock_guard lock(mutex_);
    if (!a || !showing_) return std::nullopt;
    if (skip ? !a->canSkip : !a->canClose) return std::nullopt;
    return std::make_pair(
        showing_->owner,
        std::make_pair(showing_->serial, skip ? SimOutcome::Skipped : SimOutcome::Finished));
  }

  // Putting a banner under an id that already has one replaces it and makes it visible again, even
  // if it was hidden.
  void putBanner(const void* id, ShownBanner b) {
    std::lock_guard lock(mutex_);
    banners_[id] = {std::move(b), true};
  }
  void setBannerVisible(const void* id, bool on) {
    std::lock_guard lock(mutex_);
    // An id with no entry is ignored, so showing or hiding has no effect until the banner's load
    // has succeeded.
    if (auto it = banners_.find(id); it != banners_.end()) it->second.visible = on;
  }
  void removeBanner(const void* id) {
    std::lock_guard lock(mutex_);
    banners_.erase(id);
  }
  std::vector<ShownBanner> banners() const {
    std::lock_guard lock(mutex_);
    std::vector<ShownBanner> out;
    for (const auto& [id, b] : banners_)
      if (b.visible) out.push_back(b.banner);
    return out;
  }

 private:
  struct Showing {
    SimNetworkBase* owner;
    std::string network;
    bool rewarded;
    double shownAt;
    std::uint64_t serial;
    End end;
  };
  struct Banner {
    ShownBanner banner;
    bool visible;
  };
  const SimulatedAdSettings settings_;
  mutable std::mutex mutex_;
  double clock_ = 0;
  SimOutcome next_ = SimOutcome::Finished;
  std::optional<Showing> showing_;
  std::uint64_t serial_ = 0;
  std::map<const void*, Banner> banners_;
};

// ---- network base ----

// One loadable advertisement: an AdMob ad object, a video-ads placement, an AppLovin slot.
struct SimSlot {
  // A load takes Idle to Loading, its answer to Loaded or back to Idle, a show to Shown, and the
  // end of the show to Idle again. Losing readiness sends an expiring Loaded slot back to Loading.
  // The network's state lock guards these changes.
  enum class State { Idle, Loading, Loaded, Shown };
  SimFill fill = SimFill::Interstitial;
  bool expires = true;  // a loaded, unshown one expires when its kind turns unready
  State state = State::Idle;
  std::uint64_t serial = 0;  // bumped by every load, so that an outdated answer is dropped
  // True while an answer for the current serial is queued. It keeps setReady(true), when called
  // twice, from queuing a second answer for the same load.
  bool answerScheduled = false;
  bool destroyed = false;
  std::function<void(bool ok)> answered;  // on the network's thread
};

class SimNetworkBase : public std::enable_shared_from_this<SimNetworkBase> {
 public:
  SimNetworkBase(SimNetwork id, std::shared_ptr<SimScreen> screen,
                 const SimulatedAdSettings& settings, std::uint64_t seed)
      : id_(id),
        name_(simNetworkName(id)),
        settings_(settings),
        screen_(std::move(screen)),
        rng_(seed),
        worker_(std::make_unique<SimWorker>(settings.freeRunning)) {}
  virtual ~SimNetworkBase() = default;

  // Jobs use members of the derived classes, which are destroyed before this base and its worker.
  // The thread therefore has to be stopped before destruction begins; the destructor of
  // SimulatedAds does this.
  void shutdown() { worker_->stop(); }
  SimWorker& worker() { return *worker_; }
  const std::string& name() const { return name_; }

  // The list holds weak references: the ad object or network that asked for the slot owns it.
  // Expired entries are cleared here, so creating many short-lived ads does not make the list grow
  // without end.
  std::shared_ptr<SimSlot> newSlot(SimFill fill, bool expires) {
    auto s = std::make_shared<SimSlot>();
    s->fill = fill;
    s->expires = expires;
    std::lock_guard lock(state_);
    std::erase_if(slots_, [](const std::weak_ptr<SimSlot>& w) { return w.expired(); });
    slots_.push_back(s);
    return s;
  }

  void setReady(SimFill fill, bool on) {
    std::lock_guard lock(state_);
    ready_[static_cast<int>(fill)] = on;
    const double now = worker_->now();
    for (const auto& w : slots_) {
      auto s = w.lock();
      if (!s || s->destroyed || s->fill != fill) continue;
      if (on) {
        // Loads that were waiting for readiness are answered at the current clock, without adding
        // loadSeconds again.
        if (s->state == SimSlot::State::Loading && !s->answerScheduled) scheduleAnswer(s, now);
      } else if (s->state == SimSlot::State::Loading ||
                 (s->state == SimSlot::State::Loaded && s->expires)) {
        // No fill any more: a loaded advertisement expires and every load waits.
        s->state = SimSlot::State::Loading;
        // Outdates an answer already queued. A load with serial 1 becomes 2 here; turning the kind
        // ready queues an answer for 2, and the old job for 1 sees the mismatch and does nothing.
        ++s->serial;
        s->answerScheduled = false;
      }
    }
  }

  void record(std::string call) {
    std::lock_guard lock(state_);
    // The newest calls only: a long run's record stays bounded.
    if (calls_.size() >= kKeptCalls) calls_.pop_front();
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(state_);
    return {calls_.begin(), calls_.end()};
  }
  std::vector<std::string> takeNotes() {
    std::lock_guard lock(state_);
    return std::exchange(notes_, {});
  }

  bool loaded(const SimSlot& s) const {
    std::lock_guard lock(state_);
    return !s.destroyed && s.state == SimSlot::State::Loaded;
  }

  // Starts a load unless one is under way or an advertisement is loaded.
  void startLoad(const std::shared_ptr<SimSlot>& s) {
    std::lock_guard lock(state_);
    startLoadLocked(s);
  }

  void destroySlot(SimSlot& s) {
    std::lock_guard lock(state_);
    // The slot is just marked. Loads, shows and answers that come later check the flag, so a job
    // already in the worker's heap needs no removal.
    s.destroyed = true;
  }

  // Covers the game with the slot's loaded advertisement. `onShown` and `onEnd` run on this
  // network's thread. False (nothing happens) when nothing is loaded or another one is shown.
  bool showFullScreen(const std::shared_ptr<SimSlot>& s, bool rewarded,
                      std::function<void()> onShown, std::function<void(SimOutcome)> onEnd) {
    std::lock_guard lock(state_);
    if (s->destroyed || s->state != SimSlot::State::Loaded || screen_->busy()) return false;
    // Taken after the checks above, so a refused show does not use up the scripted outcome.
    const SimOutcome outcome = screen_->takeOutcome();
    s->state = SimSlot::State::Shown;
    const double now = worker_->now();
    const std::string what = name_ + ": " + (rewarded ? "rewarded video " : "interstitial ");
    std::weak_ptr<SimSlot> weak = s;
    // The slot turns Idle before onEnd runs, because onEnd may start the next load and
    // startLoadLocked accepts an Idle slot alone. The inner lock ends before note(), which takes
    // state_ itself. If the ad object and its slot are gone, the screen is still freed and the
    // ending noted.
    auto end = [this, weak, what, onEnd = std::move(onEnd)](SimOutcome o) {
      if (auto slot = weak.lock()) {
        std::lock_guard l(state_);
        if (slot->state == SimSlot::State::Shown) slot->state = SimSlot::State::Idle;
      }
      note(what + outcomeText(o));
      onEnd(o);
    };
    Log::info("Simulated " + name_ + ": showing " +
              (rewarded ? "a rewarded video" : "an interstitial"));
    // A failed show does not occupy the screen and skips onShown. Its end is queued, not called
    // here, because it locks state_, which this method holds. The result is still true, as onEnd
    // will report the failure.
    if (outcome == SimOutcome::Failed) {
      worker_->at(now, [end] { end(SimOutcome::Failed); });
      return true;
    }
    const std::uint64_t serial = screen_->begin(this, name_, rewarded, now, std::move(end));
    // Queued before the closing job, so even with a closing delay of zero the "shown" event comes
    // before the "ended" one: equal times run in posting order.
    if (onShown) worker_->at(now, std::move(onShown));
    if (settings_.scripted)
      worker_->at(now + settings_.autoCloseSeconds,
                  [screen = screen_, serial, outcome] { screen->finish(serial, outcome); });
    return true;
  }

  void finishOnWorker(std::uint64_t serial, SimOutcome o) {
    // The press comes from the main thread, but the ending must raise its events on the network's
    // thread, so it is queued there and takes effect at a following advance().
    worker_->at(worker_->now(), [screen = screen_, serial, o] { screen->finish(serial, o); });
  }

 protected:
  void note(std::string text) {
    std::lock_guard lock(state_);
    notes_.push_back("Simulated " + std::move(text));
  }

  // The caller must hold state_. A slot that is loading, loaded or shown is left as it is, so
  // repeated load calls do not queue more answers.
  void startLoadLocked(const std::shared_ptr<SimSlot>& s) {
    if (s->destroyed || s->state != SimSlot::State::Idle) return;
    s->state = SimSlot::State::Loading;
    ++s->serial;
    s->answerScheduled = false;
    const double now = worker_->now();
    if (!settings_.scripted) {
      // The generator is shared with answer(), which runs on the worker; both draw from it under
      // state_.
      const double jitter = std::uniform_real_distribution<double>(0.6, 1.4)(rng_);
      scheduleAnswer(s, now + settings_.loadSeconds * jitter);
    } else if (ready_[static_cast<int>(s->fill)]) {
      scheduleAnswer(s, now + settings_.loadSeconds);
    }
    // Otherwise the load waits until its kind is made ready.
  }

  SimNetwork id_;
  std::string name_;
  const SimulatedAdSettings settings_;
  std::shared_ptr<SimScreen> screen_;
  mutable std::mutex state_;

 private:
  void scheduleAnswer(const std::shared_ptr<SimSlot>& s, double due) {
    s->answerScheduled = true;
    std::weak_ptr<SimSlot> weak = s;
    worker_->at(due, [this, weak, serial = s->serial] { answer(weak, serial); });
  }
  void answer(const std::weak_ptr<SimSlot>& weak, std::uint64_t serial) {
    auto s = weak.lock();
    if (!s) return;
    bool ok = true;
    {
      std::lock_guard lock(state_);
      if (s->destroyed || s->serial != serial || s->state != SimSlot::State::Loading) return;
      // Scripted loads succeed once answered. Otherwise a draw below loadFailChance fails the
      // load: with 0.2, a draw of 0.15 fails and 0.2 succeeds.
      if (!settings_.scripted)
        ok = std::uniform_real_distribution<double>(0, 1)(rng_) >= settings_.loadFailChance;
      s->state = ok ? SimSlot::State::Loaded : SimSlot::State::Idle;
      s->answerScheduled = false;
    }
    // Called with state_ released, since the callback may lock it again, as AppLovin's send()
    // does. The state is already settled, so a handler that asks whether the ad is loaded gets the
    // new answer.
    if (s->answered) s->answered(ok);
  }

  // Indexed by the SimFill value. Both kinds start unready, so a scripted load gets no answer
  // until setReady() turns its kind on.
  bool ready_[2] = {false, false};
  std::mt19937_64 rng_;
  std::vector<std::weak_ptr<SimSlot>> slots_;
  static constexpr std::size_t kKeptCalls = 4096;
  std::deque<std::string> calls_;
  std::vector<std::string> notes_;
  // Declared last and so destroyed first among this class's members: the thread is joined while
  // the lock, the slots and the notes that jobs use still exist.
  std::unique_ptr<SimWorker> worker_;
};

namespace {

const char* kNoFill = "No fill";

std::string describe(const AdmobRequest& r) {
  std::string s = r.testDevices.empty() ? "no test device" : "test device " + r.testDevices[0];
  if (r.childDirectedTagged) s += r.childDirected ? ", child-directed" : ", not child-directed";
  return s;
}
const char* sizeName(AdmobAdSize s) {
  return s == AdmobAdSize::SmartBanner ? "smart banner" : "320x50";
}
const char* positionName(AdmobAdPosition p) {
  switch (p) {
    case AdmobAdPosition::Top:
      return "top";
    case AdmobAdPosition::Bottom:
      return "bottom";
    case AdmobAdPosition::TopLeft:
      return "top left";
    case AdmobAdPosition::TopRight:
      return "top right";
    case AdmobAdPosition::BottomLeft:
      return "bottom left";
    case AdmobAdPosition::BottomRight:
      return "bottom right";
  }
  return "";
}

// ---- AdMob ----

class SimAdmob;

class SimAdmobInterstitial : public AdmobInterstitialAd {
 public:
  SimAdmobInterstitial(std::shared_ptr<SimNetworkBase> net)
      : net_(std::move(net)), slot_(net_->newSlot(SimFill::Interstitial, true)) {}
  ~SimAdmobInterstitial() override { net_->destroySlot(*slot_); }
  void LoadAd(const AdmobRequest& request) override {
    net_->record("Interstitial.LoadAd (" + describe(request) + ")");
    net_->startLoad(slot_);
  }
  bool IsLoaded() const override { return net_->loaded(*slot_); }
  void Show() override {
    net_->record("Interstitial.Show");
    // The outcome is ignored: the closed event is raised after a failed show as well.
    net_->showFullScreen(slot_, false, {}, [this, self = self_](SimOutcome) {
      // Held while the event is raised, so that the advertisement outlives its handlers.
      if (auto held = self.lock()) OnAdClosed.raise(this);
    });
  }
  // Has to follow make_shared, as no weak reference to the object exists during its constructor,
  // and must come before the first load. The references are weak because the ad owns the slot that
  // stores this callback; a strong one would form a cycle and keep the ad alive for good.
  void wire(const std::shared_ptr<SimAdmobInterstitial>& self) {
    self_ = self;
    slot_->answered = [this, weak = self_](bool ok) {
      if (auto me = weak.lock(); me && !ok) OnAdFailedToLoad.raise(this, {kNoFill});
    };
  }

 private:
  std::shared_ptr<SimNetworkBase> net_;
  std::shared_ptr<SimSlot> slot_;
  std::weak_ptr<SimAdmobInterstitial> self_;
};

// A banner fills together with interstitials but does not expire, so turning that kind unready
// leaves a loaded banner on screen. Its slot stays Loaded after the first success, and a further
// LoadAd is recorded and logged without starting a load.
class SimAdmobBanner : public AdmobBannerView {
 public:
  SimAdmobBanner(std::shared_ptr<SimNetworkBase> net, std::shared_ptr<SimScreen> screen,
                 AdmobAdSize size, AdmobAdPosition position)
      : net_(std::move(net)),
        screen_(std::move(screen)),
        slot_(net_->newSlot(SimFill::Interstitial, false)),
        size_(size),
        position_(position) {}
  ~SimAdmobBanner() override { Destroy(); }
  void LoadAd(const AdmobRequest& request) override {
    net_->record(std::string("Banner.LoadAd ") + sizeName(size_) + " " + positionName(position_) +
                 " (" + describe(request) + ")");
    Log::info(std::string("Simulated AdMob: banner requested (") + sizeName(size_) + ", " +
              positionName(position_) + ")");
    net_->startLoad(slot_);
  }
  void Show() override {
    net_->record("Banner.Show");
    screen_->setBannerVisible(this, true);
  }
  void Hide() override {
    net_->record("Banner.Hide");
    screen_->setBannerVisible(this, false);
  }
  // Runs its work once, whether called directly or by the destructor. The slot is marked before
  // the banner is removed, so a load still waiting for its answer puts nothing up later.
  void Destroy() override {
    if (destroyed_) return;
    destroyed_ = true;
    net_->record("Banner.Destroy");
    net_->destroySlot(*slot_);
    screen_->removeBanner(this);
  }
  void wire(const std::shared_ptr<SimAdmobBanner>& self) {
    slot_->answered = [this, weak = std::weak_ptr(self)](bool ok) {
      auto me = weak.lock();
      if (!me) return;
      if (ok)
        screen_->putBanner(this, {"AdMob", sizeName(size_), positionName(position_)});
      else
        OnAdFailedToLoad.raise(this, {kNoFill});
    };
  }

 private:
  std::shared_ptr<SimNetworkBase> net_;
  std::shared_ptr<SimScreen> screen_;
  std::shared_ptr<SimSlot> slot_;
  AdmobAdSize size_;
  AdmobAdPosition position_;
  bool destroyed_ = false;
};

class SimAdmobRewarded : public AdmobRewardBasedVideoAd {
 public:
  // Takes a plain reference because this object is a member of its network: a shared pointer would
  // be a cycle, and none is available while the network is being constructed. For the same reason
  // the callbacks can hold a bare this.
  explicit SimAdmobRewarded(SimNetworkBase& net)
      : net_(net), slot_(net.newSlot(SimFill::Rewarded, true)) {
    slot_->answered = [this](bool ok) {
      if (!ok) OnAdFailedToLoad.raise(this, {kNoFill});
    };
  }
  void LoadAd(const AdmobRequest& request, const std::string& adUnitId) override {
    net_.record("RewardBasedVideo.LoadAd " + adUnitId + " (" + describe(request) + ")");
    net_.startLoad(slot_);
  }
  bool IsLoaded() const override { return net_.loaded(*slot_); }
  void Show() override {
    net_.record("RewardBasedVideo.Show");
    net_.showFullScreen(slot_, true, {}, [this](SimOutcome o) {
      // The reward is raised before the closed event and for a finished video alone; a skipped or
      // failed one raises just the closed event.
      if (o == SimOutcome::Finished) OnAdRewarded.raise(this, {"coins", 10});
      OnAdClosed.raise(this);
    });
  }

 private:
  SimNetworkBase& net_;
  std::shared_ptr<SimSlot> slot_;
};

class SimAdmob : public SimNetworkBase, public AdmobSdk {
 public:
  SimAdmob(std::shared_ptr<SimScreen> screen, const SimulatedAdSettings& s, std::uint64_t seed)
      : SimNetworkBase(SimNetwork::AdMob, std::move(screen), s, seed), rewarded_(*this) {}
  std::shared_ptr<AdmobInterstitialAd> CreateInterstitial(const std::string& adUnitId) override {
    record("CreateInterstitial " + adUnitId);
    auto ad = std::make_shared<SimAdmobInterstitial>(shared_from_this());
    ad->wire(ad);
    return ad;
  }
  std::shared_ptr<AdmobBannerView> CreateBannerView(const std::string& adUnitId, AdmobAdSize size,
                                                    AdmobAdPosition position) override {
    record("CreateBannerView " + adUnitId);
    auto b = std::make_shared<SimAdmobBanner>(shared_from_this(), screen_, size, position);
    b->wire(b);
    return b;
  }
  AdmobRewardBasedVideoAd& RewardBasedVideoInstance() override { return rewarded_; }

 private:
  SimAdmobRewarded rewarded_;
};

// ---- video ads ----

class SimVideoAds;

// Holds the placement's name and not an advertisement. What is loaded is looked up when Show is
// called, so content fetched before the load finished can still be shown afterwards.
class SimPlacementContent : public ShowAdPlacementContent {
 public:
  SimPlacementContent(std::shared_ptr<SimVideoAds> net, std::string id)
      : net_(std::move(net)), id_(std::move(id)) {}
  void Show() override { Show(nullptr); }
  void Show(FinishCallback finished) override;

 private:
  std::shared_ptr<SimVideoAds> net_;
  std::string id_;
};

class SimVideoAds : public SimNetworkBase, public VideoAdsSdk {
 public:
  SimVideoAds(std::shared_ptr<SimScreen> screen, const SimulatedAdSettings& s, std::uint64_t seed)
      : SimNetworkBase(SimNetwork::VideoAds, std::move(screen), s, seed) {
    // The placements configured on the network's side.
    placements_["video"] = {newSlot(SimFill::Interstitial, true), false};
    placements_["rewardedVideo"] = {newSlot(SimFill::Rewarded, true), true};
  }
  void Initialize(const std::string& gameId, bool testMode) override {
    record("Initialize " + gameId + (testMode ? " test" : " live"));
    // The first call starts loading the configured placements; a repeated call is recorded and
    // changes nothing.
    if (initialized_) return;
    initialized_ = true;
    for (auto& [id, p] : placements_) startLoad(p.slot);
  }
  bool IsReady(const std::string& placementId) const override {
    auto it = placements_.find(placementId);
    return initialized_ && it != placements_.end() && loaded(*it->second.slot);
  }
  std::shared_ptr<PlacementContent> GetPlacementContent(const std::string& placementId) override {
    if (!placements_.count(placementId)) return nullptr;
    return std::make_shared<SimPlacementContent>(
        std::static_pointer_cast<SimVideoAds>(shared_from_this()), placementId);
  }

  void show(const std::string& id, ShowAdPlacementContent::FinishCallback finished) {
    record("Show " + id);
    auto it = placements_.find(id);
    if (it == placements_.end()) return;
    std::shared_ptr<SimSlot> slot = it->second.slot;
    const bool shown =
        showFullScreen(slot, it->second.rewarded, {}, [this, slot, finished](SimOutcome o) {
          if (finished)
            finished(o == SimOutcome::Finished  ? ShowResult::Finished
                     : o == SimOutcome::Skipped ? ShowResult::Skipped
                                                : ShowResult::Failed);
          // Runs after the game's callback. The slot is already Idle by then, so the refill starts
          // after a failed show too.
          startLoad(slot);  // the network fills its placement again by itself
        });
    // A refused show still owes its caller a result. It is queued on the worker, so the callback
    // arrives on the network's thread here as in the normal case.
    if (!shown && finished)
      worker().at(worker().now(), [finished] { finished(ShowResult::Failed); });
  }

 private:
  struct Placement {
    std::shared_ptr<SimSlot> slot;
    bool rewarded = false;
  };
  std::map<std::string, Placement> placements_;  // fixed after construction
  bool initialized_ = false;                     // main thread only
};

void SimPlacementContent::Show(FinishCallback finished) {
  net_->show(id_, std::move(finished));
}

// ---- AppLovin ----

class SimAppLovin : public SimNetworkBase, public AppLovinPlugin {
 public:
  SimAppLovin(std::shared_ptr<SimScreen> screen, const SimulatedAdSettings& s, std::uint64_t seed)
      : SimNetworkBase(SimNetwork::AppLovin, std::move(screen), s, seed),
        inter_(newSlot(SimFill::Interstitial, true)),
        rewarded_(newSlot(SimFill::Rewarded, true)),
        banner_(newSlot(SimFill::Interstitial, false)) {
    inter_->answered = [this](bool ok) { send(ok ? "LOADEDINTER" : "LOADINTERFAILED"); };
    rewarded_->answered = [this](bool ok) { send(ok ? "LOADED" : "LOADFAILED"); };
    // The banner is on screen before the listener hears that it loaded.
    banner_->answered = [this](bool ok) {
      if (ok) screen_->putBanner(this, {"AppLovin", "320x50", "top"});
      send(ok ? "LOADEDBANNER" : "LOADBANNERFAILED");
    };
  }
  void SetSdkKey(const std::string& key) override {
    record("SetSdkKey " + key);
    std::lock_guard lock(state_);
    hasKey_ = !key.empty();
  }
  void InitializeSdk() override {
    record("InitializeSdk");
    std::lock_guard lock(state_);
    // The key has to be set first: initialising with no key or an empty one leaves the plugin
    // uninitialised, and load and banner calls are then recorded without starting anything.
    initialized_ = hasKey_;
  }
  void PreloadInterstitial() override {
    record("PreloadInterstitial");
    if (initialized()) startLoad(inter_);
  }
  bool HasPreloadedInterstitial() const override { return loaded(*inter_); }
  void ShowInterstitial() override {
    record("ShowInterstitial");
    // The result is not used: with nothing loaded, or another advertisement on screen, the
    // listener gets no event. A normal show sends DISPLAYEDINTER and then HIDDENINTER; a failed
    // one sends DISPLAYFAILEDINTER alone.
    showFullScreen(
        inter_, false, [this] { send("DISPLAYEDINTER"); },
        [this](SimOutcome o) {
          send(o == SimOutcome::Failed ? "DISPLAYFAILEDINTER" : "HIDDENINTER");
          startLoad(inter_);  // the plugin preloads the next interstitial by itself
        });
  }
  void SetTestAdsEnabled(const std::string& onOff) override {
    record("SetTestAdsEnabled " + onOff);
  }
  void SetAdListener(const std::string& objectName) override {
    record("SetAdListener " + objectName);
    std::lock_guard lock(state_);
    listener_ = objectName;
  }
  void LoadRewardedInterstitial() override {
    record("LoadRewardedInterstitial");
    if (initialized()) startLoad(rewarded_);
  }
  bool IsIncentInterstitialReady() const override { return loaded(*rewarded_); }
  void ShowRewardedInterstitial() override {
    record("ShowRewardedInterstitial");
    // A full showing sends DISPLAYEDREWARDED, then REWARDAPPROVEDINFO or USERCLOSEDEARLY, then
    // HIDDENREWARDED. Unlike the interstitial, the next rewarded video is not loaded by itself;
    // LoadRewardedInterstitial has to be called again.
    showFullScreen(
        rewarded_, true, [this] { send("DISPLAYEDREWARDED"); },
        [this](SimOutcome o) {
          if (o == SimOutcome::Failed) return send("DISPLAYFAILEDREWARDED");
          send(o == SimOutcome::Finished ? "REWARDAPPROVEDINFO" : "USERCLOSEDEARLY");
          send("HIDDENREWARDED");
        });
  }
  // The position codes are just recorded; the simulated banner appears at the top whatever they
  // are.
  void ShowAd(float horizontal, float vertical) override {
    record("ShowAd " + std::to_string(static_cast<int>(horizontal)) + " " +
           std::to_string(static_cast<int>(vertical)));
    if (initialized()) startLoad(banner_);
  }
  void SetMessenger(AppLovinMessenger messenger) override {
    std::lock_guard lock(state_);
    messenger_ = std::move(messenger);
  }

 private:
  bool initialized() const {
    std::lock_guard lock(state_);
    return initialized_;
  }
  // On the plugin's thread: reports an event to the listener object, once one is named.
  void send(const std::string& ev) {
    // Listener and messenger are copied under the lock and used outside it, so a messenger that
    // calls back into the plugin does not block on state_.
    std::string listener;
    AppLovinMessenger messenger;
    {
      std::lock_guard lock(state_);
      listener = listener_;
      messenger = messenger_;
    }
    if (!listener.empty() && messenger) messenger(listener, ev);
  }

  std::shared_ptr<SimSlot> inter_, rewarded_, banner_;
  bool hasKey_ = false, initialized_ = false;
  std::string listener_;
  AppLovinMessenger messenger_;
};

}  // namespace

// ---- SimulatedAds ----

BannerBox bannerBox(const ShownBanner& b, int screenWidth, int screenHeight) {
  // Sizes below 1 are raised to 1, which keeps the scale u above zero for the division by it.
  const float w = static_cast<float>(std::max(screenWidth, 1)),
              h = static_cast<float>(std::max(screenHeight, 1));
  // Banner sizes are given for a 1280-wide 16:9 layout fitted into the screen. At 1920 by 1080 u
  // is 1.5, so a 320x50 banner takes 480 by 75 at x 720. A 2400 by 1080 screen has the same u,
  // since the height limits it.
  const float u = std::min(w, h * 16 / 9) / 1280.0f;
  BannerBox box;
  box.width = (b.size == "320x50" ? 320 : std::min(w / u, 728.0f)) * u;
  box.height = 50 * u;
  box.x = (w - box.width) / 2;
  // Positions are matched by the words in them, so "bottom right" sets both directions: the 480 by
  // 75 box on 1920 by 1080 goes to x 1440, y 1005. Without "left" or "right" the box stays
  // centred.
  box.bottom = b.position.find("bottom") != std::string::npos;
  if (box.bottom) box.y = h - box.height;
  if (b.position.find("left") != std::string::npos) box.x = 0;
  if (b.position.find("right") != std::string::npos) box.x = w - box.width;
  return box;
}

SimulatedAds::SimulatedAds(SimulatedAdSettings settings, std::uint64_t seed)
    : settings_(settings), screen_(std::make_shared<SimScreen>(settings_)) {
  // The networks share one screen but get different seeds, so their random load times and failures
  // do not follow the same sequence.
  auto admob = std::make_shared<SimAdmob>(screen_, settings_, seed);
  auto video = std::make_shared<SimVideoAds>(screen_, settings_, seed + 1);
  auto applovin = std::make_shared<SimAppLovin>(screen_, settings_, seed + 2);
  // net() uses the SimNetwork value as an index into this list, so the order here has to match
  // that enumeration.
  nets_ = {admob, video, applovin};
  admob_ = admob;
  video_ = video;
  appLovin_ = applovin;
}

SimulatedAds::~SimulatedAds() {
  // The SDK objects may outlive this (whoever holds them); their networks stop here.
  for (auto& n : nets_) n->shutdown();
}

SimNetworkBase& SimulatedAds::net(SimNetwork n) const {
  return *nets_[static_cast<std::size_t>(n)];
}

void SimulatedAds::setReady(SimNetwork n, SimFill fill, bool ready) {
  net(n).setReady(fill, ready);
}

void SimulatedAds::setNextOutcome(SimOutcome o) {
  screen_->setNextOutcome(o);
}

void SimulatedAds::advance(double realNow) {
  screen_->setClock(realNow);
  // Unless free-running, one network's due jobs finish before the next network's start, which
  // keeps the order of events the same from run to run. The notes and errors gathered on the
  // workers are logged afterwards, from the calling thread.
  for (auto& n : nets_) n->worker().advance(realNow);
  for (auto& n : nets_) {
    for (const std::string& line : n->takeNotes()) Log::info(line);
    for (const std::string& what : n->worker().takeErrors())
      Log::error("Simulated " + n->name() + " thread: " + what);
  }
}

std::optional<ShownAdvertisement> SimulatedAds::shown() const {
  return screen_->shown();
}

std::vector<ShownBanner> SimulatedAds::banners() const {
  return screen_->banners();
}

void SimulatedAds::close() {
  // Nothing happens if no advertisement is shown or its close button is not offered yet. Otherwise
  // the ending is queued, and shown() keeps reporting the advertisement until the owner's worker
  // has run it.
  if (auto p = screen_->press(false)) p->first->finishOnWorker(p->second.first, p->second.second);
}

void SimulatedAds::skip() {
  // Works just for a rewarded video whose time is not up; it ends as Skipped, so no reward is
  // given.
  if (auto p = screen_->press(true)) p->first->finishOnWorker(p->second.first, p->second.second);
}

std::vector<std::string> SimulatedAds::calls(SimNetwork n) const {
  return net(n).calls();
}

}  // namespace elimia
