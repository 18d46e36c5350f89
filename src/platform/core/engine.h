// Engine: owns the objects of the loaded scenes, the clocks, the delayed-call schedulers, the
// sequence runner, the preferences store, the random generator and the attached systems
// (physics, input, audio, rendering...). One engine is current per process; components reach it
// through Engine::current().
//
// Frame loop, in this order (frame()):
//   1. scene-load steps            (an asynchronous load does a slice of work; a finished one
//                                   replaces the scene)
//   2. creation and enabling       (objects of a newly loaded scene get onCreate/onEnable)
//   3. first-frame calls           (onFirstFrame of components enabled since the last frame)
//   4. fixed physics steps         (0.02 s of game time each; trigger and collision events)
//   5. input for the frame
//   6. every-frame calls           (onFrame, grouped by class)
//   7. due delayed calls and resumed sequences
//   8. after-movement calls        (onAfterFrame)
//   9. animation and inverse kinematics
//  10. rendering and immediate-mode GUI (onGui)
//  11. end-of-frame destruction    (destroy() without delay, deferred scene loads)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/scheduler.h"
#include "platform/core/sequence.h"

namespace elimia {

class Preferences;
class SequenceRunner;

// The clocks. Game time is scaled by timeScale; real time is not.
struct Time {
  double time = 0;      // game seconds since start
  double realTime = 0;  // real (unscaled) seconds since start
  // Real seconds since start with the held frames counted too: the clock of what goes on
  // outside the game while it is held (an advertisement's own countdown).
  double wallTime = 0;
  float deltaTime = 0;  // this frame's game seconds (at most kMaxDelta)
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  double fixedDeltaTime = 0.02;
  std::uint64_t frameCount = 0;
  int targetFrameRate = -1;  // -1: the platform's default
  static constexpr float kMaxDelta = 1.0f / 3.0f;
};

// Where a system runs within each step of the frame loop that several systems share (input,
// render, end of frame...): in ascending phase, whatever order the systems were created in.
// Phases of one rank run in the order of their type names. The order is also the reason for
// each place: the window's events reach the input snapshot, the snapshot reaches the UI and
// the immediate-mode GUI, and game code handed over from other threads (advertising) runs after
// all of them, in the same frame.
enum class SystemPhase : int {
  Device = 0,        // the window: the platform's events, presenting the frame
  Input = 100,       // the input snapshot of the frame
  Ui = 200,          // the UI model: presses on the frame's pointer
  Gui = 300,         // the immediate-mode GUI pass
  Scripts = 400,     // work handed over to the main thread (advertising networks)
  Animation = 500,   // animators and the inverse-kinematics pass
  Physics = 600,     // the fixed steps and their events
  LateUpdate = 700,  // what reads the final placement (minimap markers)
  Render = 800,      // the rendering model
  Audio = 900,       // voices and the listener
  Other = 1000,      // application services with no per-frame work
};

// A facility plugged into the frame loop. Each hook runs at its step of the loop; systems that
// share a step run in the order of their phase().
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual SystemPhase phase() const { return SystemPhase::Other; }
  virtual void fixedStep(double dt) {}  // step 4, once per fixed step
  virtual void input() {}               // step 5
  virtual void animate(double dt) {}    // step 9
  virtual void render() {}              // step 10, before onGui
  virtual void afterGui() {}            // step 10, after onGui
  virtual void endFrame() {}            // after step 11
  virtual void sceneReplaced() {}       // after a scene load replaced the scene
  // While the frame loop is held, frame() runs this instead of every step above.
  virtual void heldFrame(double unscaledDt) {}
  // The hold began (true) or ended (false).
  virtual void holdChanged(bool held) {}
};

// Why the frame loop is held. While any reason stands, a frame runs no step of the game:
// neither clock moves (game time, real time), no delayed call or sequence wakes, no physics
// step, no component hook; the systems get heldFrame() and the sound stands still. As on a
// phone, where the game holds while it is in the background or an advertisement has the screen.
enum class HoldReason : unsigned {
  Background = 1,     // the window is minimised or lost the focus
  Advertisement = 2,  // a full-screen advertisement covers the game
};

// A scene being built off-world by the scene file loader.
class SceneBuild {
 public:
  virtual ~SceneBuild() = default;
  // Does one slice of work; returns true when finished (built or failed).
  virtual bool step() = 0;
  virtual float progress() const = 0;  // 0..1
  virtual bool failed() const = 0;
  virtual const std::string& error() const = 0;
  // The built scene's root objects (staged: not yet in the world), in file order.
  virtual std::vector<GameObject*> takeRoots() = 0;
};
// Starts building a scene by name; `async` asks for small slices.
using SceneSource = std::function<std::unique_ptr<SceneBuild>(const std::string& name, bool async)>;

