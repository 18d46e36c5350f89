// The cooked copy of a model: ModelData in a compact binary form for the user's cache, so that a
// later load skips the glTF parse. Layout: "ELIMIAMD", format version (u32), checksum of the
// rest (u64), then the sources (name, hash, size, write time, when cooked) and the model, every
// count a varint and every float its four bytes. The decoder checks every count against what is
// left and every index against what it names, so a damaged or hostile copy is refused, never
// trusted.
#include <cstring>
#include <type_traits>

#include "platform/render/model.h"
#include "platform/scene/scene_data.h"

namespace elimia {

namespace {

// The eight tag bytes open a cooked copy. They go out by explicit length, since the array has no
// terminating zero.
constexpr char kMagic[8] = {'E', 'L', 'I', 'M', 'I', 'A', 'M', 'D'};
// Fields carry no tags in the body, so a copy can only be read by code that agrees on their order.
// Raise this number whenever cookModel's output changes; uncookModel then refuses older copies
// instead of misreading them.
constexpr std::uint32_t kVersion = 2;  // 2: each source's size and write time
// Bytes before the body: 8 of magic, 4 of version, 8 of checksum, 20 in all.
constexpr std::size_t kHeader = sizeof kMagic + 4 + 8;

// Appends values to one growing buffer with no padding or type marks. Each method has a twin in
// Reader, and the two must be changed together.
class Writer {
 public:
  std::string out;
  // Varint: seven bits per byte, lowest group first, with the top bit set while more follow. 300
  // becomes 0xAC 0x02, and values below 128 take one byte.
  void u(std::uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<char>((v & 0x7f) | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<char>(v));
  }
  // Shifts by one so that -1 is stored as a single 0 byte. Anything below -1 wraps to a huge
  // number, which Reader::i refuses.
  void i(int v) { u(static_cast<std::uint64_t>(static_cast<std::int64_t>(v) + 1)); }  // -1 ok
  // Copies the float's memory as it stands, so the bit pattern survives exactly, in the byte order
  // of the machine that cooked it.
  void f(float v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
  }
  // The length goes first, so the text may hold zero bytes, as picture data does.
  void s(const std::string& v) {
    u(v.size());
    out += v;
  }
  void v3(Vec3 v) {
    f(v.x);
    f(v.y);
    f(v.z);
  }
  void q(Quat v) {
    f(v.x);
    f(v.y);
    f(v.z);
    f(v.w);
  }
  void c(Color v) {
    f(v.r);
    f(v.g);
    f(v.b);
    f(v.a);
  }
  void m(const Mat4& v) {
    for (const auto& col : v.m)
      for (float x : col) f(x);
  }
};

// Thrown on the first malformed value, from however deep in the decoding, and caught in
// uncookModel, which turns it into false. It carries no reason.
struct Bad {};

// Walks a byte range it does not own, so the bytes must outlive it. Reads check the space left
// before touching memory and throw Bad when it runs out.
class Reader {
 public:
  explicit Reader(std::string_view b) : p_(b.data()), end_(b.data() + b.size()) {}
  std::uint64_t u() {
    std::uint64_t v = 0;
    // Ten bytes at most, with shifts 0 to 63. A tenth byte that still asks for more leaves the
    // loop and is refused.
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ >= end_) throw Bad{};
      // Through unsigned char, since a plain char may be signed and would spread its top bit over
      // the whole value.
      const auto byte = static_cast<unsigned char>(*p_++);
      v |= std::uint64_t(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return v;
    }
    throw Bad{};
  }
  int i() {
    const std::uint64_t v = u();
    // Keeps the cast within int. Stored 0 comes back as -1, and the largest result is 0x7ffffffe.
    if (v > 0x7fffffffu) throw Bad{};
    return static_cast<int>(v) - 1;
  }
  // A count of items at least `minBytes` each, never more than the bytes left or `max`.
  std::size_t count(std::size_t max, std::size_t minBytes = 1) {
    const std::uint64_t n = u();
    // The limit is tested first, which keeps the product small. Callers resize by the result, so
    // this stops a short copy from demanding a huge allocation: 5 items of 40 bytes with 150 bytes
    // left are refused, as 200 > 150.
    if (n > max || n * minBytes > static_cast<std::uint64_t>(end_ - p_)) throw Bad{};
    return static_cast<std::size_t>(n);
  }
  float f() {
    if (end_ - p_ < 4) throw Bad{};
    float v;
    std::memcpy(&v, p_, 4);
    p_ += 4;
    return v;
  }
  std::string s() {
    const std::size_t n = count(ModelLimits::kMaxFileBytes);
    std::string v(p_, n);
    p_ += n;
    return v;
  }
  Vec3 v3() {
    Vec3 v;
    v.x = f();
    v.y = f();
    v.z = f();
    return v;
  }
  Quat q() {
    Quat v;
    v.x = f();
    v.y = f();
    v.z = f();
    v.w = f();
    return v;
  }
  Color c() {
    Color v;
    v.r = f();
    v.g = f();
    v.b = f();
    v.a = f();
    return v;
  }
  Mat4 m() {
    Mat4 v;
    for (auto& col : v.m)
      for (float& x : col) x = f();
    return v;
  }
  bool atEnd() const { return p_ == end_; }
  // `n` items of plain floats as the writer put them one after the other: copied at once.
  template <class T>
  void floats(std::vector<T>& out) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0);
    // The caller sizes `out` beforehand; its size decides how much is read.
    const std::size_t bytes = out.size() * sizeof(T);
    if (static_cast<std::size_t>(end_ - p_) < bytes) throw Bad{};
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (bytes) std::memcpy(out.data(), p_, bytes);
    p_ += bytes;
  }

 private:
  const char* p_;
  const char* end_;
};

