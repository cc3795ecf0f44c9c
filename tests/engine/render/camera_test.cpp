// Camera conversions between world, screen and viewport points, the field of view, rays, the
// depth range of the projection, and which camera is the main one.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "engine/render/render.h"
#include "support/world_fixture.h"

namespace {

using engine::Camera;
using engine::Vec3;

// Checks camera geometry in two ways. The four placements feed CameraMath, whose constructor sizes
// the screen and poses a camera; its tests build points from the camera's own axes, so the same
// expectations hold for each pose. The Cameras tests start without a camera: one compares a
// much-changed camera with a newly made one, and the others pin the projection's depth range, the
// choice of main camera and the draw order.
struct Placement {
  const char* name;
  Vec3 position;
  Vec3 euler;
  float fieldOfView;
  int width, height;
};

class CameraMath : public testing_support::WorldFixture,
                   public ::testing::WithParamInterface<Placement> {
 protected:
  CameraMath() {
    auto& screen = world->service<engine::Screen>();
    screen.width = GetParam().width;
    screen.height = GetParam().height;
    engine::GameObject& o = make("Camera");
    o.transform().setPosition(GetParam().position);
    o.transform().setEulerAngles(GetParam().euler);
    camera = &o.addComponent<Camera>();
    camera->fieldOfView = GetParam().fieldOfView;
  }
  Vec3 forward() const { return camera->transform().forward(); }
  Vec3 up() const { return camera->transform().up(); }
  Vec3 right() const { return camera->transform().right(); }
  Camera* camera = nullptr;
};

// Judges the length of the difference, so errors in x, y and z count together. For screen points
// that mixes pixels in x and y with distance in z.
void expectNear(const Vec3& a, const Vec3& b, float tolerance, const char* what) {
  EXPECT_NEAR(glm::length(a - b), 0.0f, tolerance)
      << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
      << ", " << b.z << ")";
}

TEST_P(CameraMath, WorldScreenAndViewportPointsRoundTrip) {
  const Vec3 c = camera->transform().position();
  for (const Vec3& offset :
       {Vec3(0, 0, 5), Vec3(1.5f, -0.7f, 3), Vec3(-4, 2.5f, 12), Vec3(0.2f, 0.1f, 0.5f)}) {
    const Vec3 p = c + right() * offset.x + up() * offset.y + forward() * offset.z;
    const Vec3 screen = camera->worldToScreenPoint(p);
    EXPECT_NEAR(screen.z, offset.z, 1e-3f) << "screen z is the distance along the view";
    expectNear(camera->screenToWorldPoint(screen), p, 2e-3f, "world -> screen -> world");
    const Vec3 viewport = camera->worldToViewportPoint(p);
    expectNear(camera->viewportToScreenPoint(viewport), screen, 1e-2f, "viewport -> screen");
    expectNear(camera->screenToViewportPoint(screen), viewport, 1e-5f, "screen -> viewport");
    expectNear(camera->viewportToWorldPoint(viewport), p, 2e-3f, "world -> viewport -> world");
  }
}

TEST_P(CameraMath, FieldOfViewIsVerticalAndTheScreenEdgesMatchIt) {
  const float d = 7;
  // The half angle opens from the view axis to the top edge: at 60 degrees and distance 7 this is
  // 7 * tan(30 degrees) = 4.04 units.
  const float halfHeight = d * std::tan(glm::radians(camera->fieldOfView) * 0.5f);
  const float halfWidth = halfHeight * camera->aspect();
  const Vec3 c = camera->transform().position() + forward() * d;
  const auto& screen = world->service<engine::Screen>();
  expectNear(camera->worldToScreenPoint(c), Vec3(screen.width / 2.0f, screen.height / 2.0f, d),
             1e-2f, "centre");
  expectNear(camera->worldToViewportPoint(c + up() * halfHeight), Vec3(0.5f, 1, d), 1e-4f,
             "top edge");
  expectNear(camera->worldToViewportPoint(c - right() * halfWidth - up() * halfHeight),
             Vec3(0, 0, d), 1e-4f, "bottom-left corner");
  expectNear(camera->worldToViewportPoint(c + right() * halfWidth), Vec3(1, 0.5f, d), 1e-4f,
             "right edge");
}

TEST_P(CameraMath, ScreenRaysStartOnTheNearPlaneAndPassThroughThePoint) {
  const Vec3 c = camera->transform().position();
  const Vec3 p = c + right() * 2.0f - up() * 1.0f + forward() * 9.0f;
  const engine::Ray ray = camera->screenPointToRay(camera->worldToScreenPoint(p));
  EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
  // Measured along the view axis, not along the ray: this point is off centre, so the origin
  // itself lies farther from the camera than nearClipPlane.
  EXPECT_NEAR(glm::dot(ray.origin - c, forward()), camera->nearClipPlane, 1e-4f);
  // The dot product picks the spot on the ray closest to p, so the check below fails by the
  // distance at which the ray misses.
  const Vec3 along = ray.point(glm::dot(p - ray.origin, ray.direction));
  expectNear(along, p, 2e-3f, "point on the ray");
}

// The poses cover no rotation, pitch with yaw, all three angles on a portrait screen, and a pitch
// one degree short of a right angle. The lambda's result becomes part of the test name, so names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Placements, CameraMath,
    ::testing::Values(Placement{"Origin", {0, 0, 0}, {0, 0, 0}, 60, 1280, 720},
                      Placement{"TurnedAndPitched", {3, 1.8f, -7}, {12, 35, 0}, 60, 1280, 720},
                      Placement{"RolledNarrowPortrait", {-2, 4, 10}, {-20, 200, 15}, 40, 720, 1280},
                      Placement{"WideSquare", {0, 50, 0}, {89, 0, 0}, 100, 600, 600}),
    [](const auto& info) { return std::string(info.param.name); });

