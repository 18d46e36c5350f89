// The glTF reader: tinygltf parses the file (pictures are kept as their encoded bytes), then
// every accessor, index and reference is checked before it is copied into ModelData, converted
// from glTF's right-handed axes to the engine's left-handed ones by mirroring X (a model facing
// +Z still faces forward, and its left hand stays its left hand). tinygltf stays inside this file.
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/render/model.h"

namespace elimia {

namespace fs = std::filesystem;

namespace {

// Carries one finished sentence from any check below up to readModel, which puts the file's name
// in front of it and returns null. It does not derive from std::exception, so readModel needs a
// catch clause of its own for it.
struct ModelFault {
  std::string what;
};

// Being [[noreturn]], it lets a caller treat the code after a failed check as unreachable: the
// index or pointer tested just before may be used without an else branch.
[[noreturn]] void fault(std::string what) {
  throw ModelFault{std::move(what)};
}

std::string inQuotes(const std::string& s) {
  return "\"" + s + "\"";
}

// Pictures are decoded by the drawing backend; the reader keeps the file's bytes. `user` is the
// model being read. A picture stored in a buffer view reaches here as a pointer into the view's
// buffer and the view's length, which the library has not held against the buffer's size: a view
// past its buffer would hand over bytes beyond it. The view is checked here, before any is read.
bool keepEncodedPicture(tinygltf::Image* image, const int index, std::string* err, std::string*,
                        int, int, const unsigned char* bytes, int size, void* user) {
  // The pointer registered with SetImageLoader in readModel, which is the very model being loaded,
  // so its views and buffers can be looked up while loading is still under way.
  const auto* model = static_cast<const tinygltf::Model*>(user);
  if (image->bufferView >= 0) {
    const std::size_t vi = std::size_t(image->bufferView);
    const std::string label =
        "image " + std::to_string(index) + "'s buffer view " + std::to_string(image->bufferView);
    if (model == nullptr || vi >= model->bufferViews.size()) {
      if (err) *err += label + " does not exist";
      return false;
    }
    const tinygltf::BufferView& v = model->bufferViews[vi];
    if (v.buffer < 0 || std::size_t(v.buffer) >= model->buffers.size()) {
      if (err) *err += label + " names a buffer that does not exist";
      return false;
    }
    const std::size_t held = model->buffers[std::size_t(v.buffer)].data.size();
    // The subtraction comes after the test that byteOffset fits, so it cannot wrap. With 100 bytes
    // held, an offset of 90 and a length of 20, 20 is more than the 10 left and the view is
    // refused. The last test ties the view to the size the library passed in, a negative size
    // counting as 0.
    if (v.byteOffset > held || v.byteLength > held - v.byteOffset ||
        v.byteLength != std::size_t(std::max(size, 0))) {
      if (err)
        *err += label + " covers bytes " + std::to_string(v.byteOffset) + " to " +
                std::to_string(v.byteOffset + v.byteLength) + " of buffer " +
                std::to_string(v.buffer) + ", which holds " + std::to_string(held);
      return false;
    }
  }
  // An empty picture passes even with a null pointer; the assign below then copies nothing. A
  // positive size needs real bytes.
  if (size < 0 || (size > 0 && bytes == nullptr)) {
    if (err) *err += "image " + std::to_string(index) + " has no readable bytes";
    return false;
  }
  // The bytes land in the image's own storage, from where convert copies them into ModelTexture.
  // Setting as_is marks them as still encoded, not as decoded pixels.
  image->image.assign(bytes, bytes + size);
  image->as_is = true;
  return true;
}

// External files of a ".gltf": only below the model's folder, and remembered as dependencies.
struct FileAccess {
  // The folder against which insideBase holds each name and to which recorded dependencies are
  // made relative.
  fs::path base;
  // Owned by readModel's caller; null means that nobody wants the list.
  std::vector<fs::path>* deps = nullptr;
};

// Compares the normalised spelling of both paths. With base "models/a", "models/a/tex/../b.png"
// becomes "b.png" and passes, while "models/a/../c.png" becomes "../c.png" and fails on its first
// part. An empty result means that no relative path exists, for instance between an absolute and a
// relative one, and is refused as well.
bool insideBase(const fs::path& base, const fs::path& p) {
  const fs::path rel = p.lexically_normal().lexically_relative(base.lexically_normal());
  if (rel.empty() || rel.is_absolute()) return false;
  for (const auto& part : rel)
    if (part == "..") return false;
  return true;
}

// A name outside the folder is answered as if no such file existed. The error_code overload keeps
// a failed lookup from throwing through the library: it too counts as absent.
bool fileExists(const std::string& name, void* user) {
  auto* fa = static_cast<FileAccess*>(user);
  std::error_code ec;
  return insideBase(fa->base, name) && fs::is_regular_file(name, ec);
}

// Hands the name back untouched, with no expansion of home folders or variables, so that the name
// insideBase judges is the name that gets opened.
std::string expandPath(const std::string& p, void*) {
  return p;
}

// Repeats the folder test rather than counting on fileExists having been asked first. Messages are
// appended to err, since the library may already have written there.
bool readFile(std::vector<unsigned char>* out, std::string* err, const std::string& name,
              void* user) {
  auto* fa = static_cast<FileAccess*>(user);
  if (!insideBase(fa->base, name)) {
    if (err) *err += "file " + name + " lies outside the model's folder";
    return false;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    if (err) *err += "cannot read " + name;
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > ModelLimits::kMaxFileBytes) {
    if (err) *err += name + " is too large";
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  // Recorded after the bytes are accepted, so a refused or unreadable file leaves no entry. The
  // path is stored relative to the model's folder.
  if (fa->deps) fa->deps->push_back(fs::path(name).lexically_relative(fa->base));
  return true;
}

// Fills the write slot of the callback set. Loading has no need to write, so every request is
// reported as failed.
bool refuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "writing is not allowed";
  return false;
}

// Reads accessors with every bound checked.
class Accessors {
 public:
  explicit Accessors(const tinygltf::Model& m) : m_(m) {}

