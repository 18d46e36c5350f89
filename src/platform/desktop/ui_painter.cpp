// UI drawing with ImGui draw lists; see ui_painter.h.
#include "platform/desktop/ui_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace elimia {

namespace {

// UI items and immediate-mode elements are turned into ImGui draw-list shapes. The retained items
// have y pointing up and are flipped to ImGui's downward y, while immediate-mode rectangles are
// used as they stand. Both routes share the same text drawing, which wraps, aligns and shades
// lines with a font picked from the preloaded sizes. Partly filled images go through a polygon in
// the unit square, which is then stretched over the image. Fonts have to be loaded first, or text
// falls back to ImGui's current font.
ImU32 toImColor(Color c, float alpha) {
  auto b = [](float v) { return static_cast<int>(std::lround(clamp01(v) * 255)); };
  // The colour's own alpha is not read; callers pass the opacity they want separately.
  return IM_COL32(b(c.r), b(c.g), b(c.b), b(alpha));
}

// Where a ray from `c` at `angle` (radians) leaves the unit square.
Vec2 squareExit(Vec2 c, float angle) {
  const float dx = std::cos(angle), dy = std::sin(angle);
  // The nearest side in the ray's direction wins. From (0.5, 0.5) at angle 0 only the right side
  // counts, t is 0.5 and the exit is (1, 0.5). Directions almost parallel to a side skip it, which
  // avoids dividing by nearly zero.
  float t = FLT_MAX;
  if (dx > 1e-6f) t = std::min(t, (1 - c.x) / dx);
  if (dx < -1e-6f) t = std::min(t, -c.x / dx);
  if (dy > 1e-6f) t = std::min(t, (1 - c.y) / dy);
  if (dy < -1e-6f) t = std::min(t, -c.y / dy);
  if (t == FLT_MAX) t = 0;
  return {clamp01(c.x + dx * t), clamp01(c.y + dy * t)};
}

}  // namespace

