# Compiler settings shared by every target, and small helpers for the folders.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)

if(ORVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVO_TSAN)
  if(ORVO_SANITIZE OR ORVO_FUZZ)
    message(FATAL_ERROR "ORVO_TSAN cannot be combined with AddressSanitizer builds")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# orvo_library(NAME sources...) is plain add_library with the house defaults.
# Includes are spelled from the repository root ("base/socket.h"), so every
# library gives the root as its PUBLIC include directory: a target sees our
# headers by linking the libraries it includes, and nothing else. Which folder
# may include which is checked by the layering test, not by include paths.
function(orvo_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Fuzz targets: built only in the fuzz tree (clang, -DORVO_FUZZ=ON) and run
# for a short, fixed time by `make test`. orvo_fuzzer(NAME SOURCES ... LIBS ...
# [SEEDS dir]) makes the target NAME (name it fuzz_<what>); the custom target
# "fuzzers" builds them all into <build>/fuzzers/, each with a NAME.seeds file
# naming its seed folder.
if(ORVO_FUZZ)
  # Undefined behaviour stops the run like a crash: a finding that only
  # printed would let the run count as clean.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
# orvo_fuzzer(name SOURCES ... LIBS ... MAX_LEN bytes [SEEDS folder]): MAX_LEN
# is the longest input run-fuzzers lets the target grow, fitted to its format
# (without it inputs stay near the size of the seeds).
function(orvo_fuzzer name)
  if(NOT ORVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT F_MAX_LEN)
    message(FATAL_ERROR "orvo_fuzzer(${name}): MAX_LEN is missing")
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds "${F_SEEDS}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${name}.max_len "${F_MAX_LEN}")
  add_dependencies(fuzzers ${name})
endfunction()