  // The accessor's elements as floats, `width` per element (normalised integers map to 0..1
  // or -1..1). Refuses a wrong type, a sparse accessor or one that reads past its buffer.
  std::vector<float> floats(int index, int width, const std::string& what) const {
    // Runs first because it caps the element count: the vector sized below is bounded before any
    // memory is asked for.
    const tinygltf::Accessor& a = accessor(index, what);
    // An accessor type that componentsOf does not know counts as 0 components, which matches none
    // of the widths asked for here, so it ends in this fault too.
    if (componentsOf(a.type) != width)
      fault("accessor " + std::to_string(index) + " (" + what + ") has " +
            std::to_string(componentsOf(a.type)) + " components, expected " +
            std::to_string(width));
    std::vector<float> out(a.count * std::size_t(width));
    // The index i runs over components, not elements: at width 3, component 1 of element 2 arrives
    // as 2 * 3 + 1 = 7.
    read(index, a, width, [&](std::size_t i, const unsigned char* p, int ct) {
      out[i] = toFloat(p, ct, a.normalized);
    });
    return out;
  }

  // Yields the raw integers and ignores the normalised flag, as suits joint numbers and vertex
  // indices. The component type is judged as each component is read, so an accessor of floats or
  // signed integers faults at its first component, while an empty one gives an empty vector.
  std::vector<std::uint32_t> uints(int index, int width, const std::string& what) const {
    const tinygltf::Accessor& a = accessor(index, what);
    if (componentsOf(a.type) != width)
      fault("accessor " + std::to_string(index) + " (" + what + ") has the wrong type");
    std::vector<std::uint32_t> out(a.count * std::size_t(width));
    read(index, a, width, [&](std::size_t i, const unsigned char* p, int ct) {
      switch (ct) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
          out[i] = *p;
          break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          std::uint16_t v;
          // Copied rather than read through a cast pointer, because nothing here guarantees that p
          // is aligned for the wider type.
          std::memcpy(&v, p, 2);
          out[i] = v;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
          std::uint32_t v;
          std::memcpy(&v, p, 4);
          out[i] = v;
          break;
        }
        default:
          fault("accessor " + std::to_string(index) + " (" + what +
                ") is not of unsigned integers");
      }
    });
    return out;
  }

  // Goes through the same checks as a read, so a count obtained here also proves that the index
  // exists; readPrimitive relies on that for COLOR_0.
  std::size_t count(int index, const std::string& what) const {
    return accessor(index, what).count;
  }

 private:
  // The gate for every accessor index in the file. It turns away negative and too large indices,
  // sparse accessors and oversized counts. Whether the bytes exist is left to read. The reference
  // points into the model and stays valid as long as the model is unchanged.
  const tinygltf::Accessor& accessor(int index, const std::string& what) const {
    if (index < 0 || std::size_t(index) >= m_.accessors.size())
      fault(what + " names accessor " + std::to_string(index) + ", which does not exist");
    const tinygltf::Accessor& a = m_.accessors[std::size_t(index)];
    if (a.sparse.isSparse)
      fault("accessor " + std::to_string(index) + " (" + what + ") is sparse, which is not read");
    if (a.count > ModelLimits::kMaxIndices)
      fault("accessor " + std::to_string(index) + " (" + what + ") has too many elements");
    return a;
  }

