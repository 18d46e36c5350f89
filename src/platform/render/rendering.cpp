// Graphics: render textures, shaders, materials, quality levels, the registry of live cameras,
// lights and visuals, and the rendering step that hands camera passes to the backend.
#include "platform/render/rendering.h"

#include <algorithm>
#include <atomic>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/render_camera.h"
#include "platform/render/render_components.h"

namespace elimia {

// ---- shaders ----

int Shader::effectiveMaximumLod() const {
  // Computed on each call, so a change of the global limit takes effect without touching the
  // shaders.
  return std::min(maximumLod_, owner_->globalMaximumLod());
}

void Shader::setVariantLods(std::vector<int> lods) {
  // Highest first is what activeVariant() relies on: it takes the first entry within the limit.
  std::sort(lods.begin(), lods.end(), std::greater<>());
  lods.erase(std::unique(lods.begin(), lods.end()), lods.end());
  variants_ = std::move(lods);
}

// Picks the most detailed variant the limit allows. With variants 300, 200 and 150, a limit of 250
// gives 200, and a limit of 100 gives -1, meaning nothing can be drawn. A shader without variants
// returns kNoLimit, which surfaceForm() handles before it reads the number as a level.
int Shader::activeVariant() const {
  if (variants_.empty()) return kNoLimit;
  const int limit = effectiveMaximumLod();
  for (int lod : variants_)
    if (lod <= limit) return lod;
  return -1;
}

// ---- materials ----

SurfaceForm surfaceForm(const Material& m) {
  SurfaceForm f;
  const bool hasReflection = !m.getTexture("_ReflectionTex").empty();
  f.blends = m.getColor("_Color").a < 0.999f || m.getFloat("_AlphaMode") >= 2;
  const int variant = m.shader().activeVariant();
  // Without variants the reflection texture alone decides: having one makes the surface both
  // reflect and blend.
  if (variant == Shader::kNoLimit) {
    f.reflects = hasReflection;
    f.blends = f.blends || hasReflection;
    return f;
  }
  if (variant < 0) {
    f.drawn = false;
    return f;
  }
  // The variant number carries the form: 200 and up can reflect, and a remainder of 50 modulo 100
  // is transparent. So 150 is transparent only, 200 reflective only and 250 both. A reflective
  // variant without a reflection texture does not reflect, so 250 then behaves like 150.
  const bool reflective = variant >= 200;
  const bool transparent = variant % 100 == 50;
  f.reflects = reflective && hasReflection;
  f.blends = f.blends || f.reflects || transparent;
  // Only a transparent surface that does not reflect takes its opacity from "_Alpha", or 0.85 if
  // that is unset; the others keep the default of SurfaceForm.
  if (transparent && !f.reflects) f.opacity = std::clamp(m.getFloat("_Alpha", 0.85f), 0.0f, 1.0f);
  return f;
}

Material::Material(std::string name, Graphics& owner)
    : name_(std::move(name)), owner_(&owner), shader_(&owner.shader(kDefaultShader)) {}

void Material::setShader(std::string_view shaderName) {
  shader_ = &owner_->shader(shaderName);
  // The version rises on every write, here and in the property setters, even when the value stays
  // the same, so it counts writes and not differences.
  ++version_;
}

namespace {
template <class V>
void put(Material::PropertyMap<V>& m, std::string_view key, V v) {
  // Looks up first so that a key string is built only for a property that is new.
  auto it = m.find(key);
  if (it == m.end())
    m.emplace(std::string(key), std::move(v));
  else
    it->second = std::move(v);
}
template <class V>
V take(const Material::PropertyMap<V>& m, std::string_view key, V otherwise) {
  auto it = m.find(key);
  return it == m.end() ? otherwise : it->second;
}
}  // namespace

void Material::setFloat(std::string_view p, float v) {
  put(floats_, p, v), ++version_;
}
float Material::getFloat(std::string_view p, float d) const {
  return take(floats_, p, d);
}
void Material::setColor(std::string_view p, Color v) {
  put(colors_, p, v), ++version_;
}
Color Material::getColor(std::string_view p, Color d) const {
  return take(colors_, p, d);
}
void Material::setVector(std::string_view p, Vec4 v) {
  put(vectors_, p, v), ++version_;
}
Vec4 Material::getVector(std::string_view p, Vec4 d) const {
  return take(vectors_, p, d);
}
void Material::setTexture(std::string_view p, std::string asset) {
  // An asset and a render texture share one entry per property, so setting either replaces the
  // other.
  put(textures_, p, MaterialTexture{std::move(asset), {}}), ++version_;
}
void Material::setTexture(std::string_view p, RenderTextureId t) {
  put(textures_, p, MaterialTexture{{}, t}), ++version_;
}
MaterialTexture Material::getTexture(std::string_view p) const {
  return take(textures_, p, {});
}
void Material::setMatrix(std::string_view p, const Mat4& m) {
  put(matrices_, p, m), ++version_;
}
Mat4 Material::getMatrix(std::string_view p) const {
  return take(matrices_, p, Mat4::identity());
}

bool Material::hasProperty(std::string_view p) const {
  // Each type has its own map, so one name can be set as several types at once; any of them
  // counts.
  return floats_.count(p) || colors_.count(p) || vectors_.count(p) || textures_.count(p) ||
         matrices_.count(p);
}

// ---- headless backend ----

void NullRenderBackend::setScreenSize(int width, int height) {
  // At least one pixel each way, so an aspect computed from the size never divides by zero.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

void NullRenderBackend::beginFrame() {
  // Only a new frame clears the records; passes drawn by calling renderCamera() directly are added
  // to those of the last frame.
  passes_.clear();
}

void NullRenderBackend::drawPass(const CameraPass& pass) {
  PassRecord r;
  r.camera = pass.camera;
  // The path is copied now, so the record can still name the camera after its object is destroyed.
  r.cameraObject = pass.camera->object().path();
  r.target = pass.target;
  r.invertCulling = pass.invertCulling;
  r.view = pass.view;
  r.projection = pass.projection;
  r.draws.reserve(pass.draws.size());
  for (const DrawItem& d : pass.draws) r.draws.emplace_back(d.visual);
  passes_.push_back(std::move(r));
}

std::vector<std::string> NullRenderBackend::PassRecord::drawn() const {
  std::vector<std::string> paths;
  // A visual destroyed since the pass yields an empty string instead of being skipped, so
  // positions still match the draw order.
  for (const Ref<Visual>& v : draws) paths.push_back(v ? v->object().path() : std::string());
  return paths;
}

// ---- the system ----

namespace {
// Generations come from one counter for every Graphics, so an id never matches a texture made
// later, even by another engine.
std::atomic<std::uint32_t> g_textureGeneration{1};
// Starts at 1 because visuals use serial 0 for "nothing looked up yet".
std::atomic<std::uint64_t> g_graphicsSerial{1};
}  // namespace

Graphics::Graphics()
    : backend_(std::make_unique<NullRenderBackend>()), serial_(g_graphicsSerial++) {
  levels_ = {{"Low", false, 0, 0.5f}, {"Medium", true, 0, 1.0f}, {"High", true, 4, 1.5f}};
  // An index into levels_: 2 is "High".
  quality_ = 2;
}

Graphics::~Graphics() = default;

Graphics& Graphics::get() {
  return Engine::findOrAddSystem<Graphics>();
}

Graphics* Graphics::find() {
  return Engine::findSystem<Graphics>();
}

void Graphics::setBackend(std::unique_ptr<RenderBackend> backend) {
  // A null argument installs the headless backend, so backend_ can be used everywhere without a
  // check.
  backend_ = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
  // The new backend learns about the textures that already exist.
  for (std::size_t i = 0; i < textures_.size(); ++i)
    if (textures_[i].live)
      backend_->renderTextureCreated({static_cast<std::uint32_t>(i), textures_[i].generation},
                                     textures_[i].desc);
}

RenderTextureId Graphics::createRenderTexture(const RenderTextureDesc& desc) {
  const std::string what = "createRenderTexture \"" + desc.name + "\": ";
  // Both checks come before any slot is taken, so a refused request changes nothing and returns an
  // empty id.
  if (desc.size < 1 || desc.size > RenderTextureDesc::kMaxSize) {
    Log::error(what + "size must be 1 to " + std::to_string(RenderTextureDesc::kMaxSize) +
               " pixels, found " + std::to_string(desc.size));
    return {};
  }
  if (desc.depthBits != 0 && desc.depthBits != 16 && desc.depthBits != 24 && desc.depthBits != 32) {
    Log::error(what + "depth buffer bits must be 0, 16, 24 or 32, found " +
               std::to_string(desc.depthBits));
    return {};
  }
  std::uint32_t index;
  // Reuses the slot released last before growing the list, so indices repeat and only the
  // generation tells the old texture from the new one.
  if (!freeTextures_.empty()) {
    index = freeTextures_.back();
    freeTextures_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(textures_.size());
    textures_.emplace_back();
  }
  TextureSlot& s = textures_[index];
  s.desc = desc;
  // If slot 3 held generation 7 and is reused with generation 9, an old id {3, 7} no longer
  // matches and renderTexture() returns null for it.
  s.generation = g_textureGeneration++;
  s.live = true;
  ++liveTextures_;
  RenderTextureId id{index, s.generation};
  backend_->renderTextureCreated(id, s.desc);
  return id;
}

void Graphics::releaseRenderTexture(RenderTextureId id) {
  // Also stops a second release of the same id, which would put the index on the free list twice
  // and let two textures share one slot.
  if (!renderTexture(id)) return;
  TextureSlot& s = textures_[id.index];
  s.live = false;
  s.generation = 0;
  --liveTextures_;
  freeTextures_.push_back(id.index);
  backend_->renderTextureReleased(id);
}

// The result points into the slot itself, so don't keep it across a create or release: a reused
// slot holds another texture's description.
const RenderTextureDesc* Graphics::renderTexture(RenderTextureId id) const {
  if (!id || id.index >= textures_.size()) return nullptr;
  const TextureSlot& s = textures_[id.index];
  return s.live && s.generation == id.generation ? &s.desc : nullptr;
}

RenderTextureId Graphics::findRenderTexture(std::string_view name) const {
  // With duplicate names the lowest slot wins, which need not be the oldest texture, since slots
  // are reused.
  for (std::size_t i = 0; i < textures_.size(); ++i)
    if (textures_[i].live && textures_[i].desc.name == name)
      return {static_cast<std::uint32_t>(i), textures_[i].generation};
  return {};
}

// Finds or creates, so an unknown name yields a new material with the default shader and not an
// error; use findMaterial() to test for existence. The map holds pointers, so the reference stays
// good while other materials are added, which the visuals' cached lookups depend on.
Material& Graphics::material(std::string_view name) {
  auto it = materials_.find(name);
  if (it != materials_.end()) return *it->second;
  auto m = std::unique_ptr<Material>(new Material(std::string(name), *this));
  Material& ref = *m;
  materials_.emplace(std::string(name), std::move(m));
  return ref;
}

Material* Graphics::findMaterial(std::string_view name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second.get();
}

Shader& Graphics::shader(std::string_view name) {
  auto it = shaders_.find(name);
  if (it != shaders_.end()) return *it->second;
  auto s = std::unique_ptr<Shader>(new Shader(std::string(name), *this));
  Shader& ref = *s;
  shaders_.emplace(std::string(name), std::move(s));
  return ref;
}

void Graphics::setQualityLevel(int index, bool applyExpensiveChanges) {
  int last = static_cast<int>(levels_.size()) - 1;
  // Needs at least one level, which the constructor provides and setQualityLevels() keeps by
  // refusing an empty list. With three levels, index 7 becomes 2.
  index = std::clamp(index, 0, last);
  if (index == quality_) return;
  quality_ = index;
  backend_->qualityChanged(currentQuality(), applyExpensiveChanges);
}

std::vector<std::string> Graphics::qualityNames() const {
  std::vector<std::string> names;
  names.reserve(levels_.size());
  for (const QualityLevel& l : levels_) names.push_back(l.name);
  return names;
}

void Graphics::setQualityLevels(std::vector<QualityLevel> levels, int current) {
  if (levels.empty()) {
    Log::error("setQualityLevels: at least one quality level is needed; the levels are kept");
    return;
  }
  levels_ = std::move(levels);
  quality_ = std::clamp(current, 0, static_cast<int>(levels_.size()) - 1);
  // Told even when the index is unchanged, because the level behind it may now have other
  // settings.
  backend_->qualityChanged(currentQuality(), true);
}

Camera* Graphics::mainCamera() const {
  // The list is in enable order, so among several tagged cameras the one enabled first wins,
  // whatever its `order`.
  for (Camera* c : cameras_)
    if (c->object().tag == kMainCameraTag) return c;
  return nullptr;
}

namespace {
template <class T>
void addOnce(std::vector<T*>& v, T& x) {
  // Registering twice has no effect; a duplicate entry would draw a visual or count a light twice
  // in a pass.
  if (std::find(v.begin(), v.end(), &x) == v.end()) v.push_back(&x);
}
template <class T>
void removeFrom(std::vector<T*>& v, T& x) {
  // erase() keeps the order of the rest, which mainCamera() and the tie rule for equal camera
  // orders depend on. Removing something that is not registered does nothing.
  auto it = std::find(v.begin(), v.end(), &x);
  if (it != v.end()) v.erase(it);
}
}  // namespace

void Graphics::addCamera(Camera& c) {
  addOnce(cameras_, c);
}
void Graphics::removeCamera(Camera& c) {
  removeFrom(cameras_, c);
}
void Graphics::addLight(Light& l) {
  addOnce(lights_, l);
}
void Graphics::removeLight(Light& l) {
  removeFrom(lights_, l);
}
void Graphics::addVisual(Visual& v) {
  addOnce(visuals_, v);
}
void Graphics::removeVisual(Visual& v) {
  removeFrom(visuals_, v);
}

// The pass object is reused from camera to camera, so every field must be set or cleared here, or
// it would carry over from the previous one.
void Graphics::buildPass(Camera& c, CameraPass& pass) {
  pass.camera = &c;
  pass.view = c.viewMatrix();
  pass.projection = c.projectionMatrix();
  pass.clear = c.clearMode;
  pass.background = c.background;
  pass.sky = nullptr;
  if (c.clearMode == ClearMode::Sky) {
    // The camera's own enabled sky comes first, then the global one; if neither names a material,
    // `sky` stays null.
    CameraSky* sky = c.getComponent<CameraSky>();
    if (sky && sky->enabled() && !sky->material.empty())
      pass.sky = &material(sky->material);
    else if (!skyMaterial.empty())
      pass.sky = &material(skyMaterial);
  }
  pass.target = c.output();
  pass.targetWidth = c.outputWidth();
  pass.targetHeight = c.outputHeight();
  // The fraction is clamped and the product cut to a whole pixel: x = 0.5 on a width of 1919 gives
  // 959.
  pass.viewportX = static_cast<int>(clamp01(c.viewport.x) * static_cast<float>(pass.targetWidth));
  pass.viewportY = static_cast<int>(clamp01(c.viewport.y) * static_cast<float>(pass.targetHeight));
  pass.viewportWidth = c.pixelWidth();
  pass.viewportHeight = c.pixelHeight();
  pass.invertCulling = invertCulling_;
  pass.draws.clear();
  {
    // Collecting writes no transform: the town's shared ancestors are checked once a pass.
    Transform::HeldStill still;
    // This walks the live registry, so collect() must not enable or disable visuals: that would
    // change the list under the loop.
    for (Visual* v : visuals_)
      if (c.drawsLayer(v->object().layer)) v->collect(*this, pass.draws);
  }
  pass.lights.clear();
  // The layer mask applies to visuals only; each registered light goes into every pass.
  for (Light* l : lights_) pass.lights.push_back(l->item());
}

namespace {
// Stable insertion sort by order: a frame has a handful of cameras, and this neither allocates
// nor asks for a temporary buffer.
void sortByOrder(std::vector<Ref<Camera>>& cams) {
  for (std::size_t i = 1; i < cams.size(); ++i) {
    Ref<Camera> c = cams[i];
    const float key = c->order;
    std::size_t j = i;
    // The strict comparison keeps ties in place. Orders 1, 0 (A), 0 (B): A moves ahead of 1, then
    // B passes 1 and stops behind A. Each reference is read without a check, so sort right after
    // copying the registry, while all are alive.
    for (; j > 0 && cams[j - 1]->order > key; --j) cams[j] = cams[j - 1];
    cams[j] = c;
  }
}
}  // namespace

std::vector<Ref<Camera>> Graphics::camerasInRenderOrder() const {
  std::vector<Ref<Camera>> order(cameras_.begin(), cameras_.end());
  sortByOrder(order);
  return order;
}

bool Graphics::renderCamera(Camera& cam) {
  if (!cam.isActiveAndEnabled()) return false;
  // Hooks may enable, disable or destroy anything, the camera included: work from references.
  const Ref<Camera> ref(&cam);
  // The hooks are collected before any runs, since a hook may change the component list being
  // walked. Each is checked again before its call, so one destroyed or disabled by an earlier hook
  // is skipped.
  std::vector<Ref<Component>> hooks;
  for (Component* comp : cam.object().components())
    if (dynamic_cast<CameraRenderHooks*>(comp)) hooks.emplace_back(comp);
  for (const Ref<Component>& h : hooks)
    if (Component* comp = h.get(); comp && comp->isActiveAndEnabled() && ref)
      dynamic_cast<CameraRenderHooks*>(comp)->beforeCameraRender(cam);
  // `ref` has to be tested first: if a hook destroyed the camera, `cam` must not be touched.
  if (!ref || !cam.isActiveAndEnabled()) return false;
  // Built after the "before" hooks, so their changes to the camera or the culling flag count in
  // this pass. It also lets such a hook render another camera, although both use the same pass_.
  buildPass(cam, pass_);
  backend_->drawPass(pass_);
  for (const Ref<Component>& h : hooks)
    if (Component* comp = h.get(); comp && comp->isActiveAndEnabled() && ref)
      dynamic_cast<CameraRenderHooks*>(comp)->afterCameraRender(cam);
  return true;
}

void Graphics::render() {
  backend_->beginFrame();
  // Must rise before the first pass: MeshVisual compares this count to decide whether its matrix
  // belongs to the current render.
  ++renderCount_;
  rendering_ = true;
  // Ordered once per frame; a camera enabled by a hook waits for the next frame.
  frameCameras_.assign(cameras_.begin(), cameras_.end());
  sortByOrder(frameCameras_);
  // References, because an earlier camera's hooks may destroy a later one; that one is skipped
  // here, and a disabled one is refused by renderCamera(). Hooks must not call render() itself,
  // which would refill this list during the loop.
  for (const Ref<Camera>& ref : frameCameras_)
    if (Camera* cam = ref.get()) renderCamera(*cam);
  // From here on, world matrices asked of visuals are computed afresh again.
  rendering_ = false;
  backend_->endFrame();
}

}  // namespace elimia
