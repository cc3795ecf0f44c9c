# Third-party libraries, all from Debian packages (tools/setup-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 CONFIG REQUIRED)            # SDL2::SDL2
find_package(OpenAL REQUIRED)                 # OpenAL::OpenAL
find_package(CURL REQUIRED)                   # CURL::libcurl
# Debian's Bullet CMake config is broken (relative include path); pkg-config works.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)   # PkgConfig::BULLET
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)     # PkgConfig::EPOXY
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)         # PkgConfig::STB (compiled stb)
# Recast/Detour ship neither pkg-config nor CMake files.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(_c Recast Detour DetourCrowd DetourTileCache DebugUtils)
  find_library(RECAST_${_c}_LIBRARY NAMES ${_c} REQUIRED)
  add_library(RecastNavigation::${_c} UNKNOWN IMPORTED)
  set_target_properties(RecastNavigation::${_c} PROPERTIES
    IMPORTED_LOCATION "${RECAST_${_c}_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${RECAST_INCLUDE_DIR}")
endforeach()
target_link_libraries(RecastNavigation::DetourCrowd INTERFACE RecastNavigation::Detour)
if(LC_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
  # A real HTTP server on the loopback address for the download tests (compiled cpp-httplib).
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)  # PkgConfig::HTTPLIB
  find_package(Python3 COMPONENTS Interpreter REQUIRED)  # the content generators' sync test
endif()
if(LC_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