  // 0 marks a type this reader does not take, such as the 2x2 and 3x3 matrices.
  static int componentsOf(int type) {
    switch (type) {
      case TINYGLTF_TYPE_SCALAR:
        return 1;
      case TINYGLTF_TYPE_VEC2:
        return 2;
      case TINYGLTF_TYPE_VEC3:
        return 3;
      case TINYGLTF_TYPE_VEC4:
        return 4;
      case TINYGLTF_TYPE_MAT4:
        return 16;
      default:
        return 0;
    }
  }
  // Bytes per component; 0 tells read to refuse the component type before any address is worked
  // out from it.
  static int sizeOf(int ct) {
    switch (ct) {
      case TINYGLTF_COMPONENT_TYPE_BYTE:
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
      case TINYGLTF_COMPONENT_TYPE_SHORT:
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
      default:
        return 0;
    }
  }
  // Normalised signed values divide by the largest positive number, so the lowest one would
  // overshoot: -128 / 127 is about -1.008 and is clamped to -1. Unsigned values need no clamp, as
  // 255 / 255 is exactly 1. p must point at a whole component, which read has checked.
  static float toFloat(const unsigned char* p, int ct, bool normalized) {
    switch (ct) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? float(*p) / 255.0f : float(*p);
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        auto v = static_cast<std::int8_t>(*p);
        return normalized ? std::max(float(v) / 127.0f, -1.0f) : float(v);
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? float(v) / 65535.0f : float(v);
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(float(v) / 32767.0f, -1.0f) : float(v);
      }
      default:
        return 0;
    }
  }

  template <class F>
  void read(int index, const tinygltf::Accessor& a, int width, F&& put) const {
    const std::string name = "accessor " + std::to_string(index);
    // Checks run from the component type to the buffer view, the buffer and then the byte ranges,
    // each relying on the one before. All of them are done before the first call of put, so the
    // callback gets pointers to components lying inside the buffer.
    const int cs = sizeOf(a.componentType);
    if (cs == 0) fault(name + " has an unknown component type");
    // Leaves before the view is looked at, so an empty accessor needs none. It also keeps a.count
    // - 1 below from wrapping round to a huge number.
    if (a.count == 0) return;
    if (a.bufferView < 0 || std::size_t(a.bufferView) >= m_.bufferViews.size())
      fault(name + " names buffer view " + std::to_string(a.bufferView) + ", which does not exist");
    const tinygltf::BufferView& v = m_.bufferViews[std::size_t(a.bufferView)];
    if (v.buffer < 0 || std::size_t(v.buffer) >= m_.buffers.size())
      fault("buffer view " + std::to_string(a.bufferView) + " names a buffer that does not exist");
    const std::vector<unsigned char>& buf = m_.buffers[std::size_t(v.buffer)].data;
    const std::size_t elem = std::size_t(cs) * std::size_t(width);
    // A stride of 0 stands for tightly packed elements. A stride larger than the element is how
    // interleaved attributes share one view.
    const std::size_t stride = v.byteStride ? v.byteStride : elem;
    if (stride < elem) fault("buffer view " + std::to_string(a.bufferView) + " has a short stride");
    // Everything in size_t, checked against overflow before it is added up.
    const std::size_t viewEnd = v.byteOffset + v.byteLength;
    if (v.byteOffset > buf.size() || v.byteLength > buf.size() || viewEnd > buf.size())
      fault("buffer view " + std::to_string(a.bufferView) + " reaches past its buffer");
    // Dividing instead of multiplying keeps (count - 1) * stride from overflowing. This is the
    // coarse half of the test: it proves that the last element starts no later than the end of the
    // view.
    if (a.byteOffset > v.byteLength || (a.count - 1) > (v.byteLength - a.byteOffset) / stride)
      fault(name + " reads past its buffer view");
    // The last element needs its own bytes, not a full stride. With a stride of 16, elements of 12
    // and a view of 48 bytes, 3 elements end at 2 * 16 + 12 = 44 and fit; 4 pass the division (3
    // is not above 48 / 16) but end at 60 and are caught here.
    const std::size_t last = a.byteOffset + (a.count - 1) * stride + elem;
    if (last > v.byteLength) fault(name + " reads past its buffer view");
    const unsigned char* base = buf.data() + v.byteOffset + a.byteOffset;
    for (std::size_t i = 0; i < a.count; ++i)
      for (int c = 0; c < width; ++c)
        put(i * std::size_t(width) + std::size_t(c), base + i * stride + std::size_t(c * cs),
            a.componentType);
  }

  // Borrowed, not copied: the model must outlive this object.
  const tinygltf::Model& m_;
};

// glTF's right-handed frame to ours: mirror X.
Vec3 mirror(Vec3 v) {
  return {-v.x, v.y, v.z};
}
// Mirroring X keeps the sense of a turn about X and reverses turns about Y and Z, hence the two
// changed signs. A quarter turn of +90 degrees about Y becomes one of -90.
Quat mirror(Quat q) {
  return {q.x, -q.y, -q.z, q.w};
}
// The right-hand f takes a point back to glTF's axes, m acts on it there, and the left-hand f
// returns the result to the engine's. In effect, entries in row 0 or column 0 change sign, except
// (0, 0), which changes twice. Setting one entry makes f the mirror because a default Mat4 is
// taken to be the identity.
Mat4 mirror(const Mat4& m) {
  Mat4 f;
  f.at(0, 0) = -1;
  return f * m * f;
}

// Callers pass k from 0 to 3; anything beyond 2 reads w.
float weightOf(const Vec4& w, int k) {
  return k == 0 ? w.x : k == 1 ? w.y : k == 2 ? w.z : w.w;
}

// The index must already be checked, as it goes straight into m.nodes. The name shown is the
// file's own and may be empty, unlike ModelNode::name, which gets a substitute.
std::string nodeLabel(const tinygltf::Model& m, int i) {
  return "node " + std::to_string(i) + " " + inQuotes(m.nodes[std::size_t(i)].name);
}

void checkCount(std::size_t n, std::size_t max, const char* what) {
  if (n > max)
    fault(std::string("too many ") + what + " (" + std::to_string(n) + ", at most " +
          std::to_string(max) + ")");
}

