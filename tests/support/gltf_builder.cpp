// The test glTF writer (gltf_builder.h).
#include "support/gltf_builder.h"

#include <cmath>
#include <cstring>

namespace elimia::test {

namespace {

// Adds nothing when the length is already a multiple of four; otherwise adds one to three bytes.
// The fill is a parameter because GLB pads its JSON chunk with spaces and its binary chunk with
// zeros.
void pad4(std::string& s, char with) {
  while (s.size() % 4) s.push_back(with);
}

// Low byte first, the order GLB headers use; PNG and zlib want the high byte first and go through
// putBe32.
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void putBe32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The bitwise CRC-32 that PNG chunks carry, with the register inverted before and after.
std::uint32_t crc32(const std::string& s) {
  std::uint32_t c = 0xffffffffu;
  for (unsigned char b : s) {
    c ^= b;
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only when a one is shifted out.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
  return out;
}

// Anything unrecognised counts as 16, so a misspelt type gives a wrong element count rather than
// an error.
int components(const char* type) {
  const std::string t = type;
  return t == "SCALAR" ? 1 : t == "VEC2" ? 2 : t == "VEC3" ? 3 : t == "VEC4" ? 4 : 16;
}

}  // namespace

// rgba must hold width * height * 4 bytes, top row first; the size is not checked.
std::string makePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    // Each PNG row starts with a filter byte, and 0 means the pixels follow unchanged. A 2x2
    // picture therefore gives 2 * (1 + 8) = 18 raw bytes.
    raw.push_back(0);
    raw.append(reinterpret_cast<const char*>(&rgba[std::size_t(y * width * 4)]),
               std::size_t(width * 4));
  }
  // zlib with stored (uncompressed) deflate blocks.
  std::string z = "\x78\x01";
  // The two halves of Adler-32, taken over the raw bytes and not over the deflate blocks; zlib
  // ends with this sum, high byte first.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block's length has 16 bits, so longer data is split at 65535 bytes. The at == 0 test
  // lets empty data still produce the one final block that deflate needs.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    // Bit 0 marks the last block, and the zero type bits above it mean stored. The length follows,
    // then its complement, both low byte first: 18 bytes give 12 00 ED FF in hex.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xff));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xff));
    z.push_back(static_cast<char>((~n >> 8) & 0xff));
    z.append(raw, at, n);
    if (last) break;
  }
  putBe32(z, (b << 16) | a);
  auto chunk = [](std::string& out, const char* type, const std::string& data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so these two are joined first.
    std::string td = std::string(type, 4) + data;
    out += td;
    putBe32(out, crc32(td));
  };
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  putBe32(ihdr, std::uint32_t(width));
  putBe32(ihdr, std::uint32_t(height));
  // Eight bits per channel, colour type 6 (RGBA), then the default compression, filter and no
  // interlacing. The explicit length keeps the zero bytes, which would otherwise end the string.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

int GltfBuilder::view(std::size_t offset, std::size_t length) {
  views_.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                   ",\"byteLength\":" + std::to_string(length) + "}");
  return static_cast<int>(views_.size() - 1);
}

// Padding comes before the offset is taken, because an earlier picture or ushort array may have
// left the buffer off a four-byte boundary. The count is in elements, not floats: 36 floats as
// "VEC3" make 12.
int GltfBuilder::floats(const std::vector<float>& v, const char* type) {
  pad4(bin_, '\0');
  const std::size_t at = bin_.size();
  bin_.append(reinterpret_cast<const char*>(v.data()), v.size() * 4);
  const int bv = view(at, v.size() * 4);
  const std::size_t count = v.size() / std::size_t(components(type));
  accessors_.push_back("{\"bufferView\":" + std::to_string(bv) +
                       ",\"componentType\":5126,\"count\":" + std::to_string(count) +
                       ",\"type\":\"" + type + "\"}");
  return static_cast<int>(accessors_.size() - 1);
}

int GltfBuilder::ushorts(const std::vector<std::uint16_t>& v, const char* type) {
  pad4(bin_, '\0');
  const std::size_t at = bin_.size();
  bin_.append(reinterpret_cast<const char*>(v.data()), v.size() * 2);
  const int bv = view(at, v.size() * 2);
  const std::size_t count = v.size() / std::size_t(components(type));
  accessors_.push_back("{\"bufferView\":" + std::to_string(bv) +
                       ",\"componentType\":5123,\"count\":" + std::to_string(count) +
                       ",\"type\":\"" + type + "\"}");
  return static_cast<int>(accessors_.size() - 1);
}

