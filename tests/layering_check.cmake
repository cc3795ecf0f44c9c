# The layering rules of docs/architecture.md, checked on the sources: the engine never includes
# game or executable code, and the game and the executable reach the engine through its public
# headers only, never through a module's internal header. Run by ctest:
#   cmake -DROOT=<source folder> -P tests/layering_check.cmake
if(NOT ROOT)
  message(FATAL_ERROR "layering check: ROOT (the source folder) is not set")
endif()

# Headers that belong to one engine module's own sources (and the engine's tests).
set(_internal_headers
  engine/scene/world_internal.h
  engine/scene/clone.h
  engine/animation/internal.h
  engine/audio/audio_backend.h
  engine/physics/physics_internal.h
  engine/render/gl_device.h
  engine/settings/settings_sqlite.h)

set(_problems)
# _check(<folder> <what may not be included> <regex of forbidden include paths>)
function(_check folder what regex)
  file(GLOB_RECURSE _files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(_f ${_files})
    file(STRINGS ${_f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_line ${_lines})
      string(REGEX MATCH "\"([^\"]+)\"" _m "${_line}")
      set(_path "${CMAKE_MATCH_1}")
      if(_path MATCHES "${regex}")
        file(RELATIVE_PATH _rel ${ROOT} ${_f})
        list(APPEND _problems "${_rel} includes \"${_path}\" (${what})")
      endif()
    endforeach()
  endforeach()
  set(_problems ${_problems} PARENT_SCOPE)
endfunction()

list(JOIN _internal_headers "|" _internal_regex)
string(REPLACE "." "\\." _internal_regex "${_internal_regex}")
_check(src/engine "game or executable code" "^(game|app)/")
_check(src/game "an engine-internal header" "^(${_internal_regex})$")
_check(src/app "an engine-internal header" "^(${_internal_regex})$")
_check(src/game "executable code" "^app/")

foreach(_h ${_internal_headers})
  if(NOT EXISTS ${ROOT}/src/${_h})
    list(APPEND _problems "the internal header ${_h} listed here no longer exists")
  endif()
endforeach()

if(_problems)
  list(JOIN _problems "\n  " _text)
  message(FATAL_ERROR "layering check failed:\n  ${_text}")
endif()
message(STATUS "layering check: engine, game and executable keep to their layers")