// Writes the arrays in the order getMesh reads them, each after its own count. Bounds and id are
// left out, because getMesh makes them anew.
void putMesh(Writer& w, const Mesh& m) {
  w.u(m.positions.size());
  for (Vec3 v : m.positions) w.v3(v);
  w.u(m.normals.size());
  for (Vec3 v : m.normals) w.v3(v);
  w.u(m.uvs.size());
  for (Vec2 v : m.uvs) {
    w.f(v.x);
    w.f(v.y);
  }
  w.u(m.colors.size());
  for (Color v : m.colors) w.c(v);
  w.u(m.joints.size());
  // Joints and weights share one count and alternate per vertex, so `weights` must be at least as
  // long as `joints`.
  for (std::size_t k = 0; k < m.joints.size(); ++k) {
    for (std::uint16_t j : m.joints[k]) w.u(j);
    const Vec4& x = m.weights[k];
    w.f(x.x);
    w.f(x.y);
    w.f(x.z);
    w.f(x.w);
  }
  w.u(m.indices.size());
  for (std::uint32_t i : m.indices) w.u(i);
}

// Rebuilds a mesh from what putMesh wrote. The position count n is the vertex count that the other
// vertex arrays and the indices are held to.
std::shared_ptr<const Mesh> getMesh(Reader& r) {
  auto m = std::make_shared<Mesh>();
  const std::size_t n = r.count(ModelLimits::kMaxVertices, 12);
  // The vertex arrays are floats end to end, as the structs hold them: one copy each.
  static_assert(sizeof(Vec3) == 12 && sizeof(Vec2) == 8 && sizeof(Color) == 16);
  m->positions.resize(n);
  r.floats(m->positions);
  // An optional vertex array is either absent or has one entry per vertex. With n = 100, a count
  // of 0 or 100 passes and 50 is refused.
  auto same = [&](std::size_t k) {
    if (k != 0 && k != n) throw Bad{};
    return k;
  };
  m->normals.resize(same(r.count(n, 12)));
  r.floats(m->normals);
  m->uvs.resize(same(r.count(n, 8)));
  r.floats(m->uvs);
  m->colors.resize(same(r.count(n, 16)));
  r.floats(m->colors);
  // The smallest entry is 20 bytes: 16 of weights and four joint numbers of one byte each.
  const std::size_t nj = same(r.count(n, 20));
  m->joints.resize(nj);
  m->weights.resize(nj);
  for (std::size_t k = 0; k < nj; ++k) {
    for (std::uint16_t& j : m->joints[k]) {
      const std::uint64_t v = r.u();
      if (v >= ModelLimits::kMaxJoints) throw Bad{};
      j = static_cast<std::uint16_t>(v);
    }
    // Braces evaluate their items from left to right, so the four reads keep the stored order.
    // Function arguments would not promise that.
    m->weights[k] = {r.f(), r.f(), r.f(), r.f()};
  }
  m->indices.resize(r.count(ModelLimits::kMaxIndices));
  // Indices come in threes, one triangle each.
  if (m->indices.size() % 3) throw Bad{};
  for (std::uint32_t& i : m->indices) {
    const std::uint64_t v = r.u();
    // With no vertices, n is 0 and the first index is already refused.
    if (v >= n) throw Bad{};
    i = static_cast<std::uint32_t>(v);
  }
  // Runs before the bounds are computed, so that no NaN or infinity gets into them.
  for (const Vec3& p : m->positions)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) throw Bad{};
  m->recalculateBounds();
  // The id is not part of the copy; each decoded mesh gets a new one.
  m->id = Mesh::newId();
  return m;
}

