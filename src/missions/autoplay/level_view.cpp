// What the automated player sees of a level; see level_view.h. The lists here (which classes are
// mission points, which buttons move a level on) are the game's knowledge, kept out of the engine.
#include "missions/autoplay/level_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "flow/game_manager.h"
#include "flow/gameplay_screens.h"
#include "flow/timer.h"
#include "missions/help_controller.h"
#include "missions/level_handler.h"
#include "missions/parking_handler.h"
#include "missions/props.h"
#include "missions/shopping.h"
#include "missions/vehicle_points.h"
#include "missions/video_recording.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/render/mesh.h"
#include "platform/render/minimap.h"
#include "platform/render/render_components.h"

namespace elimia::autoplay {

namespace {

// The mission components whose volume the player makes for. A failure zone is a mission
// component too, but one a player keeps away from.
const std::vector<const ClassInfo*>& pointClasses() {
  // Built on the first call and kept. A new kind of mission component must be added here, or
  // activePoints will not report it.
  static const std::vector<const ClassInfo*> classes = {
      &classOf<LevelHandler>(),
      &classOf<ParkingHandler>(),
      &classOf<CarControls>(),
      &classOf<AnimHandler>(),
      &classOf<LevelCompleteonTrigger>(),
      &classOf<CollisionAndTriggerHandler>(),
      &classOf<CheckList_ItemsPickup>(),
      &classOf<vPickupItem>(),
      &classOf<CollectItem>(),
      &classOf<MoveObjectController>(),
  };
  return classes;
}

// One match is enough. The component's own enabled state is not asked, so a step that a parking
// bay holds off still marks its object as a point.
bool isPointComponent(const Component& c) {
  for (const ClassInfo* cls : pointClasses())
    if (c.classInfo().isA(*cls)) return true;
  return false;
}

// The first enabled trigger in component order; solid colliders are passed over. activePoints and
// inside both ask here, so the centre reported and the volume tested come from the same collider.
// A LevelHandler switches its collider off once entered, and a point left without an enabled
// trigger drops out of activePoints.
const Collider* triggerOf(const GameObject& o) {
  for (Component* c : o.components())
    if (auto* col = dynamic_cast<Collider*>(c); col && col->isTrigger && col->enabled()) return col;
  return nullptr;
}

// What marks the point in the town as drawn: the object's own drawn shape (a bay's marking) or
// its "Ring" child's (the pink ring), or null where nothing is drawn. A player makes for what
// she sees and stands inside it; its volume, which she cannot see, is read only where nothing is
// drawn.
struct Drawn {
  const GameObject* on = nullptr;  // the object whose frame the shape is drawn in
  const MeshShape* shape = nullptr;
};

Drawn drawnMark(const GameObject& o) {
  auto drawnShape = [](const GameObject& g) -> const MeshShape* {
    const auto* v = g.getComponent<MeshVisual>();
    const auto* m = g.getComponent<MeshShape>();
    return v && m && v->enabled() && m->enabled() && g.activeInHierarchy() ? m : nullptr;
  };
  if (const MeshShape* m = drawnShape(o)) return {&o, m};
  for (const GameObject* c : o.children())
    if (c->name == "Ring")
      if (const MeshShape* m = drawnShape(*c)) return {c, m};
  return {};
}

// An object without a marker counts as not marked.
bool markedOnMap(const GameObject& o) {
  if (const auto* m = o.getComponent<MinimapMarker>()) return m->enabled() && m->onMap();
  return false;
}

// Null is accepted, so a lookup's result can be passed straight in. An interactable control still
// does not count while its root canvas is switched off or absent.
bool shown(const UiControl* c) {
  return c && c->isInteractable() && rootCanvasOf(c->object()) &&
         rootCanvasOf(c->object())->enabled();
}

// Finds a control by the operation its tap binding calls, so it does not depend on object names. A
// hidden control with the same binding is passed over and the search goes on; with several shown,
// the first in findAll order wins.
UiControl* tapControl(const Engine& engine, const char* cls, const char* op) {
  std::vector<Component*> all;
  engine.findAll(classOf<UiControl>(), all);
  for (Component* comp : all) {
    auto* c = static_cast<UiControl*>(comp);
    const SceneEvent* ev = c->tapEvent();
    if (ev && ev->callsOperation(cls, op, nullptr) && shown(c)) return c;
  }
  return nullptr;
}

// The cast is unchecked: it relies on findAll returning only components of the class asked for.
template <class T>
T* first(const Engine& engine) {
  std::vector<Component*> all;
  engine.findAll(classOf<T>(), all);
  return all.empty() ? nullptr : static_cast<T*>(all.front());
}

// A help page's Next, which shows on each page with a page after it; where none shows, the page
// is the last one, and its Start (or the Skip beside it) ends the help. Read from the buttons on
// screen, as a player reads on, never from the help's page count.
UiControl* helpButton(const Engine& engine) {
  if (!first<HelpController>(engine)) return nullptr;
  if (UiControl* next = tapControl(engine, "HelpController", "ShowNextHelpScreen")) return next;
  return tapControl(engine, "HelpController", "SkipButtonPressed");
}

// The video level: each unlocked move while none is playing (no bar part filled), then the
// record button, which starts the takes and, once every move is done, ends the recording.
UiControl* videoButton(const Engine& engine) {
  VideoRecordingLevelController* video = first<VideoRecordingLevelController>(engine);
  if (!video) return nullptr;
  // A move plays while its bar fills on screen: she watches it to the end before the next tap.
  for (const auto& bar : video->FillBars)
    if (const UiImage* img = bar.get();
        img && img->object().activeInHierarchy() && img->fillAmount() > 0 && img->fillAmount() < 1)
      return nullptr;
  for (std::size_t i = 0; i < video->AnimBttons.size(); ++i)
    if (UiButton* b = video->AnimBttons[i].get(); shown(b)) return b;
  return tapControl(engine, "VideoRecordingLevelController", "RecordButtonPressed");
}

}  // namespace

std::vector<Point> activePoints(const Engine& engine) {
  std::vector<Point> points;
  engine.forEachObject(
      [&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        bool point = false, park = false;
        for (Component* c : o.components()) {
          if (c->destroyed()) continue;
          if (c->classInfo().isA(classOf<LevelfailOnTrigger>())) return;
          if (isPointComponent(*c)) point = true;
          if (c->classInfo().isA(classOf<ParkingHandler>())) park = true;
        }
        const Collider* trigger = point ? triggerOf(o) : nullptr;
        if (!trigger) return;
        const Drawn mark = drawnMark(o);
        Vec3 centre = mark.on ? mark.on->transform.position()
                              : o.transform.localToWorld().multiplyPoint(trigger->center);
        centre.y = o.transform.position().y;
        points.push_back({&o, park ? PointKind::Park : PointKind::Reach, markedOnMap(o), centre});
      },
      false);
  return points;
}

bool inside(const GameObject& point, Vec3 p, float margin) {
  const Collider* trigger = triggerOf(point);
  if (!trigger) return false;
  if (const Drawn mark = drawnMark(point); mark.on) {
    // Inside the drawn ring (or marking), `margin` in from its edge.
    const Vec3 local = mark.on->transform.worldToLocal().multiplyPoint(p);
    const Vec3 scale = mark.on->transform.lossyScale();
    const float sx = std::fabs(scale.x), sz = std::fabs(scale.z);
    const float hx = std::fabs(mark.shape->size.x) * 0.5f * sx - margin;
    const float hz = std::fabs(mark.shape->size.z) * 0.5f * sz - margin;
    const float x = local.x * sx, z = local.z * sz;
    if (mark.shape->shape == MeshShapeKind::Cylinder || mark.shape->shape == MeshShapeKind::Sphere)
      return std::hypot(x, z) <= std::max(std::min(hx, hz), 0.05f);
    return std::fabs(x) <= std::max(hx, 0.05f) && std::fabs(z) <= std::max(hz, 0.05f);
  }
  const Vec3 local = point.transform.worldToLocal().multiplyPoint(p) - trigger->center;
  if (const auto* box = dynamic_cast<const BoxCollider*>(trigger)) {
    const Vec3 scale = point.transform.lossyScale();
    const float hx = std::fabs(box->size.x) * 0.5f - margin / std::max(std::fabs(scale.x), 1e-3f);
    const float hz = std::fabs(box->size.z) * 0.5f - margin / std::max(std::fabs(scale.z), 1e-3f);
    return std::fabs(local.x) <= std::max(hx, 0.05f) && std::fabs(local.z) <= std::max(hz, 0.05f);
  }
  if (const auto* sphere = dynamic_cast<const SphereCollider*>(trigger))
    return std::hypot(local.x, local.z) <= std::max(sphere->radius - margin, 0.05f);
  return std::hypot(local.x, local.z) <= 0.5f;
}

std::vector<UiControl*> advancingButtons(const Engine& engine) {
  std::vector<UiControl*> out;
  auto add = [&](UiControl* c) {
    if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  static const char* const kTaps[][2] = {
      {"StoryController", "NextButtonPressed"},
      {"GameplayButtonsHandler", "LevelObjectiveOKButtonPressed"},
      {"GameManager", "SkipButtonPressed"},
      {"LevelHandler", "SkipButtonPressed"},
      {"GameManager", "CarDriveButtonPressed"},
      {"GameManager", "startEnginebuttonPressed"},
      {"MoveObjectController", "InteractButtonPressed"},
  };
  add(helpButton(engine));
  for (const auto& t : kTaps) add(tapControl(engine, t[0], t[1]));
  add(videoButton(engine));
  // The shared pick button: whatever item, step or vehicle point bound it when she arrived.
  if (GameManager* gm = GameManager::Instance.get())
    if (GameObject* pick = gm->PickItemButton.get())
      if (auto* b = pick->getComponent<UiButton>(); shown(b)) add(b);
  return out;
}

UiControl* advancingButton(const Engine& engine) {
  std::vector<UiControl*> all = advancingButtons(engine);
  return all.empty() ? nullptr : all.front();
}

namespace {
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  auto flush = [&] {
    if (w.size() >= 3) out.push_back(w);
    w.clear();
  };
  for (char ch : text) {
    if (std::isalpha(static_cast<unsigned char>(ch)))
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    else
      flush();
  }
  flush();
  return out;
}

std::string labelOf(const UiControl& c) {
  if (const auto* t = c.object().getComponent<UiText>()) return t->text;
  if (const auto* t =
          static_cast<const UiText*>(c.object().getComponentInChildren(classOf<UiText>(), false)))
    return t->text;
  return {};
}
}  // namespace

bool tapLands(const UiControl& c) {
  const ScreenRect r = screenRectOf(c.object());
  if (r.width <= 0 || r.height <= 0) return true;
  const UiGraphic* g = UiSystem::get().raycast(r.center());
  if (!g) return true;  // nothing drawn there to catch the finger
  for (const GameObject* o = &g->object(); o; o = o->parent())
    if (o == &c.object()) return true;
  return false;
}

std::string linesOnScreen() {
  std::string lines;
  if (GameManager* gm = GameManager::Instance.get()) {
    if (gm->InstructionBox && gm->InstructionBox->activeInHierarchy())
      if (UiText* t = gm->InstructionText.get()) lines += t->text + " ";
    if (UiText* t = gm->ObjectiveText.get(); t && t->object().activeInHierarchy()) lines += t->text;
  }
  return lines;
}

int wordsInCommon(const UiControl& button, const std::string& lines) {
  const std::vector<std::string> said = wordsOf(lines);
  int n = 0;
  for (const std::string& w : wordsOf(labelOf(button)))
    if (std::find(said.begin(), said.end(), w) != said.end()) ++n;
  return n;
}

// Looks at the pointer-down binding, where tapControl looks at the tap event.
UiControl* holdControl(const Engine& engine, const char* className, const char* op) {
  std::vector<Component*> all;
  engine.findAll(classOf<UiControl>(), all);
  for (Component* comp : all) {
    auto* c = static_cast<UiControl*>(comp);
    if (c->onPointerDown.callsOperation(className, op, nullptr) && shown(c)) return c;
  }
  return nullptr;
}

// Should more than one screen be up, completion is reported before failure, and failure before
// time up.
Result levelResult() {
  GameplayButtonsHandler* h = GameplayButtonsHandler::Instance.get();
  if (!h) return Result::None;
  auto on = [](const ObjectRef& r) { return r.get() && r.get()->activeInHierarchy(); };
  if (on(h->gameCompleteScreen)) return Result::Complete;
  if (on(h->gameFailScreen)) return Result::Failed;
  if (on(h->timeUpScreen)) return Result::TimeUp;
  return Result::None;
}

GameObject* playerBody(const Engine& engine) {
  GameObject* tagged = engine.findObjectByTag("Player");
  if (!tagged) return nullptr;
  // The tag may sit on a child of the moving body, so the nearest Rigidbody upwards gives the
  // object whose position counts.
  if (auto* rb = tagged->getComponentInParent<Rigidbody>()) return &rb->object();
  return tagged;
}

// The clock counts 60 units to a second: a CurrentTime of 1800 gives 30. The -1 keeps a missing
// timer apart from a clock that has reached 0.
double secondsLeft() {
  Timer* t = Timer::Instance.get();
  return t ? t->CurrentTime / 60.0 : -1;
}

double levelSeconds() {
  const GameManager* gm = GameManager::Instance.get();
  return gm && gm->selectedLevelInfo ? gm->selectedLevelInfo->levelTime / 60.0 : -1;
}

}  // namespace elimia::autoplay
