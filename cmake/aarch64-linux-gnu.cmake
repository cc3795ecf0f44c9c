# Cross build for 64-bit ARM Linux: Debian's cross compiler (g++-aarch64-linux-gnu) against a
# sysroot of Debian's arm64 packages, with the test executables run under qemu-user.
# tools/cross-aarch64.sh makes the sysroot and configures with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DLC_SYSROOT=<sysroot>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT LC_SYSROOT AND DEFINED ENV{LC_SYSROOT})
  set(LC_SYSROOT "$ENV{LC_SYSROOT}")
endif()
if(NOT LC_SYSROOT OR NOT IS_DIRECTORY "${LC_SYSROOT}/usr/include")
  message(FATAL_ERROR "LC_SYSROOT must name an arm64 sysroot (tools/cross-aarch64.sh makes one); "
                      "got '${LC_SYSROOT}'")
endif()
# try_compile projects read this file again: hand them the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LC_SYSROOT)

set(CMAKE_SYSROOT "${LC_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${LC_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's pkg-config reads only the sysroot's .pc files and prefixes their paths with it.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${LC_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${LC_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${LC_SYSROOT}/usr/lib/pkgconfig:${LC_SYSROOT}/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# Test discovery and ctest run the arm64 executables through qemu-user with the sysroot as the
# library prefix; no binfmt registration (a host-wide setting) is needed.
find_program(LC_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${LC_QEMU_AARCH64};-L;${LC_SYSROOT}")
