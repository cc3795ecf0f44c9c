/*
 * Animates scenery: one component drives its light's intensity from smooth noise, another turns
 * and moves its object at constant rates, and a third only holds designer data.
 */
#include "game/scenery/effects.h"

#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"

namespace game {

LC_DEFINE_CLASS(Lightflicker)
LC_DEFINE_CLASS(Turn_Move)
LC_DEFINE_CLASS(GismosShowUp)

void Lightflicker::describe(engine::ClassBuilder<Lightflicker>& b) {
  b.field("minFlickerIntensity", &Lightflicker::minFlickerIntensity)
      .atLeast(0)
      .field("maxFlickerIntensity", &Lightflicker::maxFlickerIntensity)
      .atLeast(0);
}

// Lights that draw different values read different parts of the noise, so they flicker out of
// step.
void Lightflicker::onStart() { randomintensity = world().random().range(0.0f, 6.0f); }

// An object without a light is skipped. With the default limits, noise of 0.5 gives intensity 1.5.
void Lightflicker::onUpdate() {
  mylight = getComponent<engine::Light>();
  if (engine::Light* light = mylight.get())
    light->intensity =
        engine::lerpClamped(minFlickerIntensity, maxFlickerIntensity,
                            engine::perlinNoise(randomintensity, world().time().time()));
}

void Turn_Move::describe(engine::ClassBuilder<Turn_Move>& b) {
  b.field("TurnX", &Turn_Move::TurnX)
      .field("TurnY", &Turn_Move::TurnY)
      .field("TurnZ", &Turn_Move::TurnZ)
      .field("MoveX", &Turn_Move::MoveX)
      .field("MoveY", &Turn_Move::MoveY)
      .field("MoveZ", &Turn_Move::MoveZ)
      .field("World", &Turn_Move::World);
}

void Turn_Move::onUpdate() {
  const float dt = world().time().deltaTime();
  const engine::Space space = World ? engine::Space::World : engine::Space::Self;
  transform().rotate(engine::Vec3(TurnX, TurnY, TurnZ) * dt, space);
  transform().translate(engine::Vec3(MoveX, MoveY, MoveZ) * dt, space);
}

void GismosShowUp::describe(engine::ClassBuilder<GismosShowUp>& b) {
  b.field("m_GroupColor", &GismosShowUp::m_GroupColor)
      .field("m_GroupRadius", &GismosShowUp::m_GroupRadius)
      .atLeast(0);
}

}  // namespace game