class Cameras : public testing_support::WorldFixture {};

// A camera asked again after any change answers exactly as a camera made from scratch in the
// same place: what it keeps between questions never goes stale.
TEST_F(Cameras, AfterEveryChangeTheAnswersAreThoseOfANewCamera) {
  engine::GameObject& rig = make("Rig");
  engine::GameObject& o = make("Camera", &rig.transform());
  auto& cam = o.addComponent<Camera>();
  auto& screen = world->service<engine::Screen>();
  const Vec3 point{1.5f, -2, 9};
  // Builds a camera with the same world pose and lens settings, compares the two and destroys it
  // again. Equality is exact because equal inputs should go through equal arithmetic. The screen
  // size is not copied, as it belongs to the world that both cameras share.
  auto expectFresh = [&](const char* change) {
    (void)cam.worldToScreenPoint(point);  // asked once before the comparison
    engine::GameObject& same = make("Fresh");
    same.transform().setPosition(o.transform().position());
    same.transform().setRotation(o.transform().rotation());
    auto& fresh = same.addComponent<Camera>();
    fresh.fieldOfView = cam.fieldOfView;
    fresh.nearClipPlane = cam.nearClipPlane;
    fresh.farClipPlane = cam.farClipPlane;
    EXPECT_EQ(cam.worldToViewportPoint(point), fresh.worldToViewportPoint(point)) << change;
    EXPECT_EQ(cam.viewMatrix(), fresh.viewMatrix()) << change;
    EXPECT_EQ(cam.projectionMatrix(), fresh.projectionMatrix()) << change;
    world->destroyNow(same);
  };
  // This round makes the camera answer before anything has changed. Each later step runs its own
  // round, so the answers left from the round before are the ones that could go stale.
  expectFresh("nothing");
  o.transform().setLocalPosition({0, 1, -3});
  expectFresh("moved");
  o.transform().setLocalEulerAngles({10, 25, 5});
  expectFresh("turned");
  rig.transform().setPosition({4, 0, 2});
  expectFresh("the parent moved");
  rig.transform().setEulerAngles({0, 90, 0});
  expectFresh("the parent turned");
  engine::GameObject& other = make("OtherRig");
  other.transform().setPosition({-5, 3, 0});
  o.transform().setParent(&other.transform(), false);
  expectFresh("a new parent");
  cam.fieldOfView = 35;
  expectFresh("the field of view");
  cam.nearClipPlane = 1;
  expectFresh("the near plane");
  cam.farClipPlane = 50;
  expectFresh("the far plane");
  screen.width = 720;
  screen.height = 1280;
  expectFresh("the screen's shape");
}

