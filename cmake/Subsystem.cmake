# One way to declare a subsystem: one static library per folder under src/.
#
#   corvelle_add_subsystem(corvelle_<folder>
#     SOURCES          <files built on every platform>
#     POSIX_SOURCES    <files under posix/, named without the folder>
#     WINDOWS_SOURCES  <files under windows/, named without the folder>
#     DEPENDS          <targets whose headers this subsystem's headers use>
#     PRIVATE_DEPENDS  <targets used only inside its sources>
#     POSIX_DEPENDS    <private, POSIX builds only>
#     WINDOWS_DEPENDS  <private, Windows builds only, e.g. system libraries>)
#
# OS-specific files live in the subsystem's posix/ and windows/ folders; the
# function adds the folder, so a file outside them cannot be picked by
# platform. Headers are included as "<folder>/<file>.h" from src/: those at
# the top of the folder are the subsystem's face, those under internal/ its
# own (the layering test in tests/layering/ keeps other subsystems out).
#
# CORVELLE_WARNING_FLAGS holds the warnings that fail the build on both
# compilers (GCC for Linux, mingw-w64 GCC for Windows). The top-level
# CMakeLists.txt puts them on every target of the project, subsystems, tools
# and tests alike, before any of them is declared.
include_guard(GLOBAL)

# GCC 12's -Wrestrict reports overlapping copies inside std::string that
# cannot happen (assigning or appending a short literal at -O2, GCC bug
# 105329); it is switched off for that compiler only.
set(CORVELLE_WARNING_FLAGS -Wall -Wextra -Wshadow -Werror
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)

function(corvelle_add_subsystem target)
  cmake_parse_arguments(ARG "" ""
    "SOURCES;POSIX_SOURCES;WINDOWS_SOURCES;DEPENDS;PRIVATE_DEPENDS;POSIX_DEPENDS;WINDOWS_DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "corvelle_add_subsystem(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(WIN32)
    set(platform_folder windows)
    set(platform_sources ${ARG_WINDOWS_SOURCES})
    set(platform_depends ${ARG_WINDOWS_DEPENDS})
  else()
    set(platform_folder posix)
    set(platform_sources ${ARG_POSIX_SOURCES})
    set(platform_depends ${ARG_POSIX_DEPENDS})
  endif()
  list(TRANSFORM platform_sources PREPEND ${platform_folder}/)

  add_library(${target} STATIC ${ARG_SOURCES} ${platform_sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS} ${platform_depends})
endfunction()

# Gives a Windows executable the application manifest of cmake/windows/
# (UTF-8 active code page), compiled in by windres. Does nothing elsewhere.
function(corvelle_add_windows_manifest target)
  if(NOT WIN32)
    return()
  endif()
  set(CORVELLE_MANIFEST_FILE ${CMAKE_BINARY_DIR}/windows/launcher.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/launcher.manifest ${CORVELLE_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/launcher_manifest.rc.in
                 ${CMAKE_BINARY_DIR}/windows/launcher_manifest.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/windows/launcher_manifest.rc)
endfunction()
