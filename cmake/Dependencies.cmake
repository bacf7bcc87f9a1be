# Third-party libraries for Tessellite, as the same target names on every
# build (native Linux, mingw x86_64, mingw i686). Include after project().
#
# Targets (INTERFACE IMPORTED or aliases; link them, nothing else):
#   tsl::zlib tsl::png tsl::jpeg tsl::openjp2 tsl::tiff tsl::gif tsl::zstd
#   tsl::webp (libwebp with its demuxer) tsl::dav1d (AV1, the frames of AVIF files)
#   tsl::gtest tsl::gtest_main tsl::gmock
#   tsl::benchmark                  (builds for this machine only)
# Variables:
#   TSL_WINDOWS                     ON for Windows targets (from cmake/Flags.cmake)
#   TSL_DEPS_PREFIX                 mingw only: prefix of scripts/build_mingw_deps.sh
# Functions:
#   tsl_discover_tests(<target> [gtest_discover_tests options...])
#
# Native: Debian's -dev packages (scripts/install_packages.sh).
# mingw: static zlib from Debian's libz-mingw-w64-dev, the others static from
# TSL_DEPS_PREFIX (set by the toolchain file), GoogleTest compiled from
# Debian's source in /usr/src/googletest.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/Flags.cmake")
include(GoogleTest)

if(TSL_WINDOWS)
  if(NOT TSL_MINGW_SYSROOT)
    message(FATAL_ERROR "Windows builds need cmake/toolchain-mingw-<arch>.cmake as CMAKE_TOOLCHAIN_FILE")
  endif()
  if(NOT EXISTS "${TSL_DEPS_PREFIX}/.tessellite-deps-complete")
    message(FATAL_ERROR
      "No finished dependency build at '${TSL_DEPS_PREFIX}'.\n"
      "Run: scripts/build_mingw_deps.sh ${TSL_MINGW_ARCH} (it prints the prefix to pass as -DTSL_DEPS_PREFIX).")
  endif()
  message(STATUS "Tessellite: mingw ${TSL_MINGW_ARCH}, dependencies from ${TSL_DEPS_PREFIX}")
  # Platform/Windows-GNU.cmake prefers import libraries; link static archives only.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  set(ZLIB_INCLUDE_DIR "${TSL_MINGW_SYSROOT}/include" CACHE PATH "zlib headers" FORCE)
  set(ZLIB_LIBRARY "${TSL_MINGW_SYSROOT}/lib/libz.a" CACHE FILEPATH "static zlib" FORCE)
  set(_tsl_hints HINTS "${TSL_DEPS_PREFIX}")
else()
  set(_tsl_hints)
endif()

function(_tsl_interface name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(${name} INTERFACE ${ARGN})
endfunction()

find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(GIF REQUIRED)
find_path(TSL_OPENJPEG_INCLUDE_DIR openjpeg.h ${_tsl_hints}
  PATH_SUFFIXES openjpeg-2.5 openjpeg-2.4 openjpeg-2.3 REQUIRED)
find_library(TSL_OPENJPEG_LIBRARY NAMES openjp2 ${_tsl_hints} REQUIRED)
find_path(TSL_ZSTD_INCLUDE_DIR zstd.h ${_tsl_hints} REQUIRED)
find_library(TSL_ZSTD_LIBRARY NAMES zstd ${_tsl_hints} REQUIRED)
find_path(TSL_WEBP_INCLUDE_DIR webp/demux.h ${_tsl_hints} REQUIRED)
find_library(TSL_WEBP_LIBRARY NAMES webp ${_tsl_hints} REQUIRED)
find_library(TSL_WEBPDEMUX_LIBRARY NAMES webpdemux ${_tsl_hints} REQUIRED)
find_path(TSL_DAV1D_INCLUDE_DIR dav1d/dav1d.h ${_tsl_hints} REQUIRED)
find_library(TSL_DAV1D_LIBRARY NAMES dav1d ${_tsl_hints} REQUIRED)

_tsl_interface(tsl::zlib ZLIB::ZLIB)
_tsl_interface(tsl::jpeg JPEG::JPEG)
_tsl_interface(tsl::png PNG::PNG tsl::zlib)
# Static libtiff carries no dependency information: tiff, then jpeg, then z.
# The dependency goes on TIFF::TIFF itself, so that CMake orders libtiff.a
# before libjpeg.a / libz.a however the users list the targets.
if(TSL_WINDOWS)
  set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES JPEG::JPEG ZLIB::ZLIB)
