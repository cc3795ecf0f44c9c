// The renderer's draw lists without a GL context: instanced batches, culling by layer and by
// the view, disabled and inactive renderers, and what each camera draws.
#include <gtest/gtest.h>

#include "engine/render/render.h"
#include "support/world_fixture.h"

namespace {

using engine::Camera;
using engine::MeshRenderer;
using engine::PrimitiveType;
using engine::ShaderKind;
using engine::Vec3;

class DrawLists : public testing_support::WorldFixture {
 protected:
  DrawLists() {
    engine::GameObject& o = make("Camera");
    o.transform().setPosition({0, 1, -10});
    camera = &o.addComponent<Camera>();
  }
  MeshRenderer& figure(Vec3 at, PrimitiveType type = PrimitiveType::Capsule,
                       ShaderKind shader = ShaderKind::Lit) {
    engine::GameObject& o = make("Figure");
    o.transform().setPosition(at);
    o.addComponent<engine::MeshFilter>().primitive = type;
    auto& r = o.addComponent<MeshRenderer>();
    r.material().shader = shader;
    return r;
  }
  const engine::RenderStats& render() {
    engine::Renderer::of(*world).render();
    return engine::Renderer::of(*world).stats();
  }
  Camera* camera = nullptr;
};

TEST_F(DrawLists, FiftyFiguresWithTheirOwnColoursAreOneInstancedDraw) {
  for (int i = 0; i < 50; ++i) {
    MeshRenderer& r = figure({static_cast<float>(i % 10) - 5, 0, static_cast<float>(i / 10) * 2});
    r.material().color = {static_cast<float>(i) / 50, 0.5f, 0.2f, 1};
  }
  const engine::RenderStats& s = render();
  EXPECT_EQ(s.meshInstances, 50);
  EXPECT_EQ(s.meshBatches, 1);
  EXPECT_EQ(s.drawCalls, 1);
}

TEST_F(DrawLists, MeshShaderAndPictureSplitBatchesButInterleavingDoesNot) {
  for (int i = 0; i < 6; ++i) {
    figure({-3, 0, static_cast<float>(i)}, PrimitiveType::Box);
    figure({0, 0, static_cast<float>(i)}, PrimitiveType::Sphere);
    figure({3, 0, static_cast<float>(i)}, PrimitiveType::Box, ShaderKind::Unlit);
    figure({6, 0, static_cast<float>(i)}, PrimitiveType::Box).material().texture =
        "pictures/road.png";
  }
  EXPECT_EQ(render().meshBatches, 4);
}

TEST_F(DrawLists, TransparentRenderersDrawBackToFrontSoOnlyNeighboursMerge) {
  // Alternating meshes along the view cannot share a draw without breaking the order.
  for (int i = 0; i < 4; ++i)
    figure({0, 0, static_cast<float>(i) * 2}, i % 2 ? PrimitiveType::Box : PrimitiveType::Sphere,
           ShaderKind::Transparent);
  EXPECT_EQ(render().meshBatches, 4);
  for (int i = 0; i < 4; ++i)
    figure({3, 0, 20 + static_cast<float>(i) * 0.01f}, PrimitiveType::Quad,
           ShaderKind::Transparent);
  EXPECT_EQ(render().meshBatches, 5) << "the far quads are neighbours in the order";
}

TEST_F(DrawLists, CullingByLayerViewAndActivity) {
  figure({0, 0, 0});                                // seen
  figure({0, 0, -20});                              // behind the camera
  figure({400, 0, 10});                             // far to the side
  figure({0, 0, 2000});                             // past the far plane
  figure({0, 0, 5}).gameObject().setLayer(9);       // a layer the camera skips
  figure({0, 0, 6}).setEnabled(false);              // disabled renderer
  figure({0, 0, 7}).gameObject().setActive(false);  // inactive object
  MeshRenderer& big = figure({0, 0, -10.5f});       // around the camera: partly in view
  big.transform().setLocalScale({5, 5, 5});
  camera->cullingMask.bits &= ~(1u << 9);
  EXPECT_EQ(render().meshInstances, 2);
}

TEST_F(DrawLists, AWeaponCameraDrawsOnlyItsLayerOnTopOfTheMainCamera) {
  camera->cullingMask.bits &= ~(1u << 8);
  engine::GameObject& w = make("Weapon Camera", &camera->transform());
  auto& weapon = w.addComponent<Camera>();
  weapon.depth = 1;
  weapon.clearFlags = engine::CameraClearFlags::Depth;
  weapon.cullingMask = engine::LayerMask::only(8);
  figure({0, 0, 0});
  figure({1, 0, 0});
  figure({0.3f, -0.2f, -9.4f}, PrimitiveType::Box).gameObject().setLayer(8);
  const engine::RenderStats& s = render();
  EXPECT_EQ(s.cameras, 2);
  EXPECT_EQ(s.meshInstances, 3) << "two figures for the main camera, the gun for the weapon camera";
  EXPECT_EQ(s.meshBatches, 2);
}

// A camera that clears to its sky or a colour covers every camera drawn before it (a cut-scene
// camera over the player's): those are not drawn; one that clears only depth, or nothing, draws
// over them.
TEST_F(DrawLists, CamerasUnderOneThatPaintsEveryPixelAreNotDrawn) {
  using engine::CameraClearFlags;
  struct Case {
    CameraClearFlags top;
    int cameras, instances;
  };
  const Case cases[] = {{CameraClearFlags::Skybox, 1, 1},
                        {CameraClearFlags::SolidColor, 1, 1},
                        {CameraClearFlags::Depth, 2, 3},
                        {CameraClearFlags::Nothing, 2, 3}};
  figure({0, 0, 0});
  figure({1, 0, 0});
  figure({0, 0, 30}, PrimitiveType::Box).gameObject().setLayer(8);
  camera->cullingMask.bits &= ~(1u << 8);
  auto& cut = make("Cut-scene Camera").addComponent<Camera>();
  cut.transform().setPosition({0, 1, 20});
  cut.depth = 10;
  cut.cullingMask = engine::LayerMask::only(8);
  for (const Case& c : cases) {
    cut.clearFlags = c.top;
    const engine::RenderStats& s = render();
    EXPECT_EQ(s.cameras, c.cameras) << static_cast<int>(c.top);
    EXPECT_EQ(s.meshInstances, c.instances) << static_cast<int>(c.top);
  }
  // Drawing order is by depth, not by enabling order: under the player's camera, the cut-scene
  // camera is the covered one.
  cut.clearFlags = CameraClearFlags::Skybox;
  cut.depth = -1;
  EXPECT_EQ(render().meshInstances, 2);
  cut.setEnabled(false);
  EXPECT_EQ(render().cameras, 1);
}

TEST_F(DrawLists, EffectsAreCountedWhenTheirLayerIsSeen) {
  auto& line = make("Tracer").addComponent<engine::LineRenderer>();
  line.positions = {{0, 0, 0}, {0, 0, 5}, {1, 0, 8}};
  auto& fx = make("Sparks").addComponent<engine::ParticleSystem>();
  fx.rateOverTime = 0;
  fx.Emit(12);
  make("Splash").addComponent<engine::SpriteRenderer>().sprite = "pictures/blood.png";
  const engine::RenderStats& s = render();
  EXPECT_EQ(s.lineSegments, 2);
  EXPECT_EQ(s.particles, 12);
  EXPECT_EQ(s.sprites, 1);
  EXPECT_EQ(s.drawCalls, 3) << "one line draw, one particle run, one sprite batch";
  camera->cullingMask = engine::LayerMask::none();
  const engine::RenderStats& hidden = render();
  EXPECT_EQ(hidden.lineSegments + hidden.particles + hidden.sprites, 0);
}

}  // namespace