// Every index names something that exists; the node graph is a forest.
void check(const ModelData& d) {
  const std::size_t nodes = d.nodes.size();
  // Passes an index from 0 to n - 1, and -1 only where the link is optional.
  auto in = [](int i, std::size_t n, bool optional) {
    if (optional && i == -1) return;
    if (i < 0 || std::size_t(i) >= n) throw Bad{};
  };
  for (std::size_t i = 0; i < nodes; ++i) {
    const ModelNode& n = d.nodes[i];
    in(n.parent, nodes, true);
    in(n.mesh, d.meshes.size(), true);
    in(n.skin, d.skins.size(), true);
    for (int c : n.children) {
      in(c, nodes, false);
      // Both directions of the link must agree, which also keeps one child from being listed under
      // two nodes.
      if (d.nodes[std::size_t(c)].parent != int(i)) throw Bad{};
    }
    std::size_t steps = 0;
    for (int p = n.parent; p >= 0; p = d.nodes[std::size_t(p)].parent)
      if (++steps > nodes) throw Bad{};
    // Vertex joint numbers index the skin's joint list, not the nodes. getMesh could only hold
    // them to kMaxJoints, as the skin was not known there: number 25 passes it but is refused here
    // for a skin of 20 joints.
    if (n.mesh >= 0 && n.skin >= 0)
      for (const ModelPrimitive& p : d.meshes[std::size_t(n.mesh)].primitives)
        for (const auto& j : p.mesh->joints)
          for (std::uint16_t k : j)
            if (k >= d.skins[std::size_t(n.skin)].joints.size()) throw Bad{};
  }
  for (int r : d.roots) {
    in(r, nodes, false);
    if (d.nodes[std::size_t(r)].parent != -1) throw Bad{};
  }
  for (const ModelMaterial& m : d.materials) in(m.baseColorTexture, d.textures.size(), true);
  for (const ModelMesh& m : d.meshes)
    for (const ModelPrimitive& p : m.primitives) in(p.material, d.materials.size(), true);
  for (const ModelSkin& s : d.skins) {
    if (s.inverseBind.size() != s.joints.size()) throw Bad{};
    for (int j : s.joints) in(j, nodes, false);
  }
  for (const AnimationClip& c : d.clips)
    for (const ClipChannel& ch : c.channels) {
      in(ch.node, nodes, false);
      // A cubic spline key holds three sets of values, the other modes one. Two cubic keys of
      // width 3 need 2 * 3 * 3 = 18 floats.
      const std::size_t per = ch.interpolation == ClipInterpolation::CubicSpline ? 3 : 1;
      if (ch.times.empty() || ch.values.size() != ch.times.size() * per * std::size_t(ch.width()))
        throw Bad{};
      // Equal neighbouring times are allowed. The negated comparison also refuses a NaN, for which
      // >= is false.
      for (std::size_t k = 1; k < ch.times.size(); ++k)
        if (!(ch.times[k] >= ch.times[k - 1])) throw Bad{};
    }
}

}  // namespace

