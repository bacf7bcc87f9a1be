# Shared part of the mingw-w64 toolchain files. Include it after setting
# TSL_MINGW_ARCH (x86_64 or i686) and CMAKE_SYSTEM_PROCESSOR.
#
# Dependency prefix: -DTSL_DEPS_PREFIX=... or the environment variable of the
# same name; without either, the prefix scripts/build_mingw_deps.sh builds for
# this exact recipe (it hashes the recipe script and this arch's toolchain file).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1) # Windows 7 API level

set(_tsl_triple "${TSL_MINGW_ARCH}-w64-mingw32")
set(CMAKE_C_COMPILER   ${_tsl_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tsl_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_tsl_triple}-windres)
set(CMAKE_AR           ${_tsl_triple}-ar CACHE FILEPATH "mingw ar")
set(CMAKE_RANLIB       ${_tsl_triple}-ranlib CACHE FILEPATH "mingw ranlib")
set(CMAKE_ASM_NASM_COMPILER nasm)

set(TSL_MINGW_SYSROOT /usr/${_tsl_triple})

if(NOT TSL_DEPS_PREFIX AND DEFINED ENV{TSL_DEPS_PREFIX} AND NOT "$ENV{TSL_DEPS_PREFIX}" STREQUAL "")
  set(TSL_DEPS_PREFIX "$ENV{TSL_DEPS_PREFIX}")
endif()
if(NOT TSL_DEPS_PREFIX)
  # Must match scripts/build_mingw_deps.sh: sha256 over
  # "<sha256 of recipe> <sha256 of this file> <sha256 of the arch toolchain file>".
  get_filename_component(_tsl_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  file(SHA256 "${_tsl_root}/scripts/build_mingw_deps.sh" _tsl_h1)
  file(SHA256 "${_tsl_root}/cmake/toolchain-mingw-common.cmake" _tsl_h2)
  file(SHA256 "${_tsl_root}/cmake/toolchain-mingw-${TSL_MINGW_ARCH}.cmake" _tsl_h3)
  string(SHA256 _tsl_h "${_tsl_h1} ${_tsl_h2} ${_tsl_h3}")
  string(SUBSTRING "${_tsl_h}" 0 16 _tsl_h)
  if(DEFINED ENV{TSL_DEPS_CACHE} AND NOT "$ENV{TSL_DEPS_CACHE}" STREQUAL "")
    set(_tsl_cache "$ENV{TSL_DEPS_CACHE}")
  else()
    set(_tsl_cache "$ENV{HOME}/.cache/tessellite-deps")
  endif()
  set(TSL_DEPS_PREFIX "${_tsl_cache}/${TSL_MINGW_ARCH}-${_tsl_h}")
endif()
# try_compile() projects read this file again: hand them the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TSL_DEPS_PREFIX TSL_MINGW_ARCH)

set(CMAKE_FIND_ROOT_PATH "${TSL_DEPS_PREFIX}" "${TSL_MINGW_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static executables: no libgcc/libstdc++/winpthread/zlib DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
# Platform/Windows-GNU.cmake resets CMAKE_FIND_LIBRARY_SUFFIXES to
# ".dll.a;.a;.lib" inside project(); cmake/Dependencies.cmake sets ".a" again
# after it, and the dependency recipe passes every library path explicitly.