int GltfBuilder::image(const std::string& png) {
  pad4(bin_, '\0');
  const std::size_t at = bin_.size();
  bin_ += png;
  const int bv = view(at, png.size());
  images_.push_back("{\"bufferView\":" + std::to_string(bv) + ",\"mimeType\":\"image/png\"}");
  return static_cast<int>(images_.size() - 1);
}

// Empty arrays are left out, since glTF does not allow them, but nodes are always written because
// the scene names node 0 as its root. The strings go in unescaped.
std::string GltfBuilder::json(const std::string& bufferUri) const {
  std::string j = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}]";
  j += ",\"nodes\":[" + join(nodes) + "]";
  if (!meshes.empty()) j += ",\"meshes\":[" + join(meshes) + "]";
  if (!skins.empty()) j += ",\"skins\":[" + join(skins) + "]";
  if (!animations.empty()) j += ",\"animations\":[" + join(animations) + "]";
  if (!materials.empty()) j += ",\"materials\":[" + join(materials) + "]";
  if (!textures.empty()) j += ",\"textures\":[" + join(textures) + "]";
  if (!images_.empty()) j += ",\"images\":[" + join(images_) + "]";
  if (!accessors_.empty()) j += ",\"accessors\":[" + join(accessors_) + "]";
  if (!views_.empty()) j += ",\"bufferViews\":[" + join(views_) + "]";
  if (!bin_.empty()) {
    std::string buffer = "{\"byteLength\":" + std::to_string(bin_.size());
    // A buffer without a uri refers to the binary chunk of the GLB, which is why glb() passes
    // none.
    if (!bufferUri.empty()) buffer += ",\"uri\":\"" + bufferUri + "\"";
    j += ",\"buffers\":[" + buffer + "}]";
  }
  if (!extra.empty()) j += "," + extra;
  return j + "}";
}

std::string GltfBuilder::packGlb(const std::string& json, const std::string& bin) {
  std::string j = json, b = bin;
  // Both chunks are padded before any length is written, as the lengths include the padding. With
  // 10 bytes of JSON and 5 of binary the chunks become 12 and 8, and the total is 12 + 8 + 12 + 8
  // + 8 = 48.
  pad4(j, ' ');
  pad4(b, '\0');
  std::string out = "glTF";
  put32(out, 2);
  put32(out, static_cast<std::uint32_t>(12 + 8 + j.size() + (b.empty() ? 0 : 8 + b.size())));
  put32(out, static_cast<std::uint32_t>(j.size()));
  out += "JSON";
  out += j;
  if (!b.empty()) {
    put32(out, static_cast<std::uint32_t>(b.size()));
    out += std::string("BIN\0", 4);
    out += b;
  }
  return out;
}

std::string GltfBuilder::glb() const {
  return packGlb(json(), bin_);
}