// Writes sources, nodes, roots, textures, materials, meshes, skins and clips in exactly the order
// uncookModel reads them. Each primitive must have a mesh, since its pointer is followed
// unchecked. The model's `file` and the clip durations are not stored.
std::string cookModel(const ModelData& d, const std::vector<ModelSourceHash>& sources) {
  Writer w;
  w.u(sources.size());
  for (const auto& s : sources) {
    w.s(s.file);
    w.u(s.hash);
    w.u(s.size);
    // Signed times go through the unsigned varint and are cast back on reading. A negative one
    // survives but takes ten bytes.
    w.u(static_cast<std::uint64_t>(s.modified));
    w.u(static_cast<std::uint64_t>(s.stamped));
  }
  w.u(d.nodes.size());
  for (const ModelNode& n : d.nodes) {
    w.s(n.name);
    w.i(n.parent);
    w.u(n.children.size());
    for (int c : n.children) w.i(c);
    w.v3(n.translation);
    w.q(n.rotation);
    w.v3(n.scale);
    w.i(n.mesh);
    w.i(n.skin);
  }
  w.u(d.roots.size());
  for (int r : d.roots) w.i(r);
  w.u(d.textures.size());
  for (const ModelTexture& t : d.textures) {
    w.s(t.name);
    w.s(t.mimeType);
    w.s(t.bytes);
    w.u(t.repeat ? 1 : 0);
  }
  w.u(d.materials.size());
  for (const ModelMaterial& m : d.materials) {
    w.s(m.name);
    w.c(m.baseColor);
    w.i(m.baseColorTexture);
    w.v3(m.emissive);
    w.u(static_cast<std::uint64_t>(m.alphaMode));
    w.f(m.alphaCutoff);
    w.u(m.doubleSided ? 1 : 0);
  }
  w.u(d.meshes.size());
  for (const ModelMesh& m : d.meshes) {
    w.s(m.name);
    w.u(m.primitives.size());
    for (const ModelPrimitive& p : m.primitives) {
      w.i(p.material);
      putMesh(w, *p.mesh);
    }
  }
  w.u(d.skins.size());
  for (const ModelSkin& s : d.skins) {
    w.s(s.name);
    w.u(s.joints.size());
    // One count serves both arrays, so `inverseBind` needs an entry for each joint.
    for (std::size_t j = 0; j < s.joints.size(); ++j) {
      w.i(s.joints[j]);
      w.m(s.inverseBind[j]);
    }
  }
  w.u(d.clips.size());
  for (const AnimationClip& c : d.clips) {
    w.s(c.name);
    w.u(c.channels.size());
    for (const ClipChannel& ch : c.channels) {
      w.i(ch.node);
      w.u(static_cast<std::uint64_t>(ch.property));
      w.u(static_cast<std::uint64_t>(ch.interpolation));
      w.u(ch.times.size());
      for (float t : ch.times) w.f(t);
      w.u(ch.values.size());
      for (float v : ch.values) w.f(v);
    }
  }
  return wrapCookedModel(w.out);
}

std::string wrapCookedModel(std::string_view body) {
  std::string out(kMagic, sizeof kMagic);
  // Version and checksum are written lowest byte first by shifting, whatever the machine's own
  // order: version 2 is 02 00 00 00. The checksum covers the body alone.
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((kVersion >> (8 * b)) & 0xff));
  const std::uint64_t sum = hashSourceText(body);
  for (int b = 0; b < 8; ++b) out.push_back(static_cast<char>((sum >> (8 * b)) & 0xff));
  out += body;
  return out;
}