// POSITION sets the vertex count n, and each other attribute must match it. Indices are checked
// before they are used to build missing normals, and the bounds are taken when the positions are
// final and known to be finite. Joint numbers are held against the general limit here, since the
// skin depends on the node that draws the mesh; convert makes that second check.
std::shared_ptr<const Mesh> readPrimitive(const tinygltf::Model& m, const Accessors& acc,
                                          const tinygltf::Primitive& p, const std::string& label) {
  // tinygltf leaves -1 where the file gives no mode, and glTF's default is triangles.
  if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1)
    fault(label + " is not made of triangles (mode " + std::to_string(p.mode) + ")");
  // Returns -1 for an attribute that is absent, so a >= 0 reads as "present" in the blocks below.
  auto attr = [&](const char* name) {
    auto it = p.attributes.find(name);
    return it == p.attributes.end() ? -1 : it->second;
  };
  const int pos = attr("POSITION");
  if (pos < 0) fault(label + " has no POSITION");
  auto mesh = std::make_shared<Mesh>();
  const std::vector<float> P = acc.floats(pos, 3, label + " POSITION");
  const std::size_t n = P.size() / 3;
  if (n > ModelLimits::kMaxVertices) fault(label + " has too many vertices");
  mesh->positions.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    mesh->positions[i] = mirror(Vec3{P[3 * i], P[3 * i + 1], P[3 * i + 2]});
  // The loops below run to n over arrays of the attribute's own length; without this test a
  // shorter attribute would be read past its end.
  auto sameCount = [&](int a, const char* name) {
    if (acc.count(a, label + " " + name) != n)
      fault(label + " " + name + " has " + std::to_string(acc.count(a, name)) + " elements for " +
            std::to_string(n) + " vertices");
  };
  if (int a = attr("NORMAL"); a >= 0) {
    sameCount(a, "NORMAL");
    const auto N = acc.floats(a, 3, label + " NORMAL");
    mesh->normals.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      mesh->normals[i] = mirror(Vec3{N[3 * i], N[3 * i + 1], N[3 * i + 2]}).normalized();
  }
  if (int a = attr("TEXCOORD_0"); a >= 0) {
    sameCount(a, "TEXCOORD_0");
    const auto T = acc.floats(a, 2, label + " TEXCOORD_0");
    mesh->uvs.resize(n);
    // glTF's v runs down the picture; the engine's (GL's) up.
    for (std::size_t i = 0; i < n; ++i) mesh->uvs[i] = {T[2 * i], 1.0f - T[2 * i + 1]};
  }
  if (int a = attr("COLOR_0"); a >= 0) {
    sameCount(a, "COLOR_0");
    // Indexing without a check is allowed here because sameCount has just validated a. Every type
    // other than VEC3 is asked for as four components, so floats refuses a scalar or a pair.
    const int width = m.accessors[std::size_t(a)].type == TINYGLTF_TYPE_VEC3 ? 3 : 4;
    const auto C = acc.floats(a, width, label + " COLOR_0");
    mesh->colors.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const float* c = &C[std::size_t(width) * i];
      mesh->colors[i] = {c[0], c[1], c[2], width == 4 ? c[3] : 1.0f};
    }
  }
  const int joints = attr("JOINTS_0"), weights = attr("WEIGHTS_0");
  // Joints without weights, or weights without joints, cannot be skinned; the block below may
  // therefore test joints alone.
  if ((joints >= 0) != (weights >= 0)) fault(label + " has JOINTS_0 without WEIGHTS_0 or back");
  if (joints >= 0) {
    sameCount(joints, "JOINTS_0");
    sameCount(weights, "WEIGHTS_0");
    const auto J = acc.uints(joints, 4, label + " JOINTS_0");
    const auto W = acc.floats(weights, 4, label + " WEIGHTS_0");
    mesh->joints.resize(n);
    mesh->weights.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Cleans up the four influences of one vertex. Negative, infinite and NaN weights count as
      // 0. A joint number at or above the limit is a fault if it carries weight and is ignored
      // otherwise, so the narrowing cast below gets numbers under kMaxJoints.
      float w[4], sum = 0;
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t j = J[4 * i + std::size_t(k)];
        w[k] = std::isfinite(W[4 * i + std::size_t(k)]) ? std::max(W[4 * i + std::size_t(k)], 0.0f)
                                                        : 0;
        if (j >= ModelLimits::kMaxJoints) {
          if (w[k] > 0)
            fault(label + " JOINTS_0 names joint " + std::to_string(j) + ", past the skin");
          w[k] = 0;
        }
        // A joint that carries no weight is never read: keep it inside every skin.
        mesh->joints[i][std::size_t(k)] = w[k] > 0 ? static_cast<std::uint16_t>(j) : 0;
        sum += w[k];
      }
      // A vertex with no usable weight is bound fully to slot 0, whose joint was set to 0 in the
      // loop above. This also avoids dividing by zero just below.
      if (sum <= 0) {
        w[0] = 1;
        sum = 1;
      }
      // Scales the weights to add up to 1: 2, 1, 1, 0 becomes 0.5, 0.25, 0.25, 0.
      mesh->weights[i] = {w[0] / sum, w[1] / sum, w[2] / sum, w[3] / sum};
    }
  }
  if (p.indices >= 0) {
    mesh->indices = acc.uints(p.indices, 1, label + " indices");
  } else {
    // Without indices the vertices are taken in file order, each run of three forming a triangle.
    // The numbers are written out so that the code below has one case to handle.
    mesh->indices.resize(n);
    for (std::size_t i = 0; i < n; ++i) mesh->indices[i] = static_cast<std::uint32_t>(i);
  }
  if (mesh->indices.size() % 3) fault(label + " has an index count that is not a multiple of 3");
  // Must come before the normals are built, as that loop uses the indices unchecked. With n
  // vertices the highest valid index is n - 1.
  for (std::uint32_t i : mesh->indices)
    if (i >= n)
      fault(label + " has index " + std::to_string(i) + " past its " + std::to_string(n) +
            " vertices");
  // Mirroring turns the winding around: swap two corners of each triangle.
  for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3)
    std::swap(mesh->indices[t + 1], mesh->indices[t + 2]);
  // Builds smooth normals when the file has none. The cross product is left at its full length,
  // twice the triangle's area, so large triangles weigh more in the sum at a shared vertex.
  // Mirroring and the corner swap would each flip the product, and together they cancel: corners
  // (0,0,0), (1,0,0), (0,1,0) face +Z in glTF, and after both steps the product is (0,0,1) again.
  if (mesh->normals.empty()) {
    mesh->normals.assign(n, Vec3{});
    for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
      const auto a = mesh->indices[t], b = mesh->indices[t + 1], c = mesh->indices[t + 2];
      const Vec3 f = Vec3::cross(mesh->positions[b] - mesh->positions[a],
                                 mesh->positions[c] - mesh->positions[a]);
      mesh->normals[a] += f;
      mesh->normals[b] += f;
      mesh->normals[c] += f;
    }
    for (Vec3& v : mesh->normals) v = v.normalized();
  }
  for (const Vec3& v : mesh->positions)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      fault(label + " has a position that is not a number");
  mesh->recalculateBounds();
  mesh->id = Mesh::newId();
  return mesh;
}