TEST_F(Cameras, ProjectionMapsTheClipPlanesToTheGlDepthRange) {
  auto& cam = make("Camera").addComponent<Camera>();
  cam.nearClipPlane = 0.5f;
  cam.farClipPlane = 80;
  const engine::Mat4 p = cam.projectionMatrix();
  for (auto [depth, ndc] : {std::pair{0.5f, -1.0f}, std::pair{80.0f, 1.0f}}) {
    // Camera space looks along +z here, so the depth goes in unnegated. Dividing by w gives the
    // normalised depth, -1 at the near plane and 1 at the far plane.
    const engine::Vec4 clip = p * engine::Vec4(0, 0, depth, 1);
    EXPECT_NEAR(clip.z / clip.w, ndc, 1e-4f) << "depth " << depth;
  }
  // A point behind the camera never lands inside the depth range.
  const engine::Vec4 behind = p * engine::Vec4(0, 0, -2, 1);
  // GL keeps a point when -w <= z <= w, which no z can meet once w is negative.
  EXPECT_LT(behind.w, 0.0f);
}

TEST_F(Cameras, MainIsTheEnabledCameraOnAnObjectTaggedMainCamera) {
  EXPECT_EQ(Camera::main(*world), nullptr);
  make("Other").addComponent<Camera>();
  engine::GameObject& first = make("First");
  first.setTag("MainCamera");
  auto& disabled = first.addComponent<Camera>();
  disabled.setEnabled(false);
  EXPECT_EQ(Camera::main(*world), nullptr) << "untagged and disabled cameras are not the main one";
  engine::GameObject& second = make("Second");
  second.setTag("MainCamera");
  auto& enabled = second.addComponent<Camera>();
  EXPECT_EQ(Camera::main(*world), &enabled);
  second.setActive(false);
  EXPECT_EQ(Camera::main(*world), nullptr);
  // Despite the variable's name this camera is now on. The second object is still inactive, so
  // there is one candidate and no tie to settle.
  disabled.setEnabled(true);
  EXPECT_EQ(Camera::main(*world), &disabled);
  world->destroyNow(first);
  EXPECT_EQ(Camera::main(*world), nullptr);
}

TEST_F(Cameras, DrawOrderFollowsDepthThenEnablingOrder) {
  auto& weapon = make("Weapon").addComponent<Camera>();
  weapon.depth = 1;
  auto& main = make("Main").addComponent<Camera>();
  auto& overlay = make("Overlay").addComponent<Camera>();
  overlay.depth = 1;
  auto& back = make("Back").addComponent<Camera>();
  back.depth = -5;
  // Lower depth comes first: -5, then main's untouched default, then the two at 1 in the order
  // they were enabled, weapon before overlay.
  EXPECT_EQ(engine::Renderer::of(*world).camerasInOrder(),
            (std::vector<Camera*>{&back, &main, &weapon, &overlay}));
  // Enabling it again moves main to the end of the enabling order, but no other camera shares its
  // depth, so the list stays the same.
  main.setEnabled(false);
  main.setEnabled(true);
  EXPECT_EQ(engine::Renderer::of(*world).camerasInOrder(),
            (std::vector<Camera*>{&back, &main, &weapon, &overlay}));
  // Weapon shares depth 1 with overlay, so enabling it again puts it behind.
  weapon.setEnabled(false);
  weapon.setEnabled(true);
  EXPECT_EQ(engine::Renderer::of(*world).camerasInOrder(),
            (std::vector<Camera*>{&back, &main, &overlay, &weapon}));
}

}  // namespace