std::string testRig() {
  GltfBuilder g;
  // The column: four rings of three vertices at y = 1, 1.5, 2, 2.5 (shoulder, elbow, hand, tip).
  std::vector<float> pos, nrm, uv;
  std::vector<std::uint16_t> joints;
  std::vector<float> weights;
  for (int ring = 0; ring < 4; ++ring)
    for (int k = 0; k < 3; ++k) {
      const float a = 2.0f * 3.14159265f * float(k) / 3.0f;
      pos.insert(pos.end(),
                 {0.2f + 0.05f * std::cos(a), 1.0f + 0.5f * float(ring), 0.05f * std::sin(a)});
      nrm.insert(nrm.end(), {std::cos(a), 0, std::sin(a)});
      uv.insert(uv.end(), {float(k) / 2.0f, float(ring) / 3.0f});
      // These numbers index the skin's joint list, not the nodes. The tip ring has no joint of its
      // own and follows the hand, joint 2.
      const std::uint16_t j = static_cast<std::uint16_t>(std::min(ring, 2));
      joints.insert(joints.end(), {j, 0, 0, 0});
      weights.insert(weights.end(), {1, 0, 0, 0});
    }
  std::vector<std::uint16_t> idx;
  for (int ring = 0; ring < 3; ++ring)
    for (int k = 0; k < 3; ++k) {
      // Each side is two triangles, wound counter-clockwise seen from outside. The modulo closes
      // the ring: for ring 0 and k = 2, a, b, c, d are 2, 0, 5, 3.
      const auto a = std::uint16_t(ring * 3 + k), b = std::uint16_t(ring * 3 + (k + 1) % 3);
      const auto c = std::uint16_t(a + 3), d = std::uint16_t(b + 3);
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  const int P = g.floats(pos, "VEC3"), N = g.floats(nrm, "VEC3"), T = g.floats(uv, "VEC2");
  const int J = g.ushorts(joints, "VEC4"), W = g.floats(weights, "VEC4");
  const int I = g.ushorts(idx, "SCALAR");
  // Inverse bind matrices: the joints' bind places are translations only.
  std::vector<float> ibm;
  // Matrices are column by column, so the translation comes last, negated to undo the bind place.
  // The heights must stay in the order of the skin's joints.
  for (float y : {1.0f, 1.5f, 2.0f})
    ibm.insert(ibm.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.2f, -y, 0, 1});
  const int IBM = g.floats(ibm, "MAT4");
  const int bendT = g.floats({0, 1}, "SCALAR");
  const float s = std::sqrt(0.5f);
  // Quaternions in x, y, z, w order: no turn, then 90 degrees about Z, where sine and cosine of
  // the half angle are both sqrt(0.5).
  const int bendV = g.floats({0, 0, 0, 1, 0, 0, s, s}, "VEC4");
  const int raiseT = g.floats({0, 0.5f, 2}, "SCALAR");
  // The last key repeats the raised position, so it only lengthens the clip.
  const int raiseV = g.floats({0, 0, 0, 0, 1, 0, 0, 1, 0}, "VEC3");
  const std::vector<std::uint8_t> px = {255, 0, 0,   255, 0,   255, 0,   255,
                                        0,   0, 255, 255, 255, 255, 255, 255};
  const int img = g.image(makePng(2, 2, px));
  g.textures = {"{\"source\":" + std::to_string(img) + "}"};
  g.materials = {
      "{\"name\":\"Skin\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0.8,0.6,1],"
      "\"baseColorTexture\":{\"index\":0}},\"alphaMode\":\"MASK\",\"alphaCutoff\":0.25,"
      "\"doubleSided\":true,\"emissiveFactor\":[0.1,0,0]}"};
  auto n = [](int i) { return std::to_string(i); };
  g.meshes = {"{\"name\":\"ArmMesh\",\"primitives\":[{\"attributes\":{\"POSITION\":" + n(P) +
              ",\"NORMAL\":" + n(N) + ",\"TEXCOORD_0\":" + n(T) + ",\"JOINTS_0\":" + n(J) +
              ",\"WEIGHTS_0\":" + n(W) + "},\"indices\":" + n(I) + ",\"material\":0}]}"};
  // Children, skin joints and animation targets refer to nodes by position in this list, so
  // reordering it means renumbering them all.
  g.nodes = {"{\"name\":\"Root\",\"children\":[1,2]}", "{\"name\":\"Arm\",\"mesh\":0,\"skin\":0}",
             "{\"name\":\"Shoulder\",\"translation\":[0.2,1,0],\"children\":[3]}",
             "{\"name\":\"Elbow\",\"translation\":[0,0.5,0],\"children\":[4]}",
             "{\"name\":\"Hand\",\"translation\":[0,0.5,0]}"};
  g.skins = {"{\"name\":\"ArmSkin\",\"joints\":[2,3,4],\"inverseBindMatrices\":" + n(IBM) + "}"};
  g.animations = {
      "{\"name\":\"Bend\",\"samplers\":[{\"input\":" + n(bendT) + ",\"output\":" + n(bendV) +
          "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":3,\"path\":\"rotation\"}}]}",
      "{\"name\":\"Raise\",\"samplers\":[{\"input\":" + n(raiseT) + ",\"output\":" + n(raiseV) +
          ",\"interpolation\":\"STEP\"}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,"
          "\"path\":\"translation\"}}]}"};
  return g.glb();
}

}  // namespace elimia::test