// Fewer than three numbers count as no colour at all; a missing fourth gives an alpha of 1.
Color colorOf(const std::vector<double>& v, Color otherwise) {
  if (v.size() < 3) return otherwise;
  return {float(v[0]), float(v[1]), float(v[2]), v.size() > 3 ? float(v[3]) : 1.0f};
}

// Nodes keep their glTF positions, so child, joint, channel and root numbers can be copied across
// unchanged. The array is sized up front because a node writes its number into the parent field of
// its children, which may come later in the list.
void readNodes(const tinygltf::Model& m, ModelData& out) {
  checkCount(m.nodes.size(), ModelLimits::kMaxNodes, "nodes");
  out.nodes.resize(m.nodes.size());
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const tinygltf::Node& n = m.nodes[i];
    ModelNode& d = out.nodes[i];
    d.name = n.name.empty() ? "node" + std::to_string(i) : n.name;
    const std::string label = nodeLabel(m, int(i));
    if (n.matrix.size() == 16) {
      Mat4 mat;
      // glTF stores matrices column by column, so numbers 12 to 14 are the translation and end up
      // in column 3, where at(0..2, 3) reads them below.
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) mat.m[c][r] = float(n.matrix[std::size_t(c * 4 + r)]);
      // Mirrored as a whole before it is taken apart, so the translation, rotation and scale drawn
      // from it are already in the engine's axes and need no mirroring of their own.
      mat = mirror(mat);
      d.translation = {mat.at(0, 3), mat.at(1, 3), mat.at(2, 3)};
      Vec3 cols[3];
      for (int c = 0; c < 3; ++c) cols[c] = {mat.at(0, c), mat.at(1, c), mat.at(2, c)};
      d.scale = {cols[0].length(), cols[1].length(), cols[2].length()};
      // Each column's length is the scale along that axis, and a zero would be divided by below. A
      // NaN length gets past this comparison and is stopped by the finite check further down.
      if (d.scale.x <= 0 || d.scale.y <= 0 || d.scale.z <= 0) fault(label + " has a flat matrix");
      // Rotation from the normalised basis.
      float r[3][3];
      for (int c = 0; c < 3; ++c) {
        Vec3 u = cols[c] / (&d.scale.x)[c];
        r[0][c] = u.x;
        r[1][c] = u.y;
        r[2][c] = u.z;
      }
      // Turns the rotation matrix into a quaternion by finding one large component first and
      // dividing the others by it, which keeps the divisor away from zero. In each branch s is
      // four times that component. The identity has tr = 3, so s = 4 and w = 1. A half turn about
      // Y has the diagonal -1, 1, -1 and tr = -1; the third branch gives s = 4 and the quaternion
      // (0, 1, 0, 0).
      const float tr = r[0][0] + r[1][1] + r[2][2];
      Quat q;
      if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25f * s};
      } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2;
        q = {0.25f * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
      } else if (r[1][1] > r[2][2]) {
        float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2;
        q = {(r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
      } else {
        float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2;
        q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[1][0] - r[0][1]) / s};
      }
      d.rotation = q.normalized();
    } else {
      // Parts that the file leaves out keep ModelNode's defaults.
      if (n.translation.size() == 3)
        d.translation =
            mirror(Vec3{float(n.translation[0]), float(n.translation[1]), float(n.translation[2])});
      if (n.rotation.size() == 4)
        d.rotation = mirror(Quat{float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]),
                                 float(n.rotation[3])})
                         .normalized();
      // Scale is copied as it is: stretching along an axis looks the same from either side of the
      // mirror.
      if (n.scale.size() == 3) d.scale = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
    }
    // Covers both forms above, including values that became infinite when narrowed from double to
    // float.
    for (float v : {d.translation.x, d.translation.y, d.translation.z, d.scale.x, d.scale.y,
                    d.scale.z, d.rotation.x, d.rotation.y, d.rotation.z, d.rotation.w})
      if (!std::isfinite(v)) fault(label + " has a transform that is not a number");
    if (n.mesh >= 0 && std::size_t(n.mesh) >= m.meshes.size())
      fault(label + " names mesh " + std::to_string(n.mesh) + ", which does not exist");
    if (n.skin >= 0 && std::size_t(n.skin) >= m.skins.size())
      fault(label + " names skin " + std::to_string(n.skin) + ", which does not exist");
    // Checked above, so a number of 0 or more is a valid index into the file's list; a negative
    // one means none.
    d.mesh = n.mesh;
    d.skin = n.skin;
    for (int c : n.children) {
      if (c < 0 || std::size_t(c) >= m.nodes.size())
        fault(label + " names child " + std::to_string(c) + ", which does not exist");
      // A parent that is already set means the child was claimed before, by another node or twice
      // by this one. Together with the test for a node naming itself, this leaves larger loops as
      // the remaining cyclic case, which the walk below finds.
      if (out.nodes[std::size_t(c)].parent >= 0 || std::size_t(c) == i)
        fault(nodeLabel(m, c) + " has more than one parent, or the node graph is cyclic");
      out.nodes[std::size_t(c)].parent = int(i);
      d.children.push_back(c);
    }
  }
  // A node that is its own ancestor never reaches a root: the graph is cyclic.
  for (std::size_t i = 0; i < out.nodes.size(); ++i) {
    // Among n nodes an honest chain of ancestors has at most n - 1 links, so taking more than n
    // steps proves a loop. With 3 nodes of which 0 and 1 are each other's parent, the fourth step
    // faults.
    std::size_t steps = 0;
    for (int p = out.nodes[i].parent; p >= 0; p = out.nodes[std::size_t(p)].parent)
      if (++steps > out.nodes.size()) fault(nodeLabel(m, int(i)) + " is in a cyclic node graph");
  }
  // A file that names no default scene gets its first one. Nodes outside the chosen scene stay in
  // out.nodes but are not reached from the roots.
  const int sceneIndex = m.defaultScene >= 0 ? m.defaultScene : 0;
  if (!m.scenes.empty()) {
    if (std::size_t(sceneIndex) >= m.scenes.size()) fault("the default scene does not exist");
    for (int r : m.scenes[std::size_t(sceneIndex)].nodes) {
      if (r < 0 || std::size_t(r) >= m.nodes.size())
        fault("the scene names node " + std::to_string(r) + ", which does not exist");
      if (out.nodes[std::size_t(r)].parent >= 0)
        fault(nodeLabel(m, r) + " is a scene root and a child");
      if (std::find(out.roots.begin(), out.roots.end(), r) != out.roots.end())
        fault(nodeLabel(m, r) + " is named twice as a scene root");
      out.roots.push_back(r);
    }
  } else {
    // With no scene in the file, every node without a parent becomes a root.
    for (std::size_t i = 0; i < out.nodes.size(); ++i)
      if (out.nodes[i].parent < 0) out.roots.push_back(int(i));
  }
}

