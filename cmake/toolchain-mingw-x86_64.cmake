# CMake toolchain: 64-bit Windows via mingw-w64 (posix thread model).
# Tests run under Wine through scripts/wine_run.sh (CMAKE_CROSSCOMPILING_EMULATOR),
# so add_test() and gtest_discover_tests() work unchanged.
set(TSL_MINGW_ARCH x86_64)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake")

get_filename_component(_tsl_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_tsl_wine_run}")
