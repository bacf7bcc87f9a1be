# CMake toolchain: the portable core as 32-bit x86 Linux code (gcc -m32 with
# Debian's i386 multiarch libraries), the same processor as the 32-bit
# Windows program, so cmake/Flags.cmake gives it the same SSE2 arithmetic.
# This kernel cannot run 32-bit code: CTest runs the tests through qemu's
# user-mode emulator, and gtest_discover_tests() lists them through it too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)

find_program(TSL_QEMU_I386 qemu-i386-static)
if(NOT TSL_QEMU_I386)
  message(FATAL_ERROR "qemu-i386-static not found: run scripts/install_packages.sh (package qemu-user-static)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${TSL_QEMU_I386}")
