// The water's tuning overlay: its repeating frame-rate measurement, the values it writes to the
// light, the ocean material and the mirror, and its controls as the immediate-mode GUI lays them
// out and the pointer drives them.
#include "cameras/frame_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/ui/input.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

using Kind = ImmediateGui::Kind;

class FrameCountTest : public EngineTest {
 protected:
  FrameCount* overlay(bool withMirror) {
    GameObject* sun = engine.createObject("Sun");
    light = sun->addComponent<Light>();
    light->color = {1, 0.8f, 0.6f, 1};
    if (withMirror) {
      GameObject* w = engine.createObject("Water");
      mirror = w->addComponent<MirrorReflection>();
      mirror->oceanMaterial = "Ocean";
    }
    GameObject* o = engine.createObject("Overlay");
    o->setActive(false);
    auto* f = o->addComponent<FrameCount>();
    f->directLight = light;
    f->oceanMat = "Ocean";
    o->setActive(true);
    return f;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& e : ImmediateGui::get().elements())
      t.push_back(e.kind == Kind::HorizontalScrollbar ? "[bar]" : e.text);
    return t;
  }
  const ImmediateGui::Element& element(std::size_t k) const {
    return ImmediateGui::get().elements().at(k);
  }
  Light* light = nullptr;
  MirrorReflection* mirror = nullptr;
};

TEST_F(FrameCountTest, MeasuresFramesPerIntervalFromTheEngineCounter) {
  frames(10, 0.25);
  FrameCount* f = overlay(false);
  frames(1, 0.25);  // the first reading comes at once: the counter itself over the interval
  EXPECT_FLOAT_EQ(f->measuredFrameRate(), 11);
  EXPECT_EQ(ImmediateGui::get().elements().front().text, "frame:11");
  frames(3, 0.25);
  EXPECT_FLOAT_EQ(f->measuredFrameRate(), 11);
  frames(1, 0.25);  // one second later: four frames of 0.25 s
  EXPECT_FLOAT_EQ(f->measuredFrameRate(), 4);
  frames(8, 0.125);
  EXPECT_FLOAT_EQ(f->measuredFrameRate(), 8);
  EXPECT_TRUE(f->isInvoking("GetFrameCount"));
  EXPECT_EQ(FrameCount::readout(59.5f), "frame:59.5");
  EXPECT_EQ(FrameCount::readout(60), "frame:60");
}

TEST_F(FrameCountTest, LaysOutItsControlsAndWritesLightMaterialAndMirror) {
  FrameCount* f = overlay(true);
  frames(1);
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"frame:1", "press w,s,a,d to move.",
                                      "press UpArrow,LeftArrow,RightArrow,DownArrow to rotate.",
                                      "light red", "[bar]", "light green", "[bar]", "light blue",
                                      "[bar]", "Shore line intensity:", "[bar]", "alpha:", "[bar]",
                                      "Mirror reflection", "Reflection intensity:", "[bar]"}));
  EXPECT_EQ(element(0).style.fontSize, 25);
  EXPECT_EQ(element(0).style.textColor, Color::white());
  struct Bar {
    std::size_t at;
    float value, thumb, right;
  };
  for (Bar b : {Bar{4, 1, 0.1f, 1}, Bar{6, 0.8f, 0.1f, 1}, Bar{8, 0.6f, 0.1f, 1},
                Bar{10, 4.8f, 0.2f, 5}, Bar{12, 0.7f, 0.1f, 1}, Bar{15, 0.3f, 0.1f, 1}}) {
    EXPECT_EQ(element(b.at).rect.width, 200) << b.at;
    EXPECT_NEAR(element(b.at).value, std::min(b.value, b.right - b.thumb), 1e-6f) << b.at;
    EXPECT_FLOAT_EQ(element(b.at).thumbSize, b.thumb) << b.at;
    EXPECT_EQ(element(b.at).left, 0) << b.at;
    EXPECT_EQ(element(b.at).right, b.right) << b.at;
  }
  EXPECT_TRUE(element(13).on);

  // Every frame: the light takes the overlay's colour, the material its intensities.
  EXPECT_EQ(f->currentLightColor(), (Color{1, 0.8f, 0.6f, 1})) << "a full red stays full";
  light->color = Color::black();
  frames(1);
  EXPECT_EQ(light->color, (Color{1, 0.8f, 0.6f, 1}));
  Material& ocean = Graphics::get().material("Ocean");
  EXPECT_FLOAT_EQ(ocean.getFloat("_ReflectionIntensity", -1), 0.3f);
  EXPECT_FLOAT_EQ(ocean.getFloat("_ShoreLineIntensity", -1), 4.8f);
  // The mirror's alpha is the overlay's from the first pass: level 250 with reflection.
  EXPECT_FLOAT_EQ(mirror->alpha, 0.7f);
  EXPECT_EQ(ocean.shader().maximumLod(), 250);

  // Dragging the red bar to its start dims the light's red.
  InputSystem& in = InputSystem::get();
  const GuiRect red = element(4).rect;
  const float top = 720 - (red.y + red.height / 2);
  in.queuePointerPosition({red.x + red.width - 5, top});
  in.queuePointerButton(true);
  frames(1);
  in.queuePointerPosition({0, top});
  frames(1);
  in.queuePointerButton(false);
  frames(1);
  EXPECT_FLOAT_EQ(f->currentLightColor().r, 0);
  EXPECT_FLOAT_EQ(light->color.r, 0);

  // The switch turns the reflection off and hides the reflection-intensity row. (A reflecting
  // frame left its texture on the water; no camera reflects here, so it is put there by hand.)
  ocean.setTexture("_ReflectionTex", RenderTextureId{1, 1});
  const GuiRect toggle = element(13).rect;
  in.queuePointerPosition({toggle.x + 5, 720 - (toggle.y + 5)});
  in.queuePointerButton(true);
  in.queuePointerButton(false);
  frames(1);
  EXPECT_FALSE(mirror->enableMirrorReflection);
  frames(1);
  EXPECT_EQ(ImmediateGui::get().elements().size(), 14u);
  EXPECT_EQ(ocean.shader().maximumLod(), 150);
  // And the water is drawn without it, though the reflection texture stays set on the material.
  EXPECT_TRUE(ocean.hasProperty("_ReflectionTex"));
  EXPECT_EQ(ocean.shader().activeVariant(), 150);
  EXPECT_FALSE(surfaceForm(ocean).reflects);
}

TEST_F(FrameCountTest, WithoutAMirrorTheSwitchAndTheReflectionRowAreLeftOut) {
  FrameCount* f = overlay(false);
  frames(2);
  EXPECT_EQ(f->mirrorReflection.get(), nullptr);
  EXPECT_EQ(ImmediateGui::get().elements().size(), 13u);
  EXPECT_EQ(ImmediateGui::get().findElement(Kind::Toggle, "Mirror reflection"), nullptr);
  EXPECT_FLOAT_EQ(f->currentAlpha(), 0.7f);
}

}  // namespace
}  // namespace elimia::test
