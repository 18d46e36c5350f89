// Draws the user-interface model (UiSystem::drawList) with Dear ImGui's draw lists: plain and
// pictured images (simple, sliced, tiled and filled in every fill method), text labels in a
// TrueType font with wrapping and alignment, each with its colour and its groups' opacity; and
// the elements of the immediate-mode GUI.
// The desktop window calls it once per frame after the 3D passes; the model's coordinates
// (bottom-left origin) are turned into ImGui's (top-left).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/pictures.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/ui.h"

struct ImDrawList;
struct ImFont;

namespace elimia {

class UiPainter {
 public:
  // Adds the fonts to ImGui's atlas at a few sizes (call before the atlas is built).
  bool loadFonts(const std::filesystem::path& regular, const std::filesystem::path& bold,
                 std::string& error);

  // Called after each drawn graphic, for drawing that belongs to its place in the order (the
  // minimap inside its frame).
  using AfterItem = std::function<void(ImDrawList&, const UiSystem::DrawItem&, float top)>;

  void draw(ImDrawList& dl, const UiSystem& ui, PictureCache& pictures,
            const AfterItem& after = {});

  // The immediate-mode elements of the last GUI pass (labels, buttons, toggles, scrollbars,
  // sliders), in GUI coordinates (top-left origin, as ImGui's), over everything else.
  void drawGui(ImDrawList& dl, const ImmediateGui& gui);

  // Text drawing shared with the immediate-mode labels: `top` is ImGui's y of the rectangle.
  void drawText(ImDrawList& dl, const std::string& text, const std::string& fontName, float pixels,
                UiTextAlign align, float x, float top, float width, float height, Color color,
                float alpha);
  ImFont* font(const std::string& name, float pixels) const;

 private:
  struct Sized {
    float size;
    ImFont* font;
  };
  std::vector<Sized> regular_, bold_;
};

// The polygon of a filled image in the unit square (x right, y up), as a triangle fan around
// its first point, or as the rectangle's four corners for the linear methods. Exposed for tests.
std::vector<Vec2> fillPolygon(UiFillMethod method, int origin, bool clockwise, float amount);

}  // namespace elimia
