// The components that put something into a camera pass: lights and visuals (a mesh with
// materials, or a sprite). Each registers with Graphics while it is enabled and active, so
// disabling one takes it out of the next pass.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/render/mesh.h"
#include "platform/render/rendering.h"

namespace elimia {

class Light : public Component {
 public:
  LightKind kind = LightKind::Directional;
  Color color = Color::white();
  float intensity = 1;
  float range = 10;      // point and spot lights, world units
  float spotAngle = 30;  // spot lights, full cone angle in degrees
  bool shadows = false;

  LightItem item() const;  // position and direction from the transform
  void onEnable() override;
  void onDisable() override;
};

// Base of everything drawn from an object. Abstract: use MeshVisual or SpriteVisual.
class Visual : public Component {
 public:
  bool castShadows = true;
  bool receiveShadows = true;
  int sortingOrder = 0;

  // Appends this visual's draws for one pass (nothing when it has nothing to draw).
  virtual void collect(Graphics& g, std::vector<DrawItem>& out) = 0;
  // World-space box around what it draws (a point at the object for an empty visual).
  virtual MeshBounds worldBounds() = 0;

  void onEnable() override;
  void onDisable() override;
};

// Draws a mesh: the one set with setMesh(), else the MeshShape on the same object. One draw per
// material; with no material named, one draw with the material "Default".
class MeshVisual : public Visual {
 public:
  static constexpr const char* kDefaultMaterial = "Default";
  std::vector<std::string> materials;  // shared materials, by name

  const std::string& sharedMaterialName() const;
  Material& sharedMaterial();  // the first material (created on first use)
  void setMesh(std::shared_ptr<const Mesh> mesh) { mesh_ = std::move(mesh); }
  const Mesh* mesh();

  void collect(Graphics& g, std::vector<DrawItem>& out) override;
  MeshBounds worldBounds() override;

 protected:
  // The object's world matrix, taken once per Graphics::render for all its cameras (and fresh
  // outside one).
  const Mat4& worldMatrix(const Graphics& g);

 private:
  // The materials of `materials` looked up by name, kept with the names and the Graphics they
  // were looked up in: a frame compares the names instead of searching the Graphics' map.
  const std::vector<Material*>& resolvedMaterials(Graphics& g);
  std::shared_ptr<const Mesh> mesh_;
  Mat4 world_;
  std::uint64_t worldRender_ = 0;  // the render count world_ was taken in; 0: none
  std::vector<std::string> resolvedNames_;
  std::vector<Material*> resolved_;
  std::uint64_t resolvedBy_ = 0;  // Graphics::serial() of the lookup; 0: none
};

// Draws a sprite on a quad in the object's XY plane, `size` world units wide and high, centred
// on the object.
class SpriteVisual : public Visual {
 public:
  static constexpr const char* kDefaultMaterial = "Sprite";
  std::string sprite;  // sprite asset name; empty: nothing is drawn
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;
  Vec2 size{1, 1};
  std::string material;  // empty: "Sprite"

  // u0, v0, u1, v1: flipping swaps the ends of an axis.
  Vec4 uvRect() const;
  void collect(Graphics& g, std::vector<DrawItem>& out) override;
  MeshBounds worldBounds() override;

 private:
  // As MeshVisual's: the material looked up once for the name it was looked up by.
  std::string resolvedName_;
  Material* resolved_ = nullptr;
  std::uint64_t resolvedBy_ = 0;
};

}  // namespace elimia
