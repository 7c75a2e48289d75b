# Build speed for the test and fuzz builds, no change to what is built.
#
# CADASTRE_CCACHE (on by default): compile through ccache when the machine has it. The cache is
# keyed on paths relative to the source folder, so a fresh clone in another folder of the same
# machine reuses what the last build compiled. Its size is bounded (CADASTRE_CCACHE_SIZE).
# CADASTRE_FAST_LINK: link with lld when the compiler takes -fuse-ld=lld (the test presets set it).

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