void readClips(const tinygltf::Model& m, const Accessors& acc, ModelData& out) {
  checkCount(m.animations.size(), ModelLimits::kMaxItems, "animations");
  for (std::size_t ai = 0; ai < m.animations.size(); ++ai) {
    const tinygltf::Animation& a = m.animations[ai];
    AnimationClip clip;
    clip.name = a.name.empty() ? "clip" + std::to_string(ai) : a.name;
    const std::string label = "animation " + std::to_string(ai) + " " + inQuotes(clip.name);
    for (std::size_t ci = 0; ci < a.channels.size(); ++ci) {
      const tinygltf::AnimationChannel& c = a.channels[ci];
      const std::string cl = label + " channel " + std::to_string(ci);
      // Skipped before its node and sampler are looked at, so such a channel cannot cause a fault.
      if (c.target_path == "weights") continue;  // morph targets are not animated
      ClipChannel ch;
      if (c.target_node < 0 || std::size_t(c.target_node) >= m.nodes.size())
        fault(cl + " names node " + std::to_string(c.target_node) + ", which does not exist");
      ch.node = c.target_node;
      if (c.target_path == "translation")
        ch.property = ClipProperty::Position;
      else if (c.target_path == "rotation")
        ch.property = ClipProperty::Rotation;
      else if (c.target_path == "scale")
        ch.property = ClipProperty::Scale;
      else
        fault(cl + " animates " + inQuotes(c.target_path));
      if (c.sampler < 0 || std::size_t(c.sampler) >= a.samplers.size())
        fault(cl + " names sampler " + std::to_string(c.sampler) + ", which does not exist");
      const tinygltf::AnimationSampler& s = a.samplers[std::size_t(c.sampler)];
      // Anything other than these two names, an empty string included, is read as linear.
      if (s.interpolation == "STEP")
        ch.interpolation = ClipInterpolation::Step;
      else if (s.interpolation == "CUBICSPLINE")
        ch.interpolation = ClipInterpolation::CubicSpline;
      else
        ch.interpolation = ClipInterpolation::Linear;
      ch.times = acc.floats(s.input, 1, cl + " times");
      if (ch.times.size() > ModelLimits::kMaxKeys) fault(cl + " has too many keys");
      // Equal neighbouring times are accepted; a step backwards is not. The test of k keeps the
      // first key from looking at the one before it.
      for (std::size_t k = 0; k < ch.times.size(); ++k)
        if (!std::isfinite(ch.times[k]) || ch.times[k] < 0 || (k && ch.times[k] < ch.times[k - 1]))
          fault(cl + " has key times that are not ascending");
      // Needs ch.property to be set already, as the width follows from what is animated.
      ch.values = acc.floats(s.output, ch.width(), cl + " values");
      // A cubic spline stores an in-tangent, a value and an out-tangent for each key. Two rotation
      // keys of four numbers each thus need 2 * 3 * 4 = 24 floats, against 8 for the other modes.
      const std::size_t per = ch.interpolation == ClipInterpolation::CubicSpline ? 3 : 1;
      if (ch.values.size() != ch.times.size() * per * std::size_t(ch.width()))
        fault(cl + " has " + std::to_string(ch.values.size() / std::size_t(ch.width())) +
              " values for " + std::to_string(ch.times.size()) + " keys");
      for (float v : ch.values)
        if (!std::isfinite(v)) fault(cl + " has a value that is not a number");
      // Into our axes, value by value (tangents mirror like values).
      for (std::size_t v = 0; v < ch.values.size(); v += std::size_t(ch.width())) {
        if (ch.property == ClipProperty::Position) ch.values[v] = -ch.values[v];
        if (ch.property == ClipProperty::Rotation) {
          ch.values[v + 1] = -ch.values[v + 1];
          ch.values[v + 2] = -ch.values[v + 2];
        }
      }
      // A channel without keys is dropped, so those kept have at least one. The clip itself is
      // kept even if it ends up with no channels, so clip numbers match the file's animations.
      if (!ch.times.empty()) clip.channels.push_back(std::move(ch));
    }
    // Comes after the last channel has been added, since the duration depends on them.
    clip.recalculateDuration();
    out.clips.push_back(std::move(clip));
  }
}

