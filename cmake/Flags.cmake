# Compiler flags for every Tessellite build (native and mingw alike).
# Include after project(); cmake/Dependencies.cmake includes it too.
#
# Sets:
#   TSL_WINDOWS     ON when building for Windows (the mingw toolchains), else OFF
# Options:
#   TSL_SANITIZE    ASan + UBSan for everything (not on Windows targets)
#   TSL_FUZZ        enables tsl_add_fuzzer() (clang only); adds no global flags
#   TSL_FUZZ_SECONDS  seconds each fuzzer runs as a CTest test (default 10)
# Functions:
#   tsl_add_fuzzer(<name> <source>... [CORPUS <dir>] [LINK <target>...])
#   tsl_fuzz_instrument(<target>...)
include_guard(GLOBAL)

if(WIN32)
  set(TSL_WINDOWS ON)
else()
  set(TSL_WINDOWS OFF)
endif()

# Identical floating-point results on every target: no fused multiply-add
# contraction, and SSE2 instead of x87 on 32-bit x86.
add_compile_options(-ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

add_compile_options(-Wall -Wextra)

# Functions with AVX2 forms (chosen at run time) keep 32-byte vectors on the
# stack, and GCC cannot align a Windows stack beyond 16 bytes: the assembler
# writes every aligned vector move as an unaligned one, as fast on aligned data.
if(TSL_WINDOWS)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Wa,-muse-unaligned-vector-move>)
endif()

option(TSL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TSL_SANITIZE)
  if(TSL_WINDOWS)
    message(FATAL_ERROR "TSL_SANITIZE is for native builds; mingw has no ASan")
  endif()
  set(_tsl_san -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(${_tsl_san} -fno-omit-frame-pointer)
  add_link_options(${_tsl_san})
endif()

option(TSL_FUZZ "Build libFuzzer targets declared with tsl_add_fuzzer() (clang only)" OFF)
set(TSL_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzzer runs when run by CTest")
if(TSL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TSL_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

# tsl_add_fuzzer(<name> <source>... [CORPUS <dir>] [LINK <target>...])
#
# Without TSL_FUZZ it does nothing. With it, builds executable <name> with
# -fsanitize=fuzzer,address,undefined (the sources define
# LLVMFuzzerTestOneInput) and links the LINK targets. If the corpus directory
# exists (CORPUS, default <current source dir>/corpus/<name>), registers a CTest
# test "fuzz.<name>" that fuzzes for TSL_FUZZ_SECONDS starting from that corpus.
# New inputs go to <build dir>/<name>.corpus, crash files to <build dir>/<name>-*,
# never into the source tree. An input that runs over 10 s or takes over 2 GB
# is a finding like a crash (a file that keeps the loader busy is a fault):
# no honest input comes near, the slowest seed (a raw fax page whose width is
# searched) taking about a second of processor time under the sanitizers.
function(tsl_add_fuzzer name)
  if(NOT TSL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CORPUS" "LINK")
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tsl_add_fuzzer(${name}): no sources")
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  set(_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_compile_options(${name} PRIVATE ${_flags})
  target_link_options(${name} PRIVATE ${_flags})
  if(arg_LINK)
    target_link_libraries(${name} PRIVATE ${arg_LINK})
  endif()

  if(NOT arg_CORPUS)
    set(arg_CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  endif()
  get_filename_component(arg_CORPUS "${arg_CORPUS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(IS_DIRECTORY "${arg_CORPUS}")
    set(_work "${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus")
    file(MAKE_DIRECTORY "${_work}")
    add_test(NAME fuzz.${name}
      COMMAND ${name}
        -max_total_time=${TSL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
        -print_final_stats=1
        -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}-
        "${_work}" "${arg_CORPUS}")
    set_tests_properties(fuzz.${name} PROPERTIES
      LABELS fuzz
      TIMEOUT 120
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
endfunction()

# tsl_fuzz_instrument(<target>...)
#
# Without TSL_FUZZ it does nothing. With it, compiles the given (library)
# targets with coverage instrumentation (-fsanitize=fuzzer-no-link), so the
# fuzzers are guided by the code they exercise and not only by their own
# source, and passes the matching link flag to everything that links them
# (unit tests included; the instrumented code needs its runtime).
function(tsl_fuzz_instrument)
  if(NOT TSL_FUZZ)
    return()
  endif()
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${target} INTERFACE -fsanitize=fuzzer-no-link)
  endforeach()
endfunction()

# What the Windows programs promise the loader: a randomised base address
# (ASLR, with the relocation table it needs), no code run from data pages
# (DEP); the 32-bit ones may use 4 GB of address space on 64-bit Windows
# (large-address-aware), the 64-bit ones are randomised across the whole
# 64-bit space (high-entropy ASLR). Said explicitly rather than left to the
# linker's defaults, which have changed between binutils releases.
if(TSL_WINDOWS)
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--enable-reloc-section)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_link_options(LINKER:--large-address-aware)
  else()
    add_link_options(LINKER:--high-entropy-va)
  endif()
endif()