namespace {

// The graphics setting: the low level draws every third particle and shades with the two
// nearest point lights; the high level draws everything.
TEST_F(DrawLists, TheQualityLevelDecidesParticlesAndPointLights) {
  auto& fx = make("Sparks").addComponent<engine::ParticleSystem>();
  fx.rateOverTime = 0;
  fx.Emit(30);
  for (int i = 0; i < 10; ++i) {
    auto& light = make("Lamp").addComponent<engine::Light>();
    light.type = engine::LightType::Point;
    light.transform().setPosition({static_cast<float>(i), 1, 0});
  }
  figure({0, 0, 0});
  EXPECT_EQ(render().particles, 30);
  EXPECT_EQ(render().pointLights, 8) << "the renderer's own limit";
  engine::RenderQuality::of(*world) = engine::RenderQuality::low();
  EXPECT_EQ(render().particles, 10);
  EXPECT_EQ(render().pointLights, 2);
  engine::RenderQuality::of(*world) = {-4, 0};  // out of range: no lights, every particle
  EXPECT_EQ(render().particles, 30);
  EXPECT_EQ(render().pointLights, 0);
  engine::RenderQuality::of(*world) = engine::RenderQuality::high();
  EXPECT_EQ(render().pointLights, 8);
}

}  // namespace
