// Registration of the main menu's classes (and the time reward asset it uses) for content files.
#pragma once

namespace engine {
class ClassRegistry;
}

namespace game {

void registerMenuClasses(engine::ClassRegistry& r);

}  // namespace game
