// Registers the ads folder's classes (and the engine's simulated-network settings) for content.
#pragma once

namespace engine {
class ClassRegistry;
}

namespace game {
void registerAdsClasses(engine::ClassRegistry& r);
}