// The order matters: materials are checked against the textures already converted and primitives
// against the materials, and the joint check needs meshes, nodes and skins to be complete. Each
// list keeps the file's order and length, so glTF indices stay valid in ModelData. A fault leaves
// out half filled, and readModel then discards it.
void convert(const tinygltf::Model& m, ModelData& out) {
  Accessors acc(m);
  checkCount(m.meshes.size(), ModelLimits::kMaxItems, "meshes");
  checkCount(m.materials.size(), ModelLimits::kMaxItems, "materials");
  checkCount(m.images.size(), ModelLimits::kMaxItems, "images");
  checkCount(m.skins.size(), ModelLimits::kMaxItems, "skins");
  for (std::size_t i = 0; i < m.textures.size(); ++i) {
    const tinygltf::Texture& t = m.textures[i];
    const std::string label = "texture " + std::to_string(i);
    if (t.source < 0 || std::size_t(t.source) >= m.images.size())
      fault(label + " names image " + std::to_string(t.source) + ", which does not exist");
    const tinygltf::Image& img = m.images[std::size_t(t.source)];
    ModelTexture d;
    d.name = img.name.empty() ? img.uri : img.name;
    d.mimeType = img.mimeType;
    // A copy for each texture: two textures that share one image each hold its bytes.
    d.bytes.assign(img.image.begin(), img.image.end());
    if (t.sampler >= 0) {
      if (std::size_t(t.sampler) >= m.samplers.size())
        fault(label + " names sampler " + std::to_string(t.sampler) + ", which does not exist");
      // The horizontal wrap mode decides for the whole texture, and mirrored repeat counts as
      // repeat. A texture without a sampler keeps ModelTexture's default.
      d.repeat = m.samplers[std::size_t(t.sampler)].wrapS != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    }
    out.textures.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < m.materials.size(); ++i) {
    const tinygltf::Material& s = m.materials[i];
    ModelMaterial d;
    d.name = s.name.empty() ? "material" + std::to_string(i) : s.name;
    d.baseColor = colorOf(s.pbrMetallicRoughness.baseColorFactor, Color::white());
    const int tex = s.pbrMetallicRoughness.baseColorTexture.index;
    // A negative number means no texture and is stored as it stands.
    if (tex >= 0 && std::size_t(tex) >= out.textures.size())
      fault("material " + std::to_string(i) + " " + inQuotes(d.name) + " names texture " +
            std::to_string(tex) + ", which does not exist");
    d.baseColorTexture = tex;
    if (s.emissiveFactor.size() == 3)
      d.emissive = {float(s.emissiveFactor[0]), float(s.emissiveFactor[1]),
                    float(s.emissiveFactor[2])};
    // An unknown mode falls back to opaque.
    d.alphaMode = s.alphaMode == "MASK"    ? ModelAlphaMode::Mask
                  : s.alphaMode == "BLEND" ? ModelAlphaMode::Blend
                                           : ModelAlphaMode::Opaque;
    d.alphaCutoff = std::isfinite(s.alphaCutoff) ? float(s.alphaCutoff) : 0.5f;
    d.doubleSided = s.doubleSided;
    out.materials.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < m.meshes.size(); ++i) {
    const tinygltf::Mesh& s = m.meshes[i];
    ModelMesh d;
    d.name = s.name.empty() ? "mesh" + std::to_string(i) : s.name;
    for (std::size_t pi = 0; pi < s.primitives.size(); ++pi) {
      const tinygltf::Primitive& p = s.primitives[pi];
      const std::string label =
          "mesh " + std::to_string(i) + " " + inQuotes(d.name) + " primitive " + std::to_string(pi);
      if (p.material >= 0 && std::size_t(p.material) >= out.materials.size())
        fault(label + " names material " + std::to_string(p.material) + ", which does not exist");
      d.primitives.push_back({readPrimitive(m, acc, p, label), p.material});
    }
    out.meshes.push_back(std::move(d));
  }
  readNodes(m, out);
  for (std::size_t i = 0; i < m.skins.size(); ++i) {
    const tinygltf::Skin& s = m.skins[i];
    ModelSkin d;
    d.name = s.name.empty() ? "skin" + std::to_string(i) : s.name;
    const std::string label = "skin " + std::to_string(i) + " " + inQuotes(d.name);
    if (s.joints.size() > ModelLimits::kMaxJoints)
      fault(label + " has " + std::to_string(s.joints.size()) + " joints, at most " +
            std::to_string(ModelLimits::kMaxJoints));
    // The position in d.joints is the number that JOINTS_0 refers to, while the value stored there
    // is a node number; the order must therefore be kept.
    for (int j : s.joints) {
      if (j < 0 || std::size_t(j) >= m.nodes.size())
        fault(label + " names joint node " + std::to_string(j) + ", which does not exist");
      d.joints.push_back(j);
    }
    if (s.inverseBindMatrices >= 0) {
      const auto f = acc.floats(s.inverseBindMatrices, 16, label + " inverse bind matrices");
      // One matrix of 16 floats per joint, paired by position, so a surplus is refused just as a
      // shortage is.
      if (f.size() != 16 * d.joints.size())
        fault(label + " has " + std::to_string(f.size() / 16) + " inverse bind matrices for " +
              std::to_string(d.joints.size()) + " joints");
      for (std::size_t j = 0; j < d.joints.size(); ++j) {
        Mat4 mat;
        // Column by column, as for node matrices. The mirror applied afterwards keeps the bind
        // pose in step with the mirrored vertices and nodes.
        for (int c = 0; c < 4; ++c)
          for (int r = 0; r < 4; ++r) mat.m[c][r] = f[16 * j + std::size_t(c * 4 + r)];
        d.inverseBind.push_back(mirror(mat));
      }
    } else {
      d.inverseBind.assign(d.joints.size(), Mat4::identity());
    }
    out.skins.push_back(std::move(d));
  }
  // A skinned mesh's joint indices must stay inside the skin of every node that draws it.
  for (std::size_t i = 0; i < out.nodes.size(); ++i) {
    const ModelNode& n = out.nodes[i];
    // readNodes has already checked both numbers, so what passes here can index skins and meshes
    // directly. Meshes without joint data pass through the inner loop untouched.
    if (n.mesh < 0 || n.skin < 0) continue;
    // In a skin of 20 joints, joint 19 is the last allowed. Slots with no weight are skipped: they
    // hold joint 0, which a skin without joints would not have either.
    const std::size_t joints = out.skins[std::size_t(n.skin)].joints.size();
    for (const ModelPrimitive& p : out.meshes[std::size_t(n.mesh)].primitives)
      for (std::size_t v = 0; v < p.mesh->joints.size(); ++v)
        for (int k = 0; k < 4; ++k)
          if (weightOf(p.mesh->weights[v], k) > 0 && p.mesh->joints[v][std::size_t(k)] >= joints)
            fault(nodeLabel(m, int(i)) + ": mesh " +
                  inQuotes(out.meshes[std::size_t(n.mesh)].name) + " names joint " +
                  std::to_string(p.mesh->joints[v][std::size_t(k)]) + ", past the skin's " +
                  std::to_string(joints));
  }
  readClips(m, acc, out);
}

}  // namespace

