# Build speed for the test and fuzz builds, no change to what is built.
#
# CADASTRE_CCACHE (on by default): compile through ccache when the machine has it. The cache is
# keyed on paths relative to the source folder, so a fresh clone in another folder of the same
# machine reuses what the last build compiled. Its size is bounded (CADASTRE_CCACHE_SIZE).
# CADASTRE_FAST_LINK: link with lld when the compiler takes -fuse-ld=lld (the test presets set it).
# CADASTRE_TEST_PCH (on by default, GCC only): the test programs compile with precompiled
# GoogleTest, standard library and test support headers (add_test_pch, use_test_pch). They come
# first in every test file, so a file's own includes are checked only with it off.

option(CADASTRE_CCACHE "Compile through ccache when it is installed" ON)
option(CADASTRE_FAST_LINK "Link with lld" OFF)
set(CADASTRE_CCACHE_SIZE "10G" CACHE STRING "Upper bound of the compiler cache")

if(CADASTRE_CCACHE)
  find_program(CADASTRE_CCACHE_PROGRAM ccache)
  if(CADASTRE_CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_MAXSIZE=${CADASTRE_CCACHE_SIZE}
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CADASTRE_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()
endif()

if(CADASTRE_FAST_LINK)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" CADASTRE_HAS_LLD)
  if(CADASTRE_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

option(CADASTRE_TEST_PCH "Precompiled headers for the test programs (GCC)" ON)
set(cadastre_test_pch OFF)
if(CADASTRE_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(cadastre_test_pch ON)
endif()

# What most test files include: library headers only. GCC does not honour "#pragma once" of a
# header inside the precompiled header when another header includes it again, so the project's
# own headers stay out.
set(CADASTRE_TEST_PCH_HEADERS
  <gtest/gtest.h> <algorithm> <chrono> <filesystem> <fstream> <functional> <map> <memory>
  <optional> <set> <sstream> <string> <vector>)
set(CADASTRE_TEST_PCH_QT_HEADERS <QString> <QImage>)

# add_test_pch(): once, before the first add_project_test. Two precompiled headers: test_pch_plain
# and test_pch_qt (the above and Qt's, compiled as the Qt test programs are). Every test program
# compiles position-independent, as Qt's do, so that the one header fits all the others.
function(add_test_pch)
  if(NOT cadastre_test_pch)
    return()
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The object the test programs' precompiled headers are built for.\n")
  foreach(kind plain qt)
    add_library(test_pch_${kind} OBJECT ${source})
    target_include_directories(test_pch_${kind} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(test_pch_${kind} PRIVATE -fPIC)
    target_link_libraries(test_pch_${kind} PRIVATE GTest::gtest)
    target_precompile_headers(test_pch_${kind} PRIVATE ${CADASTRE_TEST_PCH_HEADERS})
  endforeach()
  target_link_libraries(test_pch_qt PRIVATE Qt6::Widgets)
  target_precompile_headers(test_pch_qt PRIVATE ${CADASTRE_TEST_PCH_QT_HEADERS})
endfunction()

# use_test_pch(<target> <qt>): the test program <target> compiles with test_pch_qt when <qt> is
# true (it has a QApplication, so Qt's flags), else with test_pch_plain; decided at the end of the
# folder, once the folder has given the program its definitions.
function(use_test_pch target qt)
  if(NOT cadastre_test_pch)
    return()
  endif()
  set(kind plain)
  if(qt)
    set(kind qt)
  endif()
  # A deferred call reads its arguments when it runs: the values are written into it now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL cadastre_reuse_test_pch [[${target}]] ${kind})")
endfunction()

# A program with definitions of its own (paths of this clone's build) keeps compiling without
# them: with a precompiled header the cache keys on every definition, so a fresh clone in another
# folder would compile all of its files again instead of those that use the paths.
function(cadastre_reuse_test_pch target kind)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(definitions)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fPIC)
  target_precompile_headers(${target} REUSE_FROM test_pch_${kind})
  # The generated file of the meta-object code needs none of them.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