// Decodes into local objects and moves them out at the very end, so on false `out` and `sources`
// are as the caller left them.
bool uncookModel(std::string_view bytes, const std::string& name, ModelData& out,
                 std::vector<ModelSourceHash>& sources) {
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  std::uint32_t version = 0;
  std::uint64_t sum = 0;
  for (int b = 0; b < 4; ++b)
    version |= std::uint32_t(static_cast<unsigned char>(bytes[sizeof kMagic + std::size_t(b)]))
               << (8 * b);
  for (int b = 0; b < 8; ++b)
    sum |= std::uint64_t(static_cast<unsigned char>(bytes[sizeof kMagic + 4 + std::size_t(b)]))
           << (8 * b);
  // The version is compared first, so the body of a copy in another format is not hashed.
  if (version != kVersion || hashSourceText(bytes.substr(kHeader)) != sum) return false;
  ModelData d;
  // The name comes from the caller, as the copy does not hold it.
  d.file = name;
  std::vector<ModelSourceHash> src;
  try {
    Reader r(bytes.substr(kHeader));
    src.resize(r.count(1024));
    for (auto& s : src) {
      s.file = r.s();
      s.hash = r.u();
      s.size = r.u();
      s.modified = static_cast<std::int64_t>(r.u());
      s.stamped = static_cast<std::int64_t>(r.u());
    }
    constexpr std::size_t kItems = ModelLimits::kMaxItems;
    // A node takes at least 45 bytes: 40 of floats and five varints of one byte or more. The
    // minimum given to count() may be lower than the true size, never higher, or valid copies
    // would be refused.
    d.nodes.resize(r.count(ModelLimits::kMaxNodes, 40));
    for (ModelNode& n : d.nodes) {
      n.name = r.s();
      n.parent = r.i();
      n.children.resize(r.count(ModelLimits::kMaxNodes));
      for (int& c : n.children) c = r.i();
      n.translation = r.v3();
      n.rotation = r.q();
      n.scale = r.v3();
      n.mesh = r.i();
      n.skin = r.i();
    }
    d.roots.resize(r.count(ModelLimits::kMaxNodes));
    for (int& x : d.roots) x = r.i();
    d.textures.resize(r.count(kItems, 4));
    for (ModelTexture& t : d.textures) {
      t.name = r.s();
      t.mimeType = r.s();
      t.bytes = r.s();
      t.repeat = r.u() != 0;
    }
    d.materials.resize(r.count(kItems, 30));
    for (ModelMaterial& m : d.materials) {
      m.name = r.s();
      m.baseColor = r.c();
      m.baseColorTexture = r.i();
      m.emissive = r.v3();
      const std::uint64_t mode = r.u();
      // Checked before the cast, so the enum only receives one of its three values.
      if (mode > 2) throw Bad{};
      m.alphaMode = static_cast<ModelAlphaMode>(mode);
      m.alphaCutoff = r.f();
      m.doubleSided = r.u() != 0;
    }
    d.meshes.resize(r.count(kItems, 2));
    for (ModelMesh& m : d.meshes) {
      m.name = r.s();
      // Seven bytes is an empty primitive: its material and the six array counts of its mesh.
      m.primitives.resize(r.count(kItems, 7));
      for (ModelPrimitive& p : m.primitives) {
        p.material = r.i();
        p.mesh = getMesh(r);
      }
    }
    d.skins.resize(r.count(kItems, 2));
    for (ModelSkin& s : d.skins) {
      s.name = r.s();
      // A joint is a node index of at least one byte and a matrix of 64.
      const std::size_t n = r.count(ModelLimits::kMaxJoints, 65);
      s.joints.resize(n);
      s.inverseBind.resize(n);
      for (std::size_t j = 0; j < n; ++j) {
        s.joints[j] = r.i();
        s.inverseBind[j] = r.m();
      }
    }
    d.clips.resize(r.count(kItems, 2));
    for (AnimationClip& c : d.clips) {
      c.name = r.s();
      c.channels.resize(r.count(kItems * 16, 5));
      for (ClipChannel& ch : c.channels) {
        ch.node = r.i();
        const std::uint64_t prop = r.u(), interp = r.u();
        if (prop > 2 || interp > 2) throw Bad{};
        ch.property = static_cast<ClipProperty>(prop);
        ch.interpolation = static_cast<ClipInterpolation>(interp);
        ch.times.resize(r.count(ModelLimits::kMaxKeys, 4));
        for (float& t : ch.times) t = r.f();
        // Twelve floats per key is the most allowed: three sets of four for a cubic spline.
        ch.values.resize(r.count(ModelLimits::kMaxKeys * 12, 4));
        for (float& v : ch.values) v = r.f();
      }
      // Needs the key times, so it comes after the channels are filled.
      c.recalculateDuration();
    }
    // Bytes left over mean the body is not what cookModel writes, even if all before them decoded.
    if (!r.atEnd()) return false;
    // Comes last because indices may point forward: nodes name meshes and skins that are decoded
    // after them.
    check(d);
  } catch (const Bad&) {
    return false;
  }
  out = std::move(d);
  sources = std::move(src);
  return true;
}

}  // namespace elimia