// What an asynchronous load reports to its caller.
struct SceneLoadOp {
  std::string scene;
  float progress = 0;  // 0..1; 1 once done
  bool done = false;
  bool failed = false;
  std::string error;
};

// The one seeded random generator of the game.
class Random {
 public:
  void seed(std::uint64_t s) { gen_.seed(s); }
  float value();                       // [0, 1)
  float range(float lo, float hi);     // [lo, hi)
  int range(int lo, int hiExclusive);  // lo when the range is empty
 private:
  std::mt19937_64 gen_{0x5eed};
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static bool exists();

  // ---- frame loop ----
  void frame(double unscaledDt);
  bool inFrame() const { return inFrame_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  void setTimeScale(float s) { time_.timeScale = s < 0 ? 0 : s; }
  // Sets or clears one reason of the hold; the systems hear holdChanged when the first reason
  // comes or the last one goes.
  void hold(HoldReason why, bool on);
  bool held() const { return holds_ != 0; }
  bool heldFor(HoldReason why) const { return (holds_ & static_cast<unsigned>(why)) != 0; }

  // ---- objects ----
  // A new active root object in the active scene (or under `parent`).
  GameObject* createObject(std::string name, GameObject* parent = nullptr);
  // Copies an object and its subtree with their components' scene fields; references that
  // point inside the original point into the copy.
  GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);
  // Destroys at the end of this frame, or after `delay` seconds of game time.
  void destroy(GameObject* o, double delay = 0);
  void destroy(Component* c);
  void destroyImmediate(GameObject* o);
  void destroyImmediate(Component* c);
  // For the scene loader: objects built off-world (no hooks run until the load commits), and
  // the way to drop them when the load fails.
  GameObject* createStaged(std::string name, GameObject* parent);
  void discardStaged(GameObject* root);
  // While held, the memory of what is destroyed stays (marked destroyed, out of every handle's
  // reach, components still in their object's list) until the last hold lets go: a dispatch
  // loop that walks an object's component list by index holds frees around it, so a handler
  // that destroys a receiver neither frees what the loop reads nor shifts the list under it.
  void holdFrees();
  void releaseFrees();
  // Marks the object's root to survive scene changes.
  void markSurvive(GameObject* o);
  const std::vector<GameObject*>& roots() const { return roots_; }
  // Hierarchy order: roots in order (survivors keep their place), depth first.
  void forEachObject(const std::function<void(GameObject&)>& f, bool includeInactive) const;
  Component* findFirst(const ClassInfo& cls) const;
  void findAll(const ClassInfo& cls, std::vector<Component*>& out) const;
  template <class T>
  T* findFirst() const {
    return static_cast<T*>(findFirst(classOf<T>()));
  }
  GameObject* findObject(std::string_view path) const;  // "Root/Child", active or not
  GameObject* findObjectByTag(std::string_view tag) const;

  // ---- scenes ----
  void setSceneSource(SceneSource source) { sceneSource_ = std::move(source); }
  // Loads at once (when called inside a frame: at the end of that frame). On failure logs the
  // error, leaves the world as it was and returns false.
  bool loadScene(const std::string& name);
  std::shared_ptr<const SceneLoadOp> loadSceneAsync(const std::string& name);
  const std::string& activeScene() const { return activeScene_; }
  bool loadPending() const { return !loads_.empty() || !deferredLoads_.empty(); }
  // Drops the loads not yet committed (asynchronous ones report failed, "cancelled"), so that a
  // scene opened directly is not replaced afterwards by an older request.
  void cancelSceneLoads();

  // ---- services ----
  Scheduler& gameScheduler() { return gameScheduler_; }
  Scheduler& realScheduler() { return realScheduler_; }
  SequenceRunner& sequences() { return *sequences_; }
  Preferences& prefs();
  void setPrefs(std::unique_ptr<Preferences> p);
  Random& random() { return random_; }
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  template <class S>
  S* system() const {
    auto it = systemIndex_.find(typeid(S));
    return it == systemIndex_.end() ? nullptr : static_cast<S*>(it->second);
  }
  template <class S, class... A>
  S& addSystem(A&&... args) {
    auto s = std::make_unique<S>(std::forward<A>(args)...);
    S& ref = *s;
    systemIndex_[typeid(S)] = s.get();
    systemOrder_.push_back({s.get(), typeid(S).name()});
    systemsDirty_ = true;
    systems_.push_back(std::move(s));
    return ref;
  }
  // The current engine's system of type S, created on first use (the services' get()).
  template <class S>
  static S& findOrAddSystem() {
    Engine& e = current();
    if (S* s = e.system<S>()) return *s;
    return e.addSystem<S>();
  }
  // The current engine's system of type S, or nullptr (no engine, or not created yet).
  template <class S>
  static S* findSystem() {
    return exists() ? current().system<S>() : nullptr;
  }
  // The systems in the order they run within a step (phase, then type name).
  std::vector<const EngineSystem*> systemsInRunOrder();
  // Registers an existing system also under an interface type.
  template <class I, class S>
  void exposeSystemAs(S& s) {
    systemIndex_[typeid(I)] = static_cast<I*>(&s);
  }