// Returns the first match when several clips share a name, and null when none does. The pointer
// refers into clips and is no longer valid once that vector is reallocated or destroyed.
const AnimationClip* ModelData::findClip(std::string_view name) const {
  for (const AnimationClip& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

// Parses first and converts afterwards, returning null with error set to one message if either
// step fails; on success error is not touched. Dependencies are appended while the library loads,
// so the list can hold files even when the result is null.
std::shared_ptr<ModelData> readModel(std::string_view bytes, const std::string& name,
                                     const fs::path& baseDir, std::string& error,
                                     std::vector<fs::path>* dependencies) {
  if (bytes.size() > ModelLimits::kMaxFileBytes) {
    error = name + ": the file is too large";
    return nullptr;
  }
  tinygltf::Model m;
  tinygltf::TinyGLTF loader;
  // Must be the same model that is passed to the load calls below, because keepEncodedPicture
  // looks up its buffer views there.
  loader.SetImageLoader(keepEncodedPicture, &m);
  // The callbacks keep this object's address, so it has to live until loading is over. An empty
  // base means the current folder.
  FileAccess access{baseDir.empty() ? fs::path(".") : baseDir, dependencies};
  tinygltf::FsCallbacks fs{fileExists, expandPath, readFile, refuseWrite, &access};
  loader.SetFsCallbacks(fs);
  std::string err, warn;
  // The kind of file is told from its first four bytes, not from its name. The length test keeps
  // memcmp within the data.
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  bool ok = false;
  // The library takes the length as unsigned, and a larger size would be cut short by the casts
  // below.
  if (bytes.size() > 0xffffffffu) {
    err = "the file is too large";
  } else if (binary) {
    ok = loader.LoadBinaryFromMemory(&m, &err, &warn,
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), access.base.string());
  } else {
    ok = loader.LoadASCIIFromString(&m, &err, &warn, bytes.data(),
                                    static_cast<unsigned>(bytes.size()), access.base.string());
  }
  // Library messages may span several lines; trailing breaks are removed and inner ones become
  // spaces, so that the error stays on one line.
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    std::replace(err.begin(), err.end(), '\n', ' ');
    error = name + ": not a readable glTF file (" + (err.empty() ? "no reason given" : err) + ")";
    return nullptr;
  }
  auto out = std::make_shared<ModelData>();
  out->file = name;
  try {
    convert(m, *out);
  } catch (const ModelFault& f) {
    error = name + ": " + f.what;
    return nullptr;
  } catch (const std::exception& e) {
    // Catches what the standard library throws during conversion, such as a failed allocation, so
    // that it becomes an error message as well.
    error = name + ": " + e.what();
    return nullptr;
  }
  return out;
}

}  // namespace elimia
