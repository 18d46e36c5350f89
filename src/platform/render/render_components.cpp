// Lights and visuals: registration with Graphics and the draws each contributes to a pass.
#include "platform/render/render_components.h"

#include "platform/core/game_object.h"

namespace elimia {

// ---- lights ----

LightItem Light::item() const {
  // The item is a snapshot: changes to the light or its transform after this call reach only the
  // next pass, which takes a new one.
  LightItem l;
  l.kind = kind;
  l.color = color;
  l.intensity = intensity;
  l.range = range;
  l.spotAngle = spotAngle;
  l.position = transform().position();
  l.direction = transform().forward();
  l.shadows = shadows;
  return l;
}

void Light::onEnable() {
  Graphics::get().addLight(*this);
}

void Light::onDisable() {
  // Uses find() and not get(), because get() would add a new Graphics to the engine merely to
  // unregister from it.
  if (Graphics* g = Graphics::find()) g->removeLight(*this);
}

// ---- visuals ----

void Visual::onEnable() {
  Graphics::get().addVisual(*this);
}

void Visual::onDisable() {
  if (Graphics* g = Graphics::find()) g->removeVisual(*this);
}

const std::string& MeshVisual::sharedMaterialName() const {
  // Static because the method returns a reference, so the fallback name has to outlive the call.
  static const std::string kDefault = kDefaultMaterial;
  return materials.empty() || materials[0].empty() ? kDefault : materials[0];
}

Material& MeshVisual::sharedMaterial() {
  return Graphics::get().material(sharedMaterialName());
}

const Mesh* MeshVisual::mesh() {
  if (mesh_) return mesh_.get();
  MeshShape* shape = getComponent<MeshShape>();
  return shape ? shape->mesh().get() : nullptr;
}

void MeshVisual::collect(Graphics& g, std::vector<DrawItem>& out) {
  const Mesh* m = mesh();
  if (!m || m->indices.empty()) return;
  DrawItem d;
  d.kind = DrawItem::Kind::Mesh;
  d.visual = this;
  d.mesh = m;
  d.model = worldMatrix(g);
  d.sortingOrder = sortingOrder;
  d.castShadows = castShadows;
  d.receiveShadows = receiveShadows;
  // The draws differ only in their material; each one repeats the whole mesh, so two materials
  // give two draws of the same geometry.
  for (Material* material : resolvedMaterials(g)) {
    d.material = material;
    out.push_back(d);
  }
}

const std::vector<Material*>& MeshVisual::resolvedMaterials(Graphics& g) {
  // The cache holds only for the same Graphics and the same list of names. Serials start at 1, so
  // the initial 0 never matches and the first call always looks up.
  if (resolvedBy_ == g.serial() && resolvedNames_ == materials) return resolved_;
  resolved_.clear();
  if (materials.empty()) resolved_.push_back(&g.material(kDefaultMaterial));
  // An unnamed entry still gets a draw, with the default material, so the list keeps one draw per
  // entry.
  for (const std::string& name : materials)
    resolved_.push_back(name.empty() ? &g.material(kDefaultMaterial) : &g.material(name));
  resolvedNames_ = materials;
  resolvedBy_ = g.serial();
  return resolved_;
}

const Mat4& MeshVisual::worldMatrix(const Graphics& g) {
  // During a render the matrix is computed for the first camera that draws this visual and reused
  // for the later ones, so a move made by a hook between two cameras shows only in the next
  // render. Outside a render it is recomputed on every call and stored with count 0, which marks
  // it as not reusable.
  if (!g.rendering() || worldRender_ != g.renderCount()) {
    world_ = transform().localToWorld();
    worldRender_ = g.rendering() ? g.renderCount() : 0;
  }
  return world_;
}

MeshBounds MeshVisual::worldBounds() {
  const Mesh* m = mesh();
  Mat4 model = transform().localToWorld();
  if (!m) return {transform().position(), {}};
  return m->bounds.transformed(model);
}

Vec4 SpriteVisual::uvRect() const {
  Vec4 r{0, 0, 1, 1};
  // With flipX alone the result is (1, 0, 0, 1): u runs from 1 to 0 and v is unchanged.
  if (flipX) std::swap(r.x, r.z);
  if (flipY) std::swap(r.y, r.w);
  return r;
}

namespace {
// The object's matrix times a scale of (size.x, size.y, 1): its first two columns scaled.
Mat4 spriteModel(const Transform& t, Vec2 size) {
  // Scaling the columns applies the size in the object's own axes, before its rotation. With size
  // (2, 3) the quad corner (0.5, 0.5) lands at local (1, 1.5).
  Mat4 m = t.localToWorld();
  for (int r = 0; r < 4; ++r) {
    m.m[0][r] *= size.x;
    m.m[1][r] *= size.y;
  }
  return m;
}
}  // namespace

void SpriteVisual::collect(Graphics& g, std::vector<DrawItem>& out) {
  if (sprite.empty()) return;
  if (resolvedBy_ != g.serial() || resolvedName_ != material) {
    resolved_ = material.empty() ? &g.material(kDefaultMaterial) : &g.material(material);
    resolvedName_ = material;
    resolvedBy_ = g.serial();
  }
  DrawItem d;
  d.kind = DrawItem::Kind::Sprite;
  d.visual = this;
  d.material = resolved_;
  d.model = spriteModel(transform(), size);
  d.color = color;
  d.sprite = sprite;
  d.uvRect = uvRect();
  d.sortingOrder = sortingOrder;
  d.castShadows = castShadows;
  d.receiveShadows = receiveShadows;
  out.push_back(d);
}

MeshBounds SpriteVisual::worldBounds() {
  // A unit quad around the origin; it goes through the same matrix as the draw, so the box follows
  // `size` as well as the transform.
  MeshBounds quad{Vec3::zero(), {0.5f, 0.5f, 0}};
  return quad.transformed(spriteModel(transform(), size));
}

ELIMIA_COMPONENT(Light, Component) {
  ELIMIA_FIELD(r, kind);
  ELIMIA_FIELD(r, color);
  ELIMIA_FIELD(r, intensity);
  ELIMIA_FIELD(r, range);
  ELIMIA_FIELD(r, spotAngle);
  ELIMIA_FIELD(r, shadows);
}

ELIMIA_COMPONENT(Visual, Component) {
  ELIMIA_FIELD(r, castShadows);
  ELIMIA_FIELD(r, receiveShadows);
  ELIMIA_FIELD(r, sortingOrder);
}

ELIMIA_COMPONENT(MeshVisual, Visual) {
  ELIMIA_FIELD(r, materials);
}

ELIMIA_COMPONENT(SpriteVisual, Visual) {
  ELIMIA_FIELD(r, sprite);
  ELIMIA_FIELD(r, color);
  ELIMIA_FIELD(r, flipX);
  ELIMIA_FIELD(r, flipY);
  ELIMIA_FIELD(r, size);
  ELIMIA_FIELD(r, material);
}

}  // namespace elimia