// Points are in the unit square with y up. Straight fills return a rectangle, of no width or
// height at amount 0; radial fills return a fan whose first point is the centre, or nothing at
// amount 0.
std::vector<Vec2> fillPolygon(UiFillMethod method, int origin, bool clockwise, float amount) {
  const float f = clamp01(amount);
  switch (method) {
    case UiFillMethod::Horizontal: {
      // Origin 1 fills from the far side: an amount of 0.25 covers x from 0.75 to 1, while other
      // origins cover 0 to 0.25.
      const float x0 = origin == 1 ? 1 - f : 0, x1 = origin == 1 ? 1 : f;
      return {{x0, 0}, {x1, 0}, {x1, 1}, {x0, 1}};
    }
    case UiFillMethod::Vertical: {
      const float y0 = origin == 1 ? 1 - f : 0, y1 = origin == 1 ? 1 : f;
      return {{0, y0}, {1, y0}, {1, y1}, {0, y1}};
    }
    default:
      break;
  }
  if (f <= 0) return {};
  // Centre, the angle a clockwise fill starts from (degrees, counter-clockwise from +x) and
  // the range swept by a full fill.
  Vec2 c{0.5f, 0.5f};
  float start = -90, range = 360;
  // The double remainder keeps the index within 0 to 3 for negative origins as well: -1 becomes 3
  // and 5 becomes 1.
  const int o = ((origin % 4) + 4) % 4;
  if (method == UiFillMethod::Radial90) {
    range = 90;
    const Vec2 centres[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const float starts[4] = {90, 0, -90, 180};
    c = centres[o];
    start = starts[o];
  } else if (method == UiFillMethod::Radial180) {
    range = 180;
    const Vec2 centres[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
    const float starts[4] = {180, 90, 0, -90};
    c = centres[o];
    start = starts[o];
  } else {
    const float starts[4] = {-90, 0, 90, 180};
    start = starts[o];
  }
  // Clockwise sweeps towards smaller angles; counter-clockwise starts at the other end.
  float a0 = clockwise ? start : start - range;
  // For a full-circle method with origin 0, clockwise, amount 0.25, the sweep runs from -90 to
  // -180 degrees, which is from the bottom to the left.
  float a1 = clockwise ? start - f * range : a0 + f * range;
  std::vector<float> angles{a0, a1};
  const float lo = std::min(a0, a1), hi = std::max(a0, a1);
  const Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (Vec2 k : corners) {
    // A corner that is itself the centre has no direction, so it gets no angle.
    if (std::fabs(k.x - c.x) < 1e-6f && std::fabs(k.y - c.y) < 1e-6f) continue;
    const float a = std::atan2(k.y - c.y, k.x - c.x) * 180 / kPi;
    // Corners inside the sweep must be points of the outline, or the fill would cut straight
    // across them. The sweep can reach down to -450 degrees while atan2 stays within 180 either
    // way, so each corner is also tried some whole turns away. The small margins keep a corner
    // lying on an end of the sweep from being added twice.
    for (int turn = -2; turn <= 2; ++turn) {
      const float t = a + 360.0f * static_cast<float>(turn);
      if (t > lo + 1e-4f && t < hi - 1e-4f) angles.push_back(t);
    }
  }
  std::sort(angles.begin(), angles.end());
  if (clockwise) std::reverse(angles.begin(), angles.end());
  // In the quarter example the angles are -90, -135 and -180, giving the centre, (0.5, 0), (0, 0)
  // and (0, 0.5): the lower left quarter.
  std::vector<Vec2> fan{c};
  for (float a : angles) fan.push_back(squareExit(c, a * kPi / 180));
  return fan;
}

bool UiPainter::loadFonts(const std::filesystem::path& regular, const std::filesystem::path& bold,
                          std::string& error) {
  ImGuiIO& io = ImGui::GetIO();
  for (const auto& [file, out] : {std::pair{regular, &regular_}, std::pair{bold, &bold_}}) {
    // Sizes must stay in ascending order, because the font choice takes the first one that is
    // large enough.
    for (float size : {16.0f, 28.0f, 48.0f, 96.0f}) {
      ImFontConfig cfg;
      cfg.OversampleH = 2;
      cfg.OversampleV = 1;
      ImFont* f = io.Fonts->AddFontFromFileTTF(file.string().c_str(), size, &cfg,
                                               io.Fonts->GetGlyphRangesDefault());
      if (!f) {
        error = "cannot read the font " + file.string();
        return false;
      }
      out->push_back({size, f});
    }
  }
  return true;
}

ImFont* UiPainter::font(const std::string& name, float pixels) const {
  // An empty name counts as bold. Bold falls back to the regular set when no bold font was loaded.
  const bool wantBold = name.find("Bold") != std::string::npos ||
                        name.find("bold") != std::string::npos || name.empty();
  const std::vector<Sized>& set = wantBold && !bold_.empty() ? bold_ : regular_;
  if (set.empty()) return ImGui::GetFont();
  // Shrinking a larger font looks better than stretching a small one, but 5 percent of stretch is
  // accepted: 50 pixels needs 47.5 and takes the 48 font, while 17 needs 16.15 and takes 28.
  // Beyond the largest size, the last font is stretched.
  for (const Sized& s : set)
    if (s.size >= pixels * 0.95f) return s.font;
  return set.back().font;
}

void UiPainter::drawText(ImDrawList& dl, const std::string& text, const std::string& fontName,
                         float pixels, UiTextAlign align, float x, float top, float width,
                         float height, Color color, float alpha) {
  if (text.empty() || pixels < 1 || alpha <= 0.002f) return;
  ImFont* f = font(fontName, pixels);
  // Word wrapping takes this ratio, whereas the measuring and drawing calls take the pixel size
  // itself.
  const float scale = pixels / f->FontSize;
  struct Line {
    const char* begin;
    const char* end;
    float width;
  };
  std::vector<Line> lines;
  const char* s = text.data();
  const char* end = s + text.size();
  // The test includes the end itself, so text finishing with a line break gets a last empty line,
  // which counts towards the height.
  while (s <= end) {
    const char* nl = std::find(s, end, '\n');
    const char* p = s;
    // The body runs at least once so that a blank line still adds an entry. A width of 1 or less
    // turns wrapping off.
    do {
      const char* cut = width > 1 ? f->CalcWordWrapPositionA(scale, p, nl, width) : nl;
      if (cut == p && p < nl) cut = p + 1;  // a word wider than the box: one character at least
      const float w = f->CalcTextSizeA(pixels, FLT_MAX, 0, p, cut).x;
      lines.push_back({p, cut, w});
      // Spaces at a wrap point are dropped, or the next line would start indented.
      p = cut;
      while (p < nl && *p == ' ') ++p;
    } while (p < nl);
    s = nl + 1;
  }
  const float lineHeight = pixels * 1.1f;
  const float total = lineHeight * static_cast<float>(lines.size());
  // This relies on the alignment values running row by row, three to a row: 5 gives column 2 and
  // row 1, so right and middle.
  const int col = static_cast<int>(align) % 3;  // left, centre, right
  const int row = static_cast<int>(align) / 3;  // upper, middle, lower
  float y = top;
  // Three lines at 20 pixels take 66, so in a box 100 high they start 17 below its top. Text
  // taller than the box spills evenly over both edges, as nothing clips it.
  if (row == 1) y = top + (height - total) * 0.5f;
  if (row == 2) y = top + height - total;
  const ImU32 ink = toImColor(color, alpha);
  const ImU32 shade = toImColor({0, 0, 0, 1}, alpha * 0.35f);
  const float off = std::max(1.0f, pixels / 28);
  for (const Line& l : lines) {
    float lx = x;
    if (col == 1) lx = x + (width - l.width) * 0.5f;
    if (col == 2) lx = x + width - l.width;
    const float ly = y + (lineHeight - pixels) * 0.5f;
    // The shadow goes in first so that it lies under the letters. Text below 18 pixels has none;
    // at 56 pixels it is offset by 2.
    if (pixels >= 18) dl.AddText(f, pixels, ImVec2(lx + off, ly + off), shade, l.begin, l.end);
    dl.AddText(f, pixels, ImVec2(lx, ly), ink, l.begin, l.end);
    y += lineHeight;
  }
}

void UiPainter::draw(ImDrawList& dl, const UiSystem& ui, PictureCache& pictures,
                     const AfterItem& after) {
  const float screenH = static_cast<float>(ui.screenHeight());
  const float screenW = static_cast<float>(ui.screenWidth());
  // Untextured shapes sample this white spot of the font texture, so their vertex colour comes out
  // unchanged.
  const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  for (const UiSystem::DrawItem& item : ui.drawList()) {
    const ScreenRect r = item.rect;
    if (r.width <= 0 || r.height <= 0) continue;
    // Flips to a downward y: on a screen 720 high, an item whose upper edge is at 700 starts 20
    // from the top.
    const float top = screenH - r.yMax();
    const float scale = item.canvas ? item.canvas->effectiveScale() : 1.0f;
    if (auto* text = dynamic_cast<UiText*>(item.graphic)) {
      drawText(dl, text->text, text->font, static_cast<float>(text->fontSize) * scale,
               text->alignment, r.x, top, r.width, r.height, text->color, item.alpha);
    } else if (auto* img = dynamic_cast<UiImage*>(item.graphic)) {
      if (item.alpha > 0.002f) {
        const ImU32 col = toImColor(img->color, item.alpha);
        const Picture* pic = img->picture.empty() ? nullptr : pictures.get(img->picture);
        float x0 = r.x, y0 = top, w = r.width, h = r.height;
        if (pic && img->preserveAspect && pic->width > 0 && pic->height > 0) {
          // The smaller ratio makes the whole picture fit: a 50 by 50 picture in a 200 by 100 box
          // is scaled by 2 and centred with 50 free on each side.
          const float k =
              std::min(w / static_cast<float>(pic->width), h / static_cast<float>(pic->height));
          const float pw = static_cast<float>(pic->width) * k,
                      ph = static_cast<float>(pic->height) * k;
          x0 += (w - pw) * 0.5f;
          y0 += (h - ph) * 0.5f;
          w = pw;
          h = ph;
        }
        if (img->type == UiImageType::Filled) {
          std::vector<Vec2> poly =
              fillPolygon(img->fillMethod, img->fillOrigin, img->fillClockwise, img->fillAmount());
          if (poly.size() >= 3) {
            // The texture has to be set before space is reserved, because changing it can start a
            // new draw command and the reserved indices belong to the current one.
            if (pic)
              dl.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pic->texture)));
            const int n = static_cast<int>(poly.size());
            // The counts must match what is written below exactly: four points make two triangles,
            // so 6 indices and 4 vertices.
            dl.PrimReserve((n - 2) * 3, n);
            // Taken before the vertices are written, since each write advances the counter.
            const ImDrawIdx base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
            for (const Vec2& p : poly) {
              const ImVec2 uv = pic ? ImVec2(p.x, 1 - p.y) : white;
              dl.PrimWriteVtx(ImVec2(x0 + p.x * w, y0 + (1 - p.y) * h), uv, col);
            }
            // Every triangle shares the first point. For radial fills that is the centre, so
            // shapes that are not convex, such as a three-quarter fill, come out right too.
            for (int i = 1; i + 1 < n; ++i) {
              dl.PrimWriteIdx(base);
              dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
              dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
            }
            if (pic) dl.PopTextureID();
          }
        } else if (pic) {
          dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pic->texture)),
                      ImVec2(x0, y0), ImVec2(x0 + w, y0 + h), ImVec2(0, 0), ImVec2(1, 1), col);
        } else {
          // Panels and buttons away from the screen's edges get soft corners.
          const bool edge = r.x <= 0.5f || r.y <= 0.5f || r.xMax() >= screenW - 0.5f ||
                            r.yMax() >= screenH - 0.5f;
          // Rounding is limited to 0.3 of the shorter side: at scale 1 a 100 by 30 panel gets 9,
          // not 14.
          const float round = edge ? 0 : std::min(14 * scale, std::min(w, h) * 0.3f);
          dl.AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + w, y0 + h), col, round);
        }
      }
    }
    // The callback runs before the next item is drawn, so what it adds lies between the two. It
    // also runs for fully transparent items, but not for those without an area.
    if (after) after(dl, item, top);
  }
}