  // ---- used by components and the engine's own parts ----
  void componentAdded(Component& c);  // after addComponent on a live object
  void componentLive(Component& c, bool live);
  void runCreateAndEnable(GameObject& o);
  void runDisable(GameObject& o);

 private:
  friend class GameObject;
  friend class Component;
  void stepLoads();
  void commitLoad(SceneBuild& build, const std::string& name);
  void runFirstFrames();
  void activatePending();
  void runFrameBuckets(std::vector<std::vector<Component*>>& buckets, void (Component::*hook)(),
                       const char* hookName);
  void reportBucketFault(const std::vector<std::vector<Component*>>& buckets, std::size_t k,
                         std::size_t i, const char* hookName);
  void endOfFrameDestroy();
  // The destroy batch (destroy_batch.cpp).
  void joinBatch(GameObject& top);
  void joinBatch(Component& c);
  void runBatch();
  void sweepNewcomers(GameObject& g);
  void retireBatch();
  void freeHeld();
  void freeObject(GameObject* o);
  void addToBucket(std::vector<std::vector<Component*>>& b, Component& c, std::int32_t& slot);
  void removeFromBucket(std::vector<std::vector<Component*>>& b, Component& c, std::int32_t& slot);
  void compactBuckets(std::vector<std::vector<Component*>>& b, std::int32_t Component::*slot);
  void shutdown();
  template <class F>
  void forEachSystem(F&& f);
  using HandleMap = std::unordered_map<std::uint64_t, HandleId>;
  GameObject* cloneTree(const GameObject& src, GameObject* parent, HandleMap& objMap,
                        HandleMap& compMap, std::vector<Component*>& copies);

  Time time_;
  double fixedAccumulator_ = 0;
  bool inFrame_ = false;
  bool quitRequested_ = false;
  unsigned holds_ = 0;                                  // HoldReason bits
  std::vector<std::unique_ptr<EngineSystem>> systems_;  // in creation order (destroyed so)
  struct OrderedSystem {
    EngineSystem* system;
    const char* typeName;
  };
  std::vector<OrderedSystem> systemOrder_;  // in run order once sorted
  bool systemsDirty_ = false;
  int systemLoops_ = 0;  // forEachSystem calls running (the order is sorted outside them only)
  void sortSystems();
  std::unordered_map<std::type_index, EngineSystem*> systemIndex_;
  std::unique_ptr<Preferences> prefs_;
  Random random_;
  Scheduler gameScheduler_;
  Scheduler realScheduler_;
  std::unique_ptr<SequenceRunner> sequences_;

  std::vector<GameObject*> roots_;
  // What the running destroy batch takes: the tops of destroyed subtrees, every component
  // whose hooks are due (in hook order) and the components destroyed without their object.
  struct DestroyBatch {
    std::vector<ObjectRef> objects;
    std::vector<Ref<Component>> components;
    std::vector<Component*> lone;
    bool running = false;
  } batch_;
  // Retired by a batch, out of every handle's reach, waiting to be freed.
  struct Held {
    std::vector<GameObject*> objects;
    std::vector<Component*> lone;
  } held_;
  int freeHolds_ = 0;
  std::vector<ObjectRef> destroyQueue_;
  std::vector<Ref<Component>> componentDestroyQueue_;
  std::vector<Ref<Component>> firstFrameQueue_;
  std::vector<std::vector<Component*>> frameBuckets_, afterFrameBuckets_, guiBuckets_;
  std::vector<const ClassInfo*> bucketClass_;  // the class of each bucket (by frame rank)
  // Each bucket's size when the running every-frame step began: what joins later (in any class,
  // ranked before or after the one running) waits for the next frame.
  std::vector<std::size_t> stepBounds_;
  bool bucketsDirty_ = false;

  SceneSource sceneSource_;
  std::string activeScene_;
  struct PendingLoad {
    std::unique_ptr<SceneBuild> build;
    std::shared_ptr<SceneLoadOp> op;
  };
  std::vector<PendingLoad> loads_;
  std::vector<std::string> deferredLoads_;
  std::vector<ObjectRef> pendingActivation_;  // committed roots awaiting step 2
};

}  // namespace elimia
