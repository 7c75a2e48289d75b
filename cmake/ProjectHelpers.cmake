# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
function(add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The sanitizers' settings of every program ctest runs: leaks reported, but for the libraries' own
# one-time allocations listed in tests/lsan.supp.
set(CADASTRE_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")

# add_project_test(<name> [QT] [SHARDS <n>] SOURCES <files...> LIBS <targets...>)
# One test program, run by ctest with the offscreen Qt platform; QT gives it a QApplication.
# SHARDS n registers it as n ctest tests <name>.<i>of<n>, each running every n-th case
# (GoogleTest's sharding), so that ctest runs the parts of a long program side by side; every case
# runs in exactly one part. Each part still shuffles its cases and checks for leaks; its output names
# the shard ("This is test shard i of n") and the seed, and
# GTEST_RANDOM_SEED=<seed> ctest -R '^<name>.<i>of<n>$' replays it.
function(add_project_test name)
  cmake_parse_arguments(T "QT" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    set(main test_qt_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support ${main} GTest::gtest GTest::gmock)
  use_test_pch(${name} ${T_QT})
  set(env "QT_QPA_PLATFORM=offscreen;${CADASTRE_SANITIZER_ENV};GTEST_SHUFFLE=1")
  # TIMEOUT only against a hang: a loaded machine runs the larger programs for minutes.
  if(T_SHARDS GREATER 1)
    math(EXPR last "${T_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR shard "${index} + 1")
      add_test(NAME ${name}.${shard}of${T_SHARDS} COMMAND ${name})
      set_tests_properties(${name}.${shard}of${T_SHARDS} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}" TIMEOUT 900)
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
  endif()
endfunction()

# add_project_bench(<name> [OWN_MAIN] SOURCES <files...> LIBS <targets...>)
function(add_project_bench name)
  cmake_parse_arguments(B "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  if(NOT B_OWN_MAIN)
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main)
  endif()
endfunction()

# The fuzz build instruments every library for coverage, so the targets see the code they reach.
if(CADASTRE_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# add_project_fuzzer(<name> SOURCES <files...> LIBS <targets...> [CORPUS <dir>])
# With clang and CADASTRE_LIBFUZZER on, a libFuzzer program; otherwise a program that runs
# every file of the seed corpus once, registered as a test so the targets keep working.
function(add_project_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(CADASTRE_LIBFUZZER)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/CorpusDriver.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(F_CORPUS AND NOT CADASTRE_LIBFUZZER AND CADASTRE_BUILD_TESTS)
    add_test(NAME ${name} COMMAND ${name} ${F_CORPUS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${CADASTRE_SANITIZER_ENV}")
  endif()
  # Listed for write_fuzz_list: the target's name, its program and its seed corpus.
  set_property(GLOBAL APPEND PROPERTY CADASTRE_FUZZERS "${name}|$<TARGET_FILE:${name}>|${F_CORPUS}")
endfunction()

# After every add_project_fuzzer: the target fuzz_targets builds them all, and
# <build>/fuzz_targets.txt lists "name|program|corpus" a line, for scripts/fuzz and scripts/test.
function(write_fuzz_list)
  get_property(fuzzers GLOBAL PROPERTY CADASTRE_FUZZERS)
  set(names "")
  foreach(entry ${fuzzers})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 n)
    list(APPEND names ${n})
  endforeach()
  add_custom_target(fuzz_targets DEPENDS ${names})
  list(JOIN fuzzers "\n" lines)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets.txt CONTENT "${lines}\n")
endfunction()
