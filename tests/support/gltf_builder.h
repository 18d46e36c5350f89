// Writes small glTF files for the tests: accessors over one binary buffer, nodes, meshes, skins,
// clips, materials and pictures (an uncompressed PNG made here), packed as ".glb" or as ".gltf"
// JSON with the buffer beside it. testRig() is the model the model, animation and IK tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace elimia::test {

class GltfBuilder {
 public:
  // Accessors; each returns its index. `type` is "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4".
  int floats(const std::vector<float>& v, const char* type);
  int ushorts(const std::vector<std::uint16_t>& v, const char* type);
  // A picture in the buffer: returns the image index.
  int image(const std::string& pngBytes);

  // Raw JSON objects for each array, written as given (tests may break them on purpose).
  std::vector<std::string> nodes, meshes, skins, animations, materials, textures;
  std::string extra;  // more top-level members, e.g. "\"samplers\":[...]"

  std::string json(const std::string& bufferUri = "") const;
  std::string glb() const;
  const std::string& bin() const { return bin_; }

  // Packs JSON text and a binary chunk as a ".glb".
  static std::string packGlb(const std::string& json, const std::string& bin);

 private:
  int view(std::size_t offset, std::size_t length);
  std::string bin_;
  std::vector<std::string> accessors_, views_, images_;
};

// An uncompressed RGBA PNG.
std::string makePng(int width, int height, const std::vector<std::uint8_t>& rgba);

// The shared test model, an arm on a root:
//   0 "Root" -> 1 "Arm" (mesh 0, skin 0), 2 "Shoulder" -> 3 "Elbow" -> 4 "Hand"
// In glTF axes the shoulder stands at (0.2, 1, 0); the elbow 0.5 above it, the hand 0.5 above
// the elbow. The skin is [Shoulder, Elbow, Hand]; the mesh is a thin column of 12 vertices,
// each ring weighted to one joint, textured with a 2x2 picture (red, green / blue, white).
// Clips: "Bend" turns the elbow about glTF Z by 0 and 90 degrees at t = 0 and 1 (linear);
// "Raise" moves Root up by 1 at t = 0.5 (step, keys at 0 and 0.5), length 2 (a last key at 2).
std::string testRig();

}  // namespace elimia::test