void UiPainter::drawGui(ImDrawList& dl, const ImmediateGui& gui) {
  // The game's immediate-mode elements, in the look of a plain debug skin: dark boxes, light
  // text, the held control lit.
  const ImU32 box = IM_COL32(40, 34, 58, 220), boxHot = IM_COL32(90, 72, 130, 235),
              edge = IM_COL32(205, 184, 255, 200), thumbCol = IM_COL32(255, 233, 245, 240);
  for (const ImmediateGui::Element& e : gui.elements()) {
    const GuiRect& r = e.rect;
    const ImVec2 a(r.x, r.y), b(r.x + r.width, r.y + r.height);
    const float size = static_cast<float>(e.style.effectiveFontSize());
    const std::string face = e.style.bold ? "Bold" : "Regular";
    switch (e.kind) {
      case ImmediateGui::Kind::Label:
        // Labels pass their text colour's alpha on, because the colour conversion ignores it; the
        // other kinds draw their text fully opaque.
        drawText(dl, e.text, face, size, UiTextAlign::UpperLeft, r.x, r.y, r.width, r.height,
                 e.style.textColor, e.style.textColor.a);
        break;
      case ImmediateGui::Kind::Button:
        dl.AddRectFilled(a, b, e.hot ? boxHot : box, 4);
        dl.AddRect(a, b, edge, 4);
        drawText(dl, e.text, face, size, UiTextAlign::MiddleCenter, r.x, r.y, r.width, r.height,
                 e.style.textColor, 1);
        break;
      case ImmediateGui::Kind::Toggle: {
        // The check box is square and shrinks with a low element; the tick is placed in fractions
        // of its side, so it scales along.
        const float side = std::min(r.height, static_cast<float>(ImmediateGui::kToggleHeight));
        const ImVec2 c0(r.x, r.y + (r.height - side) / 2), c1(c0.x + side, c0.y + side);
        dl.AddRectFilled(c0, c1, e.hot ? boxHot : box, 3);
        dl.AddRect(c0, c1, edge, 3);
        if (e.on) {
          dl.AddLine(ImVec2(c0.x + side * 0.2f, c0.y + side * 0.55f),
                     ImVec2(c0.x + side * 0.42f, c0.y + side * 0.78f), thumbCol, 2.5f);
          dl.AddLine(ImVec2(c0.x + side * 0.42f, c0.y + side * 0.78f),
                     ImVec2(c0.x + side * 0.82f, c0.y + side * 0.22f), thumbCol, 2.5f);
        }
        // The text's width is reduced by the box and the gap, so it wraps inside the element.
        drawText(dl, e.text, face, size, UiTextAlign::MiddleLeft, r.x + side + 4, r.y,
                 r.width - side - 4, r.height, e.style.textColor, 1);
        break;
      }
      case ImmediateGui::Kind::HorizontalScrollbar:
        dl.AddRectFilled(a, b, box, 3);
        dl.AddRectFilled(ImVec2(e.thumb.x, e.thumb.y),
                         ImVec2(e.thumb.x + e.thumb.width, e.thumb.y + e.thumb.height),
                         e.hot ? thumbCol : edge, 3);
        break;
      case ImmediateGui::Kind::HorizontalSlider: {
        // The track is a 4 pixel bar around the middle, drawn before the thumb so that the thumb
        // covers it.
        const float mid = r.y + r.height / 2;
        dl.AddRectFilled(ImVec2(r.x, mid - 2), ImVec2(r.x + r.width, mid + 2), box, 2);
        dl.AddRectFilled(ImVec2(e.thumb.x, e.thumb.y),
                         ImVec2(e.thumb.x + e.thumb.width, e.thumb.y + e.thumb.height),
                         e.hot ? thumbCol : edge, 3);
        break;
      }
    }
  }
}

}  // namespace elimia
