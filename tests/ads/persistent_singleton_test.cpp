// The scene-surviving singleton of the adapters: on-demand creation, survival across scene
// loads, a later copy removing its whole object at creation, separate instances per class.
#include "ads/persistent_singleton.h"

#include "ads_fixture.h"
#include "platform/ads/ad_platform.h"

namespace elimia::test {
namespace {

// Gives the engine a scene source in which a scene of any name is one empty object, so whatever
// adapters are found after a load were carried over or created by the test. The tests load a
// scene, place or request adapters, often load another and run a frame, then compare Instance()
// pointers, object references and recorded network calls. The frame matters because start-up
// requests are made in it, and copies are checked for removal after it.
class AdsScenes : public AdsTest {
 protected:
  AdsScenes() {
    engine.setSceneSource([](const std::string& name, bool) -> std::unique_ptr<SceneBuild> {
      struct Empty : SceneBuild {
        std::string name, message;
        // Done at the first step and never failed, so a load by any name succeeds without waiting.
        bool step() override { return true; }
        float progress() const override { return 1; }
        bool failed() const override { return false; }
        const std::string& error() const override { return message; }
        std::vector<GameObject*> takeRoots() override {
          // The name here is the struct's own member, filled in below before the build is
          // returned; a local struct cannot use the lambda's parameter.
          return {Engine::current().createStaged(name, nullptr)};
        }
      };
      auto b = std::make_unique<Empty>();
      b->name = name;
      return b;
    });
  }
};

TEST_F(AdsScenes, InstanceOnDemandCreatesOneThatSurvives) {
  ASSERT_TRUE(engine.loadScene("Menu"));
  AdmobAds* a = AdmobAds::Instance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->object().name, "AdmobAds");
  EXPECT_EQ(AdmobAds::Instance(), a);
  // Lets the first-frame work run before the scene changes; the call list at the end then shows
  // that the second load did not repeat it.
  frames(1);
  ASSERT_TRUE(engine.loadScene("Gameplay"));
  frames(1);
  EXPECT_EQ(AdmobAds::Instance(), a);
  std::vector<Component*> all;
  engine.findAll(classOf<AdmobAds>(), all);
  EXPECT_EQ(all.size(), 1u);
  // Its first frame ran once: one interstitial request, defaults only (no identifier).
  EXPECT_EQ(calls(SimNetwork::AdMob),
            (std::vector<std::string>{"CreateInterstitial ",
                                      "Interstitial.LoadAd (no test device, not child-directed)"}));
}

TEST_F(AdsScenes, ALaterCopyRemovesItsWholeObjectAndTakesNoPart) {
  ASSERT_TRUE(engine.loadScene("Splash"));
  place();
  ready(SimNetwork::AdMob);
  ASSERT_TRUE(admob->IsInterstitialLoaded());
  ASSERT_TRUE(engine.loadScene("Menu"));
  // The scene brings its own copies of the adapters, each on an object with another part.
  GameObject* o = engine.createObject("AdsCopy");
  o->addComponent<AdmobAds>();
  o->addComponent<ApplovinAds>();
  GameObject* v = engine.createObject("VideoCopy");
  v->addComponent<VireoAdsController>();
  // References are taken while the copies still exist. After the frame the raw pointers o and v
  // must not be used, but a reference to a removed object yields null.
  const ObjectRef copy = o->ref(), videoCopy = v->ref();
  frames(1);
  EXPECT_FALSE(copy.get());
  EXPECT_FALSE(videoCopy.get());
  EXPECT_EQ(AdmobAds::Instance(), admob);
  EXPECT_EQ(VireoAdsController::Instance(), vireo);
  EXPECT_EQ(ApplovinAds::Instance(), applovin);
  EXPECT_TRUE(admob->IsInterstitialLoaded()) << "the first keeps its loaded advertisement";
  // A copy that had started up before being removed would raise these counts to 2.
  EXPECT_EQ(count(SimNetwork::AppLovin, "InitializeSdk"), 1u);
  EXPECT_EQ(count(SimNetwork::VideoAds, "Initialize game-id test"), 1u);
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "CreateInterstitial"), 1u);
}

TEST_F(AdsScenes, EachAdapterClassHasItsOwnInstance) {
  ASSERT_TRUE(engine.loadScene("Menu"));
  VireoAdsController* v = VireoAdsController::Instance();
  ApplovinAds* l = ApplovinAds::Instance();
  AdmobAds* a = AdmobAds::Instance();
  // The adapters are unrelated classes, so their pointers can only be compared through the common
  // base.
  EXPECT_NE(static_cast<Component*>(v), static_cast<Component*>(l));
  EXPECT_NE(static_cast<Component*>(a), static_cast<Component*>(l));
  EXPECT_EQ(VireoAdsController::Instance(), v);
  // Creating the later adapters must not have removed this one as if it were a duplicate.
  EXPECT_FALSE(v->destroyed());
  EXPECT_FALSE(l->destroyed());
}

TEST_F(AdsScenes, InstanceFindsAnAdapterPlacedInTheScene) {
  ASSERT_TRUE(engine.loadScene("Splash"));
  place();
  EXPECT_EQ(AdmobAds::Instance(), admob);
  ASSERT_TRUE(engine.loadScene("Menu"));
  frames(1);
  EXPECT_EQ(AdmobAds::Instance(), admob);
  EXPECT_EQ(AdsHandler::Instance.get(), handler) << "the policy survives too";
}

}  // namespace
}  // namespace elimia::test