endif()
_tsl_interface(tsl::tiff TIFF::TIFF tsl::jpeg tsl::zlib)
_tsl_interface(tsl::gif GIF::GIF)
_tsl_interface(tsl::openjp2 "${TSL_OPENJPEG_LIBRARY}")
target_include_directories(tsl::openjp2 INTERFACE "${TSL_OPENJPEG_INCLUDE_DIR}")
_tsl_interface(tsl::zstd "${TSL_ZSTD_LIBRARY}")
target_include_directories(tsl::zstd INTERFACE "${TSL_ZSTD_INCLUDE_DIR}")
if(TSL_WINDOWS)
  # Without it the headers declare dllimport and the link wants __imp_opj_*.
  target_compile_definitions(tsl::openjp2 INTERFACE OPJ_STATIC)
endif()
# The demuxer calls the decoder; static archives list them in that order.
_tsl_interface(tsl::webp "${TSL_WEBPDEMUX_LIBRARY}" "${TSL_WEBP_LIBRARY}")
target_include_directories(tsl::webp INTERFACE "${TSL_WEBP_INCLUDE_DIR}")
_tsl_interface(tsl::dav1d "${TSL_DAV1D_LIBRARY}")
target_include_directories(tsl::dav1d INTERFACE "${TSL_DAV1D_INCLUDE_DIR}")

message(STATUS "Tessellite libraries: zlib ${ZLIB_VERSION_STRING}, libpng ${PNG_VERSION_STRING}, "
  "jpeg ${JPEG_VERSION}, tiff ${TIFF_VERSION_STRING}, gif ${GIF_VERSION}, openjp2 ${TSL_OPENJPEG_LIBRARY}, "
  "zstd ${TSL_ZSTD_LIBRARY}, webp ${TSL_WEBP_LIBRARY}, dav1d ${TSL_DAV1D_LIBRARY}")

if(TSL_WINDOWS)
  # GoogleTest from Debian's source package, built with this toolchain.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(TSL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
  if(NOT EXISTS "${TSL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest sources in ${TSL_GOOGLETEST_SOURCE_DIR} (apt-get install googletest)")
  endif()
  add_subdirectory("${TSL_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL)
  add_library(tsl::gtest ALIAS gtest)
  add_library(tsl::gtest_main ALIAS gtest_main)
  add_library(tsl::gmock ALIAS gmock)
else()
  find_package(GTest CONFIG REQUIRED)
  _tsl_interface(tsl::gtest GTest::gtest)
  _tsl_interface(tsl::gtest_main GTest::gtest_main)
  _tsl_interface(tsl::gmock GTest::gmock)
  # Benchmarks measure this machine; a cross build has them where the library
  # is installed for its target (the 32-bit Linux tree, run under qemu).
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(benchmark CONFIG REQUIRED)
  else()
    find_package(benchmark CONFIG QUIET)
  endif()
  if(benchmark_FOUND)
    _tsl_interface(tsl::benchmark benchmark::benchmark)
  endif()
endif()

# tsl_discover_tests(<target> [gtest_discover_tests options...])
#
# gtest_discover_tests() that lists the tests when CTest runs (PRE_TEST), not
# after the link: listing means running the exe, which for Windows needs Wine
# (and its display), started only for the test run. Builds for Windows without
# an emulator (i686: this machine cannot run 32-bit code) build the test but
# register nothing.
function(tsl_discover_tests target)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${ARGN})
endfunction()
